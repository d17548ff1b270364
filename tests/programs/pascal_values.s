# Debug information as a Pascal compiler would write it for
#     type color = (a, b, c := 5, d);
#     var chars: array [1..3] of char = ('a', #10, 'b');
#         digits: set of 0..7 = [1, 3, 4, 5];
#         numbers: array [1..10] of integer = (1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
#         name: ShortString = 'abc';          { a length and ten characters }
#         garbage: ShortString;               { its length says 1000 }
#         pname: ^ShortString = @name;
#         shade: color = c;
#     begin end.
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
	.globl	chars
chars:
	.byte	97, 10, 98
	.globl	digits
digits:
	.byte	0x5c
	.globl	numbers
numbers:
	.long	1, 2, 3, 4, 5, 6, 7, 8, 9, 10
	.globl	name
name:
	.long	3
	.ascii	"abc\0\0\0\0\0\0\0"
	.p2align	2
	.globl	garbage
garbage:
	.long	1000
	.ascii	"0123456789"
	.p2align	2
	.globl	pname
pname:
	.long	name
	.globl	shade
shade:
	.long	5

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
	.short	0x09                  # Pascal 83
	.asciz	"pascal_values.pas"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0

.Lt_integer:
	.byte	3
	.asciz	"integer"
	.byte	5, 4                  # signed, 4 bytes
.Lt_char:
	.byte	3
	.asciz	"char"
	.byte	8, 1                  # unsigned character, 1 byte
.Lt_chars:
	.byte	4
	.long	.Lt_char-.Lcu_begin0
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	1, 3
	.byte	0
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
	.byte	1, 10
	.byte	0
.Lt_st:
	.byte	4
	.long	.Lt_char-.Lcu_begin0
	.byte	5
	.long	.Lt_integer-.Lcu_begin0
	.byte	0, 9
	.byte	0
.Lt_string:
	.byte	7
	.asciz	"ShortString"
	.byte	14
	.byte	8
	.asciz	"length"
	.long	.Lt_integer-.Lcu_begin0
	.byte	0
	.byte	8
	.asciz	"st"
	.long	.Lt_st-.Lcu_begin0
	.byte	4
	.byte	0
.Lt_pstring:
	.byte	9
	.long	.Lt_string-.Lcu_begin0
	.byte	4
.Lt_color:
	.byte	10
	.asciz	"color"
	.long	.Lt_integer-.Lcu_begin0
	.byte	4
	.byte	11
	.asciz	"a"
	.byte	0
	.byte	11
	.asciz	"b"
	.byte	1
	.byte	11
	.asciz	"c"
	.byte	5
	.byte	11
	.asciz	"d"
	.byte	6
	.byte	0

	.byte	13
	.asciz	"ShortString"
	.long	.Lt_string-.Lcu_begin0
	.byte	13
	.asciz	"color"
	.long	.Lt_color-.Lcu_begin0

	.macro	variable label, type
	.byte	2
	.asciz	"\label"
	.long	\type-.Lcu_begin0
	.byte	5, 3                  # DW_OP_addr
	.long	\label
	.endm
	variable chars, .Lt_chars
	variable digits, .Lt_digits
	variable numbers, .Lt_numbers
	variable name, .Lt_string
	variable garbage, .Lt_string
	variable pname, .Lt_pstring
	variable shade, .Lt_color

	.byte	12
	.asciz	"main"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0
	.byte	0                     # the end of the unit's children
.Ldebug_info_end0:
