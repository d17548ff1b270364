# Debug information as a Modula-2 compiler would write it for
#     TYPE Point = RECORD x, y: INTEGER END;
#     VAR digits: SET OF [0..7];                     (* {1, 3..5} *)
#         numbers: ARRAY [1..4] OF INTEGER;
#         point: Point;
#         big: SET OF [0..63];                       (* in two words: {1, 2, 30..33} *)
#     PROCEDURE show(letters: ARRAY OF CHAR; wild: ARRAY OF INTEGER);
# with the two open-array parameters as globals, the second with a high bound that was never set, and
#     cptr, a constant pointer to an INTEGER 5.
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
abc:
	.ascii	"abc"
	.p2align	2
five:
	.long	5
	.globl	digits
digits:
	.byte	0x5c
	.p2align	2
	.globl	numbers
numbers:
	.long	10, 20, 30, 40
	.globl	point
point:
	.long	3, -4
	.globl	big
big:
	.long	0x60000003, 0xc0000000
	.globl	letters
letters:
	.long	abc, 2
	.globl	wild
wild:
	.long	numbers, 100000000
	.globl	cptr
cptr:
	.long	five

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
	.byte	14, 0x26, 0           # const type
	.byte	0x49, 0x13
	.byte	0, 0
	.byte	15, 0x0d, 0           # unnamed member
	.byte	0x49, 0x13
	.byte	0x38, 0x0b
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
	.short	0x0a                  # Modula-2
	.asciz	"m2_values.mod"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0

.Lt_integer:
	.byte	3
	.asciz	"INTEGER"
	.byte	5, 4                  # signed, 4 bytes
.Lt_char:
	.byte	3
	.asciz	"CHAR"
	.byte	8, 1                  # unsigned character, 1 byte
.Lt_digit:
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	0, 7
.Lt_digits:
	.byte	6
	.long	.Lt_digit-.Lcu_begin0
	.byte	1
.Lt_numbers:
	.byte	4
	.long	.Lt_integer-.Lcu_begin0
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	1, 4
	.byte	0
.Lt_point:
	.byte	7
	.asciz	"Point"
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
.Lt_low:
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	0, 31
.Lt_high:
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	32, 63
.Lt_low_set:
	.byte	6
	.long	.Lt_low-.Lcu_begin0
	.byte	4
.Lt_high_set:
	.byte	6
	.long	.Lt_high-.Lcu_begin0
	.byte	4
.Lt_big:
	.byte	7
	.asciz	"BigSet"
	.byte	8
	.byte	15
	.long	.Lt_low_set-.Lcu_begin0
	.byte	0
	.byte	15
	.long	.Lt_high_set-.Lcu_begin0
	.byte	4
	.byte	0
.Lt_pchar:
	.byte	9
	.long	.Lt_char-.Lcu_begin0
	.byte	4
.Lt_pinteger:
	.byte	9
	.long	.Lt_integer-.Lcu_begin0
	.byte	4
.Lt_letters:
	.byte	7
	.asciz	"$$letters"
	.byte	8
	.byte	8
	.asciz	"_m2_contents"
	.long	.Lt_pchar-.Lcu_begin0
	.byte	0
	.byte	8
	.asciz	"_m2_high"
	.long	.Lt_integer-.Lcu_begin0
	.byte	4
	.byte	0
.Lt_wild:
	.byte	7
	.asciz	"$$wild"
	.byte	8
	.byte	8
	.asciz	"_m2_contents"
	.long	.Lt_pinteger-.Lcu_begin0
	.byte	0
	.byte	8
	.asciz	"_m2_high"
	.long	.Lt_integer-.Lcu_begin0
	.byte	4
	.byte	0
.Lt_cptr:
	.byte	14
	.long	.Lt_pinteger-.Lcu_begin0
	.byte	13
	.asciz	"Point"
	.long	.Lt_point-.Lcu_begin0

	.macro	variable label, type
	.byte	2
	.asciz	"\label"
	.long	\type-.Lcu_begin0
	.byte	5, 3                  # DW_OP_addr
	.long	\label
	.endm
	variable digits, .Lt_digits
	variable numbers, .Lt_numbers
	variable point, .Lt_point
	variable big, .Lt_big
	variable letters, .Lt_letters
	variable wild, .Lt_wild
	variable cptr, .Lt_cptr

	.byte	12
	.asciz	"main"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0
	.byte	0                     # the end of the unit's children
.Ldebug_info_end0:
