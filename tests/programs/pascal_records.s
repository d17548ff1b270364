# Debug information as a Pascal compiler would write it for
#     type TEmpty = record end;
#          TBase = object x: integer; constructor init; virtual; end;   { the table pointer follows x }
#          TDerived = object(TBase) end;
#          TChild = object(TBase) y: integer; end;
#          TCounter = object count: integer; static latest: TCounter; end;
#     var empty: TEmpty; base: TBase; derived: TDerived; child: TChild; counter: TCounter;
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
	.globl	VMT_TBASE
	.type	VMT_TBASE,@object
VMT_TBASE:
	.long	8, -8, 0
	.size	VMT_TBASE, 12
	.globl	base
base:
	.long	1, VMT_TBASE
	.globl	derived
derived:
	.long	3, VMT_TBASE
	.globl	child
child:
	.long	4, VMT_TBASE, 5
	.globl	counter
counter:
	.long	7
	.globl	TCOUNTER_LATEST
TCOUNTER_LATEST:
	.long	8
	.globl	empty
empty:
	.long	0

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
	.byte	4, 0x13, 0            # structure type, without children
	.byte	0x03, 0x08
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	5, 0x13, 1            # structure type, with children
	.byte	0x03, 0x08
	.byte	0x0b, 0x0b
	.byte	0x1d, 0x13            # containing_type, ref4
	.byte	0, 0
	.byte	6, 0x0d, 0            # member
	.byte	0x03, 0x08
	.byte	0x49, 0x13
	.byte	0x38, 0x0b            # data_member_location
	.byte	0, 0
	.byte	7, 0x1c, 0            # inheritance
	.byte	0x49, 0x13
	.byte	0x38, 0x0b
	.byte	0, 0
	.byte	8, 0x0f, 0            # pointer type, untyped
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	9, 0x2e, 0            # subprogram
	.byte	0x03, 0x08
	.byte	0x11, 0x01
	.byte	0x12, 0x06
	.byte	0x3f, 0x19
	.byte	0, 0
	.byte	10, 0x13, 1           # structure type, with children, of no virtual table
	.byte	0x03, 0x08
	.byte	0x0b, 0x0b
	.byte	0, 0
	.byte	11, 0x0d, 0           # static member
	.byte	0x03, 0x08
	.byte	0x49, 0x13
	.byte	0x3f, 0x19            # external
	.byte	0x3c, 0x19            # declaration
	.byte	0x6e, 0x08            # linkage_name, string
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
	.asciz	"pascal_records.pas"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0

.Lt_integer:
	.byte	3
	.asciz	"integer"
	.byte	5, 4                  # signed, 4 bytes
.Lt_pointer:
	.byte	8
	.byte	4
.Lt_empty:
	.byte	4
	.asciz	"TEmpty"
	.byte	0
.Lt_base:
	.byte	5
	.asciz	"TBase"
	.byte	8
	.long	.Lt_base-.Lcu_begin0
	.byte	6
	.asciz	"x"
	.long	.Lt_integer-.Lcu_begin0
	.byte	0
	.byte	6
	.asciz	"_vptr$TBASE"
	.long	.Lt_pointer-.Lcu_begin0
	.byte	4
	.byte	0
.Lt_derived:
	.byte	5
	.asciz	"TDerived"
	.byte	8
	.long	.Lt_base-.Lcu_begin0
	.byte	7
	.long	.Lt_base-.Lcu_begin0
	.byte	0
	.byte	0
.Lt_child:
	.byte	5
	.asciz	"TChild"
	.byte	12
	.long	.Lt_base-.Lcu_begin0
	.byte	7
	.long	.Lt_base-.Lcu_begin0
	.byte	0
	.byte	6
	.asciz	"y"
	.long	.Lt_integer-.Lcu_begin0
	.byte	8
	.byte	0

.Lt_counter:
	.byte	10
	.asciz	"TCounter"
	.byte	4
	.byte	6
	.asciz	"count"
	.long	.Lt_integer-.Lcu_begin0
	.byte	0
	.byte	11
	.asciz	"latest"
	.long	.Lt_counter-.Lcu_begin0
	.asciz	"TCOUNTER_LATEST"
	.byte	0

	.macro	variable label, type
	.byte	2
	.asciz	"\label"
	.long	\type-.Lcu_begin0
	.byte	5, 3                  # DW_OP_addr
	.long	\label
	.endm
	variable empty, .Lt_empty
	variable base, .Lt_base
	variable derived, .Lt_derived
	variable child, .Lt_child
	variable counter, .Lt_counter

	.byte	9
	.asciz	"main"
	.long	.Lfunc_begin0
	.long	.Lfunc_end0-.Lfunc_begin0
	.byte	0                     # the end of the unit's children
.Ldebug_info_end0:
