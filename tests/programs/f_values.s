# Debug information as a Fortran compiler would write it for
#     type point
#         integer :: x, y
#     end type
#     integer :: matrix(2, 2) = reshape((/1, 2, 3, 4/), (/2, 2/))
#     integer :: vector(2:5) = (/10, 20, 30, 40/)
#     logical :: flag = .true.
#     type(point) :: spot = point(3, -4)
#     character(len=5) :: word = 'hello'
#     integer(kind=1) :: letter = 65
	.text
	.globl	main
	.p2align	2
	.type	main,@function
main:
.Lfunc_begin0:
	li 3, 0
	blr
.Lfunc_end0:
	.size	main, .Lfunc_end0-.Lfunc_begin0

	.data
	.p2align	2
	.globl	matrix
matrix:
	.long	1, 2, 3, 4
	.globl	vector
vector:
	.long	10, 20, 30, 40
	.globl	flag
flag:
	.long	1
	.globl	spot
spot:
	.long	3, -4
	.globl	word
word:
	.ascii	"hello"
	.globl	letter
letter:
	.byte	65

	.section	.debug_abbrev,"",@progbits
	.byte	1, 0x11, 1            # compile unit, with children
	.byte	0x25, 0x08            # producer, string
	.byte	0x13, 0x05            # language, data2
	.byte	0x03, 0x08            # name, string
	.byte	0x11, 0x01            # low_pc, addr
	.byte	0x12, 0x06            # high_pc, data4
	.byte	0, 0
	.byte	2, 0x34, 0            # variable
	.byte	0x03, 0x08
	.byte	0x49, 0x13            # type, ref4
	.byte	0x3f, 0x19            # external
	.byte	0x02, 0x18            # location, exprloc
	.byte	0, 0
	.byte	3, 0x24, 0            # base type
	.byte	0x03, 0x08
	.byte	0x3e, 0x0b            # encoding
	.byte	0x0b, 0x0b            # byte_size
	.byte	0, 0
	.byte	4, 0x01, 1            # array type, with children
	.byte	0x49, 0x13
	.byte	0, 0
	.byte	5, 0x21, 0            # subrange type
	.byte	0x49, 0x13
	.byte	0x22, 0x0b            # lower bound
	.byte	0x2f, 0x0b            # upper bound
	.byte	0, 0
	.byte	6, 0x20, 0            # set type
	.byte	0x49, 0x13
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	7, 0x13, 1            # structure type, with children
	.byte	0x03, 0x08
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	8, 0x0d, 0            # member
	.byte	0x03, 0x08
	.byte	0x49, 0x13
	.byte	0x38, 0x0b            # data_member_location
	.byte	0, 0
	.byte	9, 0x0f, 0            # pointer type
	.byte	0x49, 0x13
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	10, 0x04, 1           # enumeration type, with children
	.byte	0x03, 0x08
	.byte	0x49, 0x13
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	11, 0x28, 0           # enumerator
	.byte	0x03, 0x08
	.byte	0x1c, 0x0b            # const_value
	.byte	0, 0
	.byte	13, 0x16, 0           # typedef
	.byte	0x03, 0x08
	.byte	0x49, 0x13
	.byte	0, 0
	.byte	12, 0x2e, 0           # subprogram
	.byte	0x03, 0x08
	.byte	0x11, 0x01
	.byte	0x12, 0x06
	.byte	0x3f, 0x19
	.byte	0, 0
	.byte	0

	.section	.debug_info,"",@progbits
.Lcu_begin0:
	.long	.Ldebug_info_end0-.Ldebug_info_start0
.Ldebug_info_start0:
	.short	4                     # DWARF version
	.long	.debug_abbrev
	.byte	4                     # address size
	.byte	1                     # the unit
	.asciz	"hand-written"
	.short	0x08                  # Fortran 90
	.asciz	"f_values.f90"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0

.Lt_integer:
	.byte	3
	.asciz	"integer(kind=4)"
	.byte	5, 4                  # signed, 4 bytes
.Lt_byte:
	.byte	3
	.asciz	"integer(kind=1)"
	.byte	5, 1
.Lt_logical:
	.byte	3
	.asciz	"logical(kind=4)"
	.byte	2, 4                  # boolean, 4 bytes
.Lt_character:
	.byte	3
	.asciz	"character(kind=1)"
	.byte	8, 1                  # unsigned character
.Lt_matrix:
	.byte	4
	.long	.Lt_integer-.Lcu_begin0
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	1, 2
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	1, 2
	.byte	0
.Lt_vector:
	.byte	4
	.long	.Lt_integer-.Lcu_begin0
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	2, 5
	.byte	0
.Lt_word:
	.byte	4
	.long	.Lt_character-.Lcu_begin0
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	1, 5
	.byte	0
.Lt_point:
	.byte	7
	.asciz	"point"
	.byte	8
	.byte	8
	.asciz	"x"
	.long	.Lt_integer-.Lcu_begin0
	.byte	0
	.byte	8
	.asciz	"y"
	.long	.Lt_integer-.Lcu_begin0
	.byte	4
	.byte	0

	.macro	variable label, type
	.byte	2
	.asciz	"\label"
	.long	\type-.Lcu_begin0
	.byte	5, 3                  # DW_OP_addr
	.long	\label
	.endm
	variable matrix, .Lt_matrix
	variable vector, .Lt_vector
	variable flag, .Lt_logical
	variable spot, .Lt_point
	variable word, .Lt_word
	variable letter, .Lt_byte

	.byte	12
	.asciz	"main"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0
	.byte	0                     # the end of the unit's children
.Ldebug_info_end0:
