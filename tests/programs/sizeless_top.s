# Symbols without sizes in a section that ends with memory, which the linker script puts in its last 16 bytes:
# "first" reaches to "second", and "second" to the end of memory.
	.text
	.globl	main
	.type	main,@function
main:
	li	3, 0
	blr
	.size	main, .-main

	.section	.top,"aw",@progbits
	.globl	first
first:
	.long	1
	.long	2
	.globl	second
second:
	.long	3
	.long	4
