# Sizes that no object can have, as a compiler wrote
#     struct wide { int b; int after; };
#     struct vast { int x; };
#     struct wide narrow = {5, 6};
#     struct vast endless = {7};
#     long long huge_one = 9;
#     int main(void) { return narrow.b + endless.x + (int)huge_one; }
# and then damaged: "b" became a bit-field of 0xffffffff bits, and two more of 0xfffffff8 and 33 bits lie over it;
# "struct vast" claims 0xffffffffffffff00 bytes; and a base type "enormous" of 0x40000000 bytes joined the unit.
	.text
	.file	"damaged_sizes.c"
	.file	1 "damaged_sizes.c"
	.globl	main                            # -- Begin function main
	.p2align	2
	.type	main,@function
main:                                   # @main
.Lfunc_begin0:
	.loc	1 6 0                           # damaged_sizes.c:6:0
	.cfi_sections .debug_frame
	.cfi_startproc
# %bb.0:
	stwu 1, -16(1)
	stw 31, 12(1)
	.cfi_def_cfa_offset 16
	.cfi_offset r31, -4
	mr	31, 1
	.cfi_def_cfa_register r31
.Ltmp0:
	.loc	1 6 32 prologue_end             # damaged_sizes.c:6:32
	lis 3, narrow@ha
	lwz 3, narrow@l(3)
	.loc	1 6 44 is_stmt 0                # damaged_sizes.c:6:44
	lis 4, endless@ha
	lwz 4, endless@l(4)
	.loc	1 6 34                          # damaged_sizes.c:6:34
	add 3, 3, 4
	.loc	1 6 53                          # damaged_sizes.c:6:53
	lis 4, huge_one@ha
	la 4, huge_one@l(4)
	lwz 4, 4(4)
	.loc	1 6 46                          # damaged_sizes.c:6:46
	add 3, 3, 4
	.loc	1 6 18                          # damaged_sizes.c:6:18
	lwz 31, 12(1)
	addi 1, 1, 16
	blr
.Ltmp1:
.Lfunc_end0:
	.size	main, .Lfunc_end0-.Lfunc_begin0
	.cfi_endproc
                                        # -- End function
	.type	narrow,@object                  # @narrow
	.data
	.globl	narrow
	.p2align	2
narrow:
	.long	5                               # 0x5
	.long	6                               # 0x6
	.size	narrow, 8

	.type	endless,@object                 # @endless
	.globl	endless
	.p2align	2
endless:
	.long	7                               # 0x7
	.size	endless, 4

	.type	huge_one,@object                # @huge_one
	.globl	huge_one
	.p2align	3
huge_one:
	.long	0                               # 0x9
	.long	9
	.size	huge_one, 8

	.section	.debug_abbrev,"",@progbits
	.byte	1                               # Abbreviation Code
	.byte	17                              # DW_TAG_compile_unit
	.byte	1                               # DW_CHILDREN_yes
	.byte	37                              # DW_AT_producer
	.byte	14                              # DW_FORM_strp
	.byte	19                              # DW_AT_language
	.byte	5                               # DW_FORM_data2
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	16                              # DW_AT_stmt_list
	.byte	23                              # DW_FORM_sec_offset
	.byte	27                              # DW_AT_comp_dir
	.byte	14                              # DW_FORM_strp
	.byte	17                              # DW_AT_low_pc
	.byte	1                               # DW_FORM_addr
	.byte	18                              # DW_AT_high_pc
	.byte	6                               # DW_FORM_data4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	2                               # Abbreviation Code
	.byte	52                              # DW_TAG_variable
	.byte	0                               # DW_CHILDREN_no
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	73 # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	63                              # DW_AT_external
	.byte	25                              # DW_FORM_flag_present
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	2                               # DW_AT_location
	.byte	24                              # DW_FORM_exprloc
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	3                               # Abbreviation Code
	.byte	19                              # DW_TAG_structure_type
	.byte	1                               # DW_CHILDREN_yes
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	11                              # DW_AT_byte_size
	.byte	11                              # DW_FORM_data1
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	4                               # Abbreviation Code
	.byte	13                              # DW_TAG_member
	.byte	0                               # DW_CHILDREN_no
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	73 # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	56                              # DW_AT_data_member_location
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	5                               # Abbreviation Code
	.byte	36                              # DW_TAG_base_type
	.byte	0                               # DW_CHILDREN_no
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	62                              # DW_AT_encoding
	.byte	11                              # DW_FORM_data1
	.byte	11                              # DW_AT_byte_size
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	6                               # Abbreviation Code
	.byte	46                              # DW_TAG_subprogram
	.byte	0                               # DW_CHILDREN_no
	.byte	17                              # DW_AT_low_pc
	.byte	1                               # DW_FORM_addr
	.byte	18                              # DW_AT_high_pc
	.byte	6                               # DW_FORM_data4
	.byte	64                              # DW_AT_frame_base
	.byte	24                              # DW_FORM_exprloc
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	39                              # DW_AT_prototyped
	.byte	25                              # DW_FORM_flag_present
	.byte	73 # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	63                              # DW_AT_external
	.byte	25                              # DW_FORM_flag_present
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	7                               # Abbreviation Code
	.byte	13                              # DW_TAG_member
	.byte	0                               # DW_CHILDREN_no
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	73 # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	13                              # DW_AT_bit_size
	.byte	6                               # DW_FORM_data4
	.byte	107                             # DW_AT_data_bit_offset
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	8                               # Abbreviation Code
	.byte	19                              # DW_TAG_structure_type
	.byte	1                               # DW_CHILDREN_yes
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	11                              # DW_AT_byte_size
	.byte	7                               # DW_FORM_data8
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	9                               # Abbreviation Code
	.byte	36                              # DW_TAG_base_type
	.byte	0                               # DW_CHILDREN_no
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	62                              # DW_AT_encoding
	.byte	11                              # DW_FORM_data1
	.byte	11                              # DW_AT_byte_size
	.byte	6                               # DW_FORM_data4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	0                               # EOM(3)
	.section	.debug_info,"",@progbits
.Lcu_begin0:
	.long	.Ldebug_info_end0-.Ldebug_info_start0 # Length of Unit
.Ldebug_info_start0:
	.short	4                               # DWARF version number
	.long	.debug_abbrev                   # Offset Into Abbrev. Section
	.byte	4                               # Address Size (in bytes)
	.byte	1                               # DW_TAG_compile_unit
	.long	.Linfo_string0                  # DW_AT_producer
	.short	12                              # DW_AT_language
	.long	.Linfo_string1                  # DW_AT_name
	.long	.Lline_table_start0             # DW_AT_stmt_list
	.long	.Linfo_string2                  # DW_AT_comp_dir
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end0-.Lfunc_begin0       # DW_AT_high_pc
	.byte	2                               # DW_TAG_variable
	.long	.Linfo_string3                  # DW_AT_name
	.long	.Lwide-.Lcu_begin0 # DW_AT_type
                                        # DW_AT_external
	.byte	1                               # DW_AT_decl_file
	.byte	3                               # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	narrow
.Lwide:
	.byte	3                               # DW_TAG_structure_type
	.long	.Linfo_string7                  # DW_AT_name
	.byte	8                               # DW_AT_byte_size
	.byte	1                               # DW_AT_decl_file
	.byte	1                               # DW_AT_decl_line
	.byte	7                               # DW_TAG_member
	.long	.Linfo_string4                  # DW_AT_name
	.long	.Lint-.Lcu_begin0 # DW_AT_type
	.long	0xffffffff                      # DW_AT_bit_size: the damage
	.byte	0                               # DW_AT_data_bit_offset
	.byte	7                               # DW_TAG_member
	.long	.Linfo_string14                 # DW_AT_name
	.long	.Lint-.Lcu_begin0 # DW_AT_type
	.long	0xfffffff8                      # DW_AT_bit_size: -8 in 32 bits
	.byte	0                               # DW_AT_data_bit_offset
	.byte	7                               # DW_TAG_member
	.long	.Linfo_string15                 # DW_AT_name
	.long	.Lint-.Lcu_begin0 # DW_AT_type
	.long	33                              # DW_AT_bit_size: wider than an int
	.byte	0                               # DW_AT_data_bit_offset
	.byte	4                               # DW_TAG_member
	.long	.Linfo_string6                  # DW_AT_name
	.long	.Lint-.Lcu_begin0 # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	1                               # DW_AT_decl_line
	.byte	4                               # DW_AT_data_member_location
	.byte	0                               # End Of Children Mark
.Lint:
	.byte	5                               # DW_TAG_base_type
	.long	.Linfo_string5                  # DW_AT_name
	.byte	5                               # DW_AT_encoding
	.byte	4                               # DW_AT_byte_size
	.byte	2                               # DW_TAG_variable
	.long	.Linfo_string8                  # DW_AT_name
	.long	.Lvast-.Lcu_begin0 # DW_AT_type
                                        # DW_AT_external
	.byte	1                               # DW_AT_decl_file
	.byte	4                               # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	endless
.Lvast:
	.byte	8                               # DW_TAG_structure_type
	.long	.Linfo_string10                 # DW_AT_name
	.quad	0xffffffffffffff00              # DW_AT_byte_size: the damage
	.byte	4                               # DW_TAG_member
	.long	.Linfo_string9                  # DW_AT_name
	.long	.Lint-.Lcu_begin0 # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	2                               # DW_AT_decl_line
	.byte	0                               # DW_AT_data_member_location
	.byte	0                               # End Of Children Mark
	.byte	2                               # DW_TAG_variable
	.long	.Linfo_string11                 # DW_AT_name
	.long	.Llonglong-.Lcu_begin0 # DW_AT_type
                                        # DW_AT_external
	.byte	1                               # DW_AT_decl_file
	.byte	5                               # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	huge_one
	.byte	9                               # DW_TAG_base_type
	.long	.Linfo_string16                 # DW_AT_name
	.byte	5                               # DW_AT_encoding
	.long	0x40000000                      # DW_AT_byte_size: the damage
.Llonglong:
	.byte	5                               # DW_TAG_base_type
	.long	.Linfo_string12                 # DW_AT_name
	.byte	5                               # DW_AT_encoding
	.byte	8                               # DW_AT_byte_size
	.byte	6                               # DW_TAG_subprogram
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end0-.Lfunc_begin0       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Linfo_string13                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	6                               # DW_AT_decl_line
                                        # DW_AT_prototyped
	.long	.Lint-.Lcu_begin0 # DW_AT_type
                                        # DW_AT_external
	.byte	0                               # End Of Children Mark
.Ldebug_info_end0:
	.section	.debug_str,"MS",@progbits,1
.Linfo_string0:
	.asciz	"hand-damaged"
.Linfo_string1:
	.asciz	"damaged_sizes.c"               # string offset=28
.Linfo_string2:
	.asciz	"."                       # string offset=44
.Linfo_string3:
	.asciz	"narrow"                        # string offset=52
.Linfo_string4:
	.asciz	"b"                             # string offset=59
.Linfo_string5:
	.asciz	"int"                           # string offset=61
.Linfo_string6:
	.asciz	"after"                         # string offset=65
.Linfo_string7:
	.asciz	"wide"                          # string offset=71
.Linfo_string8:
	.asciz	"endless"                       # string offset=76
.Linfo_string9:
	.asciz	"x"                             # string offset=84
.Linfo_string10:
	.asciz	"vast"                          # string offset=86
.Linfo_string11:
	.asciz	"huge_one"                      # string offset=91
.Linfo_string12:
	.asciz	"long long"                     # string offset=100
.Linfo_string13:
	.asciz	"main"
.Linfo_string14:
	.asciz	"c"
.Linfo_string15:
	.asciz	"d"
.Linfo_string16:
	.asciz	"enormous"
	.section	".note.GNU-stack","",@progbits
	.addrsig
	.addrsig_sym narrow
	.addrsig_sym endless
	.addrsig_sym huge_one
	.section	.debug_line,"",@progbits
.Lline_table_start0:
