// A package of a structure with a method, a string, an array and a slice, called from C.
package mypkg

type Box struct {
	Count int32
	Label string
}

var Name string = "abc"
var Numbers = [3]int32{1, 2, 3}
var Window []int32 = Numbers[1:]

func (b *Box) Get() int32 {
	return b.Count
}

func Sum(a, b int32) int32 {
	c := a &^ b
	return c + a
}
