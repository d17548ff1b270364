# Arrays whose bounds pass 32 bits, as a compiler could describe
#     int below_top[0xffffffff];          bounds 0 .. 0xfffffffe
#     int at_top[0x100000000];            bounds 0 .. 0xffffffff
#     int everything[];                   bounds -2^63 .. 2^63-1
#     int folded[];                       bounds 0 .. 0xffffffff in four bytes, which an int index makes -1
#     int main(void) { return below_top[0] + at_top[0] + everything[0]; }
# Each bound but folded's is a signed LEB128 number, and every index type is int. Only a few elements exist.
	.text
	.file	"wide_bounds.c"
	.file	1 "wide_bounds.c"
	.globl	main                            # -- Begin function main
	.p2align	2
	.type	main,@function
main:                                   # @main
.Lfunc_begin0:
	.loc	1 5 0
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
	.loc	1 5 25 prologue_end
	lis 3, below_top@ha
	lwz 3, below_top@l(3)
	.loc	1 5 40 is_stmt 0
	lis 4, at_top@ha
	lwz 4, at_top@l(4)
	.loc	1 5 38
	add 3, 3, 4
	.loc	1 5 52
	lis 4, everything@ha
	lwz 4, everything@l(4)
	.loc	1 5 50
	add 3, 3, 4
	.loc	1 5 18
	lwz 31, 12(1)
	addi 1, 1, 16
	blr
.Ltmp1:
.Lfunc_end0:
	.size	main, .Lfunc_end0-.Lfunc_begin0
	.cfi_endproc
                                        # -- End function
	.type	below_top,@object               # @below_top
	.data
	.globl	below_top
	.p2align	2
below_top:
	.long	1                               # 0x1
	.long	2                               # 0x2
	.long	3                               # 0x3
	.long	4                               # 0x4
	.size	below_top, 16

	.type	at_top,@object                  # @at_top
	.globl	at_top
	.p2align	2
at_top:
	.long	5                               # 0x5
	.long	6                               # 0x6
	.long	7                               # 0x7
	.long	8                               # 0x8
	.size	at_top, 16

	.type	everything,@object              # @everything
	.globl	everything
	.p2align	2
everything:
	.long	9                               # 0x9
	.long	10                              # 0xa
	.long	11                              # 0xb
	.long	12                              # 0xc
	.size	everything, 16

	.type	folded,@object
	.globl	folded
	.p2align	2
folded:
	.long	13
	.size	folded, 4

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
	.byte	33                              # DW_TAG_subrange_type
	.byte	0                               # DW_CHILDREN_no
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	34                              # DW_AT_lower_bound
	.byte	11                              # DW_FORM_data1
	.byte	47                              # DW_AT_upper_bound
	.byte	6                               # DW_FORM_data4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	7                               # Abbreviation Code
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
	.byte	2                               # DW_TAG_variable
	.long	.Lname_below_top                   # DW_AT_name
	.long	.Lbelow_top_type-.Lcu_begin0               # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	1                          # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	below_top
.Lbelow_top_type:
	.byte	3                               # DW_TAG_array_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	4                        # DW_TAG_subrange_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.sleb128	0                       # DW_AT_lower_bound
	.sleb128	4294967294                      # DW_AT_upper_bound
	.byte	0                               # End Of Children Mark
.Lint:
	.byte	5                               # DW_TAG_base_type
	.long	.Lname_int                      # DW_AT_name
	.byte	5                               # DW_AT_encoding: signed
	.byte	4                               # DW_AT_byte_size
	.byte	2                               # DW_TAG_variable
	.long	.Lname_at_top                   # DW_AT_name
	.long	.Lat_top_type-.Lcu_begin0               # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	2                          # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	at_top
.Lat_top_type:
	.byte	3                               # DW_TAG_array_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	4                        # DW_TAG_subrange_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.sleb128	0                       # DW_AT_lower_bound
	.sleb128	4294967295                      # DW_AT_upper_bound
	.byte	0                               # End Of Children Mark
	.byte	2                               # DW_TAG_variable
	.long	.Lname_everything                   # DW_AT_name
	.long	.Leverything_type-.Lcu_begin0               # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	3                          # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	everything
.Leverything_type:
	.byte	3                               # DW_TAG_array_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	4                        # DW_TAG_subrange_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.sleb128	-9223372036854775808                       # DW_AT_lower_bound
	.sleb128	9223372036854775807                      # DW_AT_upper_bound
	.byte	0                               # End Of Children Mark
	.byte	2                               # DW_TAG_variable
	.long	.Lname_folded                   # DW_AT_name
	.long	.Lfolded_type-.Lcu_begin0               # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	4                          # DW_AT_decl_line
	.byte	5                               # DW_AT_location
	.byte	3
	.long	folded
.Lfolded_type:
	.byte	3                               # DW_TAG_array_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	6                        # DW_TAG_subrange_type
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	0                       # DW_AT_lower_bound
	.long	0xffffffff                      # DW_AT_upper_bound
	.byte	0                               # End Of Children Mark
	.byte	7                               # DW_TAG_subprogram
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end0-.Lfunc_begin0       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Lname_main                     # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	5                               # DW_AT_decl_line
	.long	.Lint-.Lcu_begin0               # DW_AT_type
	.byte	0                               # End Of Children Mark
.Ldebug_info_end0:
	.section	.debug_str,"MS",@progbits,1
.Lproducer:
	.asciz	"hand-written"
.Lfile_name:
	.asciz	"wide_bounds.c"
.Lcomp_dir:
	.asciz	"."
.Lname_below_top:
	.asciz	"below_top"
.Lname_int:
	.asciz	"int"
.Lname_at_top:
	.asciz	"at_top"
.Lname_everything:
	.asciz	"everything"
.Lname_folded:
	.asciz	"folded"
.Lname_main:
	.asciz	"main"
	.section	".note.GNU-stack","",@progbits
	.section	.debug_line,"",@progbits
.Lline_table_start0:
