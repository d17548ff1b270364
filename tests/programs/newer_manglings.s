# Functions without debugging information whose linkage names hold productions that later compilers write:
# lambdas with template heads and requires-clauses, the unified constructor and destructor, constrained auto,
# _Float16 and _BitInt, an elaborated type, and a function with a requires-clause; and a reference temporary.
	.text
	.macro	function name
	.globl	\name
	.p2align	2
	.type	\name,@function
\name:
	li 3, 0
	blr
	.size	\name, .-\name
	.endm

	function _ZZ4mainENKUlTyT_E_clIiEEDaS_
	function _ZZ4mainENKUlTnivE0_clILi3EEEDav
	function _ZZ4mainENKUlTyT_QsZT_E1_clIiEEDaS_
	function _ZN5ShapeC4Ev
	function _ZN5ShapeD4Ev
	function _Z4halfDF16_
	function _Z4bitsDB7_
	function _Z5takesDk5small
	function _Z10elaboratedTs5Shape
	function _Z10restrictedIiEvT_Q5smallIS0_E
	function main

# The first temporary that the initialiser of a reference x binds to.
	.data
	.globl	_ZGR1x_
	.p2align	2
_ZGR1x_:
	.long	0
	.size	_ZGR1x_, 4
