# Arrays whose high bound lies more than one below the low, and a structure that holds an array too long for a length,
# as a compiler could describe
#     int backwards[];                    bounds 0 .. -2
#     int unsigned_backwards[];           bounds 5 .. 3 of an unsigned int index
#     struct holder { int head; int big[0x100000000]; } holder;
#     int main(void) { return holder.head; }
# Only a few elements exist.
	.text
	.file	"backward_bounds.c"
	.file	1 "backward_bounds.c"
	.globl	main
	.p2align	2
	.type	main,@function
main:
.Lfunc_begin0:
	.loc	1 6 0
	.cfi_sections .debug_frame
	.cfi_startproc
	stwu 1, -16(1)
	stw 31, 12(1)
	.cfi_def_cfa_offset 16
	.cfi_offset r31, -4
	mr	31, 1
	.cfi_def_cfa_register r31
.Ltmp0:
	.loc	1 6 25 prologue_end
	lis 3, holder@ha
	lwz 3, holder@l(3)
	.loc	1 6 18 is_stmt 0
	lwz 31, 12(1)
	addi 1, 1, 16
	blr
.Ltmp1:
.Lfunc_end0:
	.size	main, .Lfunc_end0-.Lfunc_begin0
	.cfi_endproc

	.type	backwards,@object
	.data
	.globl	backwards
	.p2align	2
backwards:
	.long	1
	.size	backwards, 4

	.type	unsigned_backwards,@object
	.globl	unsigned_backwards
	.p2align	2
unsigned_backwards:
	.long	2
	.size	unsigned_backwards, 4

	.type	holder,@object
	.globl	holder
	.p2align	2
holder:
	.long	3
	.long	4
	.long	5
	.long	6
	.size	holder, 16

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
	.byte	73                              # DW_AT_type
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
	.byte	1                               # DW_TAG_array_type
	.byte	1                               # DW_CHILDREN_yes
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	4                               # Abbreviation Code
	.byte	33                              # DW_TAG_subrange_type
	.byte	0                               # DW_CHILDREN_no
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	34                              # DW_AT_lower_bound
	.byte	13                              # DW_FORM_sdata
	.byte	47                              # DW_AT_upper_bound
	.byte	13                              # DW_FORM_sdata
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
	.byte	19                              # DW_TAG_structure_type
	.byte	1                               # DW_CHILDREN_yes
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	11                              # DW_AT_byte_size
	.byte	7                               # DW_FORM_data8
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	7                               # Abbreviation Code
	.byte	13                              # DW_TAG_member
	.byte	0                               # DW_CHILDREN_no
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	56                              # DW_AT_data_member_location
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	8                               # Abbreviation Code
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
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	63                              # DW_AT_external
	.byte	25                              # DW_FORM_flag_present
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
	.long	.Lproducer                      # DW_AT_producer
	.short	12                              # DW_AT_language: C99
	.long	.Lfile_name                     # DW_AT_name
	.long	.Lline_table_start0             # DW_AT_stmt_list
	.long	.Lcomp_dir                      # DW_AT_comp_dir
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end0-.Lfunc_begin0       # DW_AT_high_pc
.Lint:
	.byte	5                               # DW_TAG_base_type
	.long	.Lname_int                      # DW_AT_name
	.byte	5                               # DW_AT_encoding: signed
	.byte	4                               # DW_AT_byte_size
.Lunsigned:
	.byte	5                               # DW_TAG_base_type
	.long	.Lname_unsigned                 # DW_AT_name
	.byte	8                               # DW_AT_encoding: unsigned
	.byte	4                               # DW_AT_byte_size
	.byte	2                               # DW_TAG_variable
	.long	.Lname_backwards                # DW_AT_name
	.long	.Lbackwards_type-.Lcu_begin0    # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	1                               # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	backwards
.Lbackwards_type:
	.byte	3                               # DW_TAG_array_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	4                               # DW_TAG_subrange_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.sleb128	0                       # DW_AT_lower_bound
	.sleb128	-2                      # DW_AT_upper_bound
	.byte	0                               # End Of Children Mark
	.byte	2                               # DW_TAG_variable
	.long	.Lname_unsigned_backwards       # DW_AT_name
	.long	.Lunsigned_backwards_type-.Lcu_begin0 # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	2                               # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	unsigned_backwards
.Lunsigned_backwards_type:
	.byte	3                               # DW_TAG_array_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	4                               # DW_TAG_subrange_type
	.long	.Lunsigned-.Lcu_begin0          # DW_AT_type
	.sleb128	5                       # DW_AT_lower_bound
	.sleb128	3                       # DW_AT_upper_bound
	.byte	0                               # End Of Children Mark
	.byte	2                               # DW_TAG_variable
	.long	.Lname_holder                   # DW_AT_name
	.long	.Lholder_type-.Lcu_begin0       # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	5                               # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	holder
.Lholder_type:
	.byte	6                               # DW_TAG_structure_type
	.long	.Lname_holder                   # DW_AT_name
	.quad	0x400000004                     # DW_AT_byte_size
	.byte	7                               # DW_TAG_member
	.long	.Lname_head                     # DW_AT_name
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	0                               # DW_AT_data_member_location
	.byte	7                               # DW_TAG_member
	.long	.Lname_big                      # DW_AT_name
	.long	.Lbig_type-.Lcu_begin0          # DW_AT_type
	.byte	4                               # DW_AT_data_member_location
	.byte	0                               # End Of Children Mark
.Lbig_type:
	.byte	3                               # DW_TAG_array_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	4                               # DW_TAG_subrange_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.sleb128	0                       # DW_AT_lower_bound
	.sleb128	4294967295              # DW_AT_upper_bound
	.byte	0                               # End Of Children Mark
	.byte	8                               # DW_TAG_subprogram
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end0-.Lfunc_begin0       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Lname_main                     # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	6                               # DW_AT_decl_line
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	0                               # End Of Children Mark
.Ldebug_info_end0:
	.section	.debug_str,"MS",@progbits,1
.Lproducer:
	.asciz	"hand-written"
.Lfile_name:
	.asciz	"backward_bounds.c"
.Lcomp_dir:
	.asciz	"."
.Lname_int:
	.asciz	"int"
.Lname_unsigned:
	.asciz	"unsigned int"
.Lname_backwards:
	.asciz	"backwards"
.Lname_unsigned_backwards:
	.asciz	"unsigned_backwards"
.Lname_holder:
	.asciz	"holder"
.Lname_head:
	.asciz	"head"
.Lname_big:
	.asciz	"big"
.Lname_main:
	.asciz	"main"
	.section	".note.GNU-stack","",@progbits
	.section	.debug_line,"",@progbits
.Lline_table_start0:
