# Debug information as a Java compiler to native code would write it for
#     class Thing { int x = 3; }
#     static int[] numbers = {7, 7, 7, 1, 2};
#     static Thing thing = new Thing();
#     static Thing[] things = {null, thing, thing, null};
# with the objects laid out as its run-time lays them out: a header of one word, and after an array's header its
# length and its elements.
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
numbers_object:
	.long	0, 5, 7, 7, 7, 1, 2
thing_object:
	.long	0, 3
things_object:
	.long	0, 4, 0, thing_object, thing_object, 0
	.globl	numbers
numbers:
	.long	numbers_object
	.globl	thing
thing:
	.long	thing_object
	.globl	things
things:
	.long	things_object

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
	.byte	10, 0x1c, 0           # inheritance
	.byte	0x49, 0x13
	.byte	0x38, 0x0b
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
	.short	0x0b                  # Java
	.asciz	"Arrays.java"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0

.Lt_int:
	.byte	3
	.asciz	"int"
	.byte	5, 4                  # signed, 4 bytes
.Lt_vtable:
	.byte	9
	.long	.Lt_int-.Lcu_begin0
	.byte	4
.Lt_object:
	.byte	7
	.asciz	"java.lang.Object"
	.byte	4
	.byte	8
	.asciz	"vtable"
	.long	.Lt_vtable-.Lcu_begin0
	.byte	0
	.byte	0
.Lt_thing:
	.byte	7
	.asciz	"Thing"
	.byte	8
	.byte	10
	.long	.Lt_object-.Lcu_begin0
	.byte	0
	.byte	8
	.asciz	"x"
	.long	.Lt_int-.Lcu_begin0
	.byte	4
	.byte	0
.Lt_pthing:
	.byte	9
	.long	.Lt_thing-.Lcu_begin0
	.byte	4
.Lt_ints:
	.byte	7
	.asciz	"int[]"
	.byte	8
	.byte	10
	.long	.Lt_object-.Lcu_begin0
	.byte	0
	.byte	8
	.asciz	"length"
	.long	.Lt_int-.Lcu_begin0
	.byte	4
	.byte	0
.Lt_pints:
	.byte	9
	.long	.Lt_ints-.Lcu_begin0
	.byte	4
.Lt_things:
	.byte	7
	.asciz	"Thing[]"
	.byte	8
	.byte	10
	.long	.Lt_object-.Lcu_begin0
	.byte	0
	.byte	8
	.asciz	"length"
	.long	.Lt_int-.Lcu_begin0
	.byte	4
	.byte	0
.Lt_pthings:
	.byte	9
	.long	.Lt_things-.Lcu_begin0
	.byte	4

	.macro	variable label, type
	.byte	2
	.asciz	"\label"
	.long	\type-.Lcu_begin0
	.byte	5, 3                  # DW_OP_addr
	.long	\label
	.endm
	variable numbers, .Lt_pints
	variable thing, .Lt_pthing
	variable things, .Lt_pthings

	.byte	12
	.asciz	"main"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0
	.byte	0                     # the end of the unit's children
.Ldebug_info_end0:
