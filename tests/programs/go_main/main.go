// The main package of a Go program, whose main function is main.main.
package main

var counter int32 = 5

func bump(n int32) int32 {
	counter += n
	return counter
}

func main() {
	bump(2)
	bump(3)
}
