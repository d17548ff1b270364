# A generic lambda whose call operator's parameter has for its type the parameter itself, as a compiler wrote it for
#     int twice(int n)
#     {
#         auto any = [](auto k) { return k * 2; };
#         return any(n);
#     }
#     int main() { return twice(4); }
# with the DW_AT_type of the declared call operator's second parameter (at 0x7a) made 0x7a.
	.text
	.file	"damaged_lambda_type.cpp"
	.globl	_Z5twicei                       # -- Begin function _Z5twicei
	.p2align	2
	.type	_Z5twicei,@function
_Z5twicei:                              # @_Z5twicei
.Lfunc_begin0:
	.file	1 "." "damaged_lambda_type.cpp"
	.loc	1 2 0                           # damaged_lambda_type.cpp:2:0
	.cfi_startproc
# %bb.0:
	mflr 0
	stw 0, 4(1)
	stwu 1, -32(1)
	stw 31, 28(1)
	.cfi_def_cfa_offset 32
	.cfi_offset r31, -4
	.cfi_offset lr, 4
	mr	31, 1
	.cfi_def_cfa_register r31
	stw 3, 24(31)
.Ltmp0:
	.loc	1 4 16 prologue_end             # damaged_lambda_type.cpp:4:16
	lwz 4, 24(31)
	addi 3, 31, 16
	.loc	1 4 12 is_stmt 0                # damaged_lambda_type.cpp:4:12
	bl _ZZ5twiceiENK3$_0clIiEEDaT_
	.loc	1 4 5                           # damaged_lambda_type.cpp:4:5
	lwz 0, 36(1)
	lwz 31, 28(1)
	addi 1, 1, 32
	mtlr 0
	blr
.Ltmp1:
.Lfunc_end0:
	.size	_Z5twicei, .Lfunc_end0-.Lfunc_begin0
	.cfi_endproc
                                        # -- End function
	.p2align	2                               # -- Begin function _ZZ5twiceiENK3$_0clIiEEDaT_
	.type	_ZZ5twiceiENK3$_0clIiEEDaT_,@function
_ZZ5twiceiENK3$_0clIiEEDaT_:            # @"_ZZ5twiceiENK3$_0clIiEEDaT_"
.Lfunc_begin1:
	.loc	1 3 0 is_stmt 1                 # damaged_lambda_type.cpp:3:0
	.cfi_startproc
# %bb.0:
	stwu 1, -32(1)
	stw 31, 28(1)
	.cfi_def_cfa_offset 32
	.cfi_offset r31, -4
	mr	31, 1
	.cfi_def_cfa_register r31
	stw 3, 24(31)
	stw 4, 20(31)
.Ltmp2:
	.loc	1 3 36 prologue_end             # damaged_lambda_type.cpp:3:36
	lwz 3, 20(31)
	.loc	1 3 38 is_stmt 0                # damaged_lambda_type.cpp:3:38
	slwi 3, 3, 1
	.loc	1 3 29                          # damaged_lambda_type.cpp:3:29
	lwz 31, 28(1)
	addi 1, 1, 32
	blr
.Ltmp3:
.Lfunc_end1:
	.size	_ZZ5twiceiENK3$_0clIiEEDaT_, .Lfunc_end1-.Lfunc_begin1
	.cfi_endproc
                                        # -- End function
	.globl	main                            # -- Begin function main
	.p2align	2
	.type	main,@function
main:                                   # @main
.Lfunc_begin2:
	.loc	1 8 0 is_stmt 1                 # damaged_lambda_type.cpp:8:0
	.cfi_startproc
# %bb.0:
	mflr 0
	stw 0, 4(1)
	stwu 1, -16(1)
	stw 31, 12(1)
	.cfi_def_cfa_offset 16
	.cfi_offset r31, -4
	.cfi_offset lr, 4
	mr	31, 1
	.cfi_def_cfa_register r31
	li 3, 0
	stw 3, 8(31)
	li 3, 4
.Ltmp4:
	.loc	1 9 12 prologue_end             # damaged_lambda_type.cpp:9:12
	bl _Z5twicei
	.loc	1 9 5 is_stmt 0                 # damaged_lambda_type.cpp:9:5
	lwz 0, 20(1)
	lwz 31, 12(1)
	addi 1, 1, 16
	mtlr 0
	blr
.Ltmp5:
.Lfunc_end2:
	.size	main, .Lfunc_end2-.Lfunc_begin2
	.cfi_endproc
                                        # -- End function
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
	.byte	46                              # DW_TAG_subprogram
	.byte	1                               # DW_CHILDREN_yes
	.byte	17                              # DW_AT_low_pc
	.byte	1                               # DW_FORM_addr
	.byte	18                              # DW_AT_high_pc
	.byte	6                               # DW_FORM_data4
	.byte	64                              # DW_AT_frame_base
	.byte	24                              # DW_FORM_exprloc
	.byte	110                             # DW_AT_linkage_name
	.byte	14                              # DW_FORM_strp
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	63                              # DW_AT_external
	.byte	25                              # DW_FORM_flag_present
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	3                               # Abbreviation Code
	.byte	5                               # DW_TAG_formal_parameter
	.byte	0                               # DW_CHILDREN_no
	.byte	2                               # DW_AT_location
	.byte	24                              # DW_FORM_exprloc
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	4                               # Abbreviation Code
	.byte	52                              # DW_TAG_variable
	.byte	0                               # DW_CHILDREN_no
	.byte	2                               # DW_AT_location
	.byte	24                              # DW_FORM_exprloc
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	5                               # Abbreviation Code
	.byte	2                               # DW_TAG_class_type
	.byte	1                               # DW_CHILDREN_yes
	.byte	54                              # DW_AT_calling_convention
	.byte	11                              # DW_FORM_data1
	.byte	11                              # DW_AT_byte_size
	.byte	11                              # DW_FORM_data1
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	6                               # Abbreviation Code
	.byte	46                              # DW_TAG_subprogram
	.byte	1                               # DW_CHILDREN_yes
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	60                              # DW_AT_declaration
	.byte	25                              # DW_FORM_flag_present
	.byte	50                              # DW_AT_accessibility
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	7                               # Abbreviation Code
	.byte	47                              # DW_TAG_template_type_parameter
	.byte	0                               # DW_CHILDREN_no
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	8                               # Abbreviation Code
	.byte	5                               # DW_TAG_formal_parameter
	.byte	0                               # DW_CHILDREN_no
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	52                              # DW_AT_artificial
	.byte	25                              # DW_FORM_flag_present
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	9                               # Abbreviation Code
	.byte	5                               # DW_TAG_formal_parameter
	.byte	0                               # DW_CHILDREN_no
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	10                              # Abbreviation Code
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
	.byte	11                              # Abbreviation Code
	.byte	59                              # DW_TAG_unspecified_type
	.byte	0                               # DW_CHILDREN_no
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	12                              # Abbreviation Code
	.byte	15                              # DW_TAG_pointer_type
	.byte	0                               # DW_CHILDREN_no
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	13                              # Abbreviation Code
	.byte	38                              # DW_TAG_const_type
	.byte	0                               # DW_CHILDREN_no
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	14                              # Abbreviation Code
	.byte	46                              # DW_TAG_subprogram
	.byte	1                               # DW_CHILDREN_yes
	.byte	17                              # DW_AT_low_pc
	.byte	1                               # DW_FORM_addr
	.byte	18                              # DW_AT_high_pc
	.byte	6                               # DW_FORM_data4
	.byte	64                              # DW_AT_frame_base
	.byte	24                              # DW_FORM_exprloc
	.byte	100                             # DW_AT_object_pointer
	.byte	19                              # DW_FORM_ref4
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	110                             # DW_AT_linkage_name
	.byte	14                              # DW_FORM_strp
	.byte	71                              # DW_AT_specification
	.byte	19                              # DW_FORM_ref4
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	15                              # Abbreviation Code
	.byte	5                               # DW_TAG_formal_parameter
	.byte	0                               # DW_CHILDREN_no
	.byte	2                               # DW_AT_location
	.byte	24                              # DW_FORM_exprloc
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	52                              # DW_AT_artificial
	.byte	25                              # DW_FORM_flag_present
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	16                              # Abbreviation Code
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
	.byte	1                               # Abbrev [1] 0xb:0xe7 DW_TAG_compile_unit
	.long	.Linfo_string0                  # DW_AT_producer
	.short	33                              # DW_AT_language
	.long	.Linfo_string1                  # DW_AT_name
	.long	.Lline_table_start0             # DW_AT_stmt_list
	.long	.Linfo_string2                  # DW_AT_comp_dir
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end2-.Lfunc_begin0       # DW_AT_high_pc
	.byte	2                               # Abbrev [2] 0x26:0x5c DW_TAG_subprogram
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end0-.Lfunc_begin0       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Linfo_string7                  # DW_AT_linkage_name
	.long	.Linfo_string8                  # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	1                               # DW_AT_decl_line
	.long	130                             # DW_AT_type
                                        # DW_AT_external
	.byte	3                               # Abbrev [3] 0x3f:0xe DW_TAG_formal_parameter
	.byte	2                               # DW_AT_location
	.byte	145
	.byte	24
	.long	.Linfo_string11                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	1                               # DW_AT_decl_line
	.long	130                             # DW_AT_type
	.byte	4                               # Abbrev [4] 0x4d:0xe DW_TAG_variable
	.byte	2                               # DW_AT_location
	.byte	145
	.byte	16
	.long	.Linfo_string12                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	3                               # DW_AT_decl_line
	.long	91                              # DW_AT_type
	.byte	5                               # Abbrev [5] 0x5b:0x26 DW_TAG_class_type
	.byte	5                               # DW_AT_calling_convention
	.byte	1                               # DW_AT_byte_size
	.byte	1                               # DW_AT_decl_file
	.byte	3                               # DW_AT_decl_line
	.byte	6                               # Abbrev [6] 0x60:0x20 DW_TAG_subprogram
	.long	.Linfo_string5                  # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	3                               # DW_AT_decl_line
	.long	137                             # DW_AT_type
                                        # DW_AT_declaration
	.byte	1                               # DW_AT_accessibility
                                        # DW_ACCESS_public
	.byte	7                               # Abbrev [7] 0x6c:0x9 DW_TAG_template_type_parameter
	.long	130                             # DW_AT_type
	.long	.Linfo_string4                  # DW_AT_name
	.byte	8                               # Abbrev [8] 0x75:0x5 DW_TAG_formal_parameter
	.long	142                             # DW_AT_type
                                        # DW_AT_artificial
	.byte	9                               # Abbrev [9] 0x7a:0x5 DW_TAG_formal_parameter
	.long	122                             # DW_AT_type  (itself)
	.byte	0                               # End Of Children Mark
	.byte	0                               # End Of Children Mark
	.byte	0                               # End Of Children Mark
	.byte	10                              # Abbrev [10] 0x82:0x7 DW_TAG_base_type
	.long	.Linfo_string3                  # DW_AT_name
	.byte	5                               # DW_AT_encoding
	.byte	4                               # DW_AT_byte_size
	.byte	11                              # Abbrev [11] 0x89:0x5 DW_TAG_unspecified_type
	.long	.Linfo_string6                  # DW_AT_name
	.byte	12                              # Abbrev [12] 0x8e:0x5 DW_TAG_pointer_type
	.long	147                             # DW_AT_type
	.byte	13                              # Abbrev [13] 0x93:0x5 DW_TAG_const_type
	.long	91                              # DW_AT_type
	.byte	14                              # Abbrev [14] 0x98:0x3f DW_TAG_subprogram
	.long	.Lfunc_begin1                   # DW_AT_low_pc
	.long	.Lfunc_end1-.Lfunc_begin1       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	179                             # DW_AT_object_pointer
	.long	130                             # DW_AT_type
	.long	.Linfo_string9                  # DW_AT_linkage_name
	.long	96                              # DW_AT_specification
	.byte	15                              # Abbrev [15] 0xb3:0xc DW_TAG_formal_parameter
	.byte	2                               # DW_AT_location
	.byte	145
	.byte	24
	.long	.Linfo_string13                 # DW_AT_name
	.long	236                             # DW_AT_type
                                        # DW_AT_artificial
	.byte	3                               # Abbrev [3] 0xbf:0xe DW_TAG_formal_parameter
	.byte	2                               # DW_AT_location
	.byte	145
	.byte	20
	.long	.Linfo_string14                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	3                               # DW_AT_decl_line
	.long	130                             # DW_AT_type
	.byte	7                               # Abbrev [7] 0xcd:0x9 DW_TAG_template_type_parameter
	.long	130                             # DW_AT_type
	.long	.Linfo_string4                  # DW_AT_name
	.byte	0                               # End Of Children Mark
	.byte	16                              # Abbrev [16] 0xd7:0x15 DW_TAG_subprogram
	.long	.Lfunc_begin2                   # DW_AT_low_pc
	.long	.Lfunc_end2-.Lfunc_begin2       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Linfo_string10                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	7                               # DW_AT_decl_line
	.long	130                             # DW_AT_type
                                        # DW_AT_external
	.byte	12                              # Abbrev [12] 0xec:0x5 DW_TAG_pointer_type
	.long	147                             # DW_AT_type
	.byte	0                               # End Of Children Mark
.Ldebug_info_end0:
	.section	.debug_str,"MS",@progbits,1
.Linfo_string0:
	.asciz	"Debian clang version 14.0.6"   # string offset=0
.Linfo_string1:
	.asciz	"damaged_lambda_type.cpp"                       # string offset=28
.Linfo_string2:
	.asciz	"."                       # string offset=36
.Linfo_string3:
	.asciz	"int"                           # string offset=44
.Linfo_string4:
	.asciz	"k:auto"                        # string offset=48
.Linfo_string5:
	.asciz	"operator()<int>"               # string offset=55
.Linfo_string6:
	.asciz	"auto"                          # string offset=71
.Linfo_string7:
	.asciz	"_Z5twicei"                     # string offset=76
.Linfo_string8:
	.asciz	"twice"                         # string offset=86
.Linfo_string9:
	.asciz	"_ZZ5twiceiENK3$_0clIiEEDaT_"   # string offset=92
.Linfo_string10:
	.asciz	"main"                          # string offset=120
.Linfo_string11:
	.asciz	"n"                             # string offset=125
.Linfo_string12:
	.asciz	"any"                           # string offset=127
.Linfo_string13:
	.asciz	"this"                          # string offset=131
.Linfo_string14:
	.asciz	"k"                             # string offset=136
	.ident	"Debian clang version 14.0.6"
	.section	".note.GNU-stack","",@progbits
	.addrsig
	.addrsig_sym _Z5twicei
	.addrsig_sym _ZZ5twiceiENK3$_0clIiEEDaT_
	.section	.debug_line,"",@progbits
.Lline_table_start0:
