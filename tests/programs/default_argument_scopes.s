# Lambdas in default arguments of functions at namespace scope, one of them holding a local class, as a compiler wrote
# them for
#     struct T {
#         int v;
#     };
#
#     int f(T t = [] { return T{2}; }())
#     {
#         return t.v;
#     }
#
#     int g(T t = [] {
#         struct L {
#             static int get() { return 5; }
#         };
#         return T{L::get()};
#     }())
#     {
#         return t.v;
#     }
#
#     int main()
#     {
#         return f() + g();
#     }
# with the closures' linkage names made those that place a lambda in the scope of its default argument, as other
# compilers name them: f(T)::{default arg#1}::{lambda()#1}::operator()() const, and in g(T)'s the same and its
# local class's g(T)::{default arg#1}::{lambda()#1}::operator()() const::L::get(). The scope so comes among the first
# characters of these names.
	.text
	.file	"default_argument_scopes.cpp"
	.file	1 "." "default_argument_scopes.cpp"
	.globl	_Z1f1T                          # -- Begin function _Z1f1T
	.p2align	2
	.type	_Z1f1T,@function
_Z1f1T:                                 # @_Z1f1T
.Lfunc_begin0:
	.loc	1 6 0                           # default_argument_scopes.cpp:6:0
	.cfi_startproc
# %bb.0:
	#DEBUG_VALUE: f:t <- [$r3+0]
	stwu 1, -16(1)
	stw 31, 12(1)
	.cfi_def_cfa_offset 16
	.cfi_offset r31, -4
	mr	31, 1
	.cfi_def_cfa_register r31
.Ltmp0:
	.loc	1 7 14 prologue_end             # default_argument_scopes.cpp:7:14
	lwz 3, 0(3)
.Ltmp1:
	.loc	1 7 5 is_stmt 0                 # default_argument_scopes.cpp:7:5
	lwz 31, 12(1)
	addi 1, 1, 16
	blr
.Ltmp2:
.Lfunc_end0:
	.size	_Z1f1T, .Lfunc_end0-.Lfunc_begin0
	.cfi_endproc
                                        # -- End function
	.globl	_Z1g1T                          # -- Begin function _Z1g1T
	.p2align	2
	.type	_Z1g1T,@function
_Z1g1T:                                 # @_Z1g1T
.Lfunc_begin1:
	.loc	1 16 0 is_stmt 1                # default_argument_scopes.cpp:16:0
	.cfi_startproc
# %bb.0:
	#DEBUG_VALUE: g:t <- [$r3+0]
	stwu 1, -16(1)
	stw 31, 12(1)
	.cfi_def_cfa_offset 16
	.cfi_offset r31, -4
	mr	31, 1
	.cfi_def_cfa_register r31
.Ltmp3:
	.loc	1 17 14 prologue_end            # default_argument_scopes.cpp:17:14
	lwz 3, 0(3)
.Ltmp4:
	.loc	1 17 5 is_stmt 0                # default_argument_scopes.cpp:17:5
	lwz 31, 12(1)
	addi 1, 1, 16
	blr
.Ltmp5:
.Lfunc_end1:
	.size	_Z1g1T, .Lfunc_end1-.Lfunc_begin1
	.cfi_endproc
                                        # -- End function
	.globl	main                            # -- Begin function main
	.p2align	2
	.type	main,@function
main:                                   # @main
.Lfunc_begin2:
	.loc	1 21 0 is_stmt 1                # default_argument_scopes.cpp:21:0
	.cfi_startproc
# %bb.0:
	mflr 0
	stw 0, 4(1)
	stwu 1, -64(1)
	stw 31, 60(1)
	.cfi_def_cfa_offset 64
	.cfi_offset r31, -4
	.cfi_offset lr, 4
	mr	31, 1
	.cfi_def_cfa_register r31
	li 3, 0
	stw 3, 56(31)
	addi 3, 31, 40
.Ltmp6:
	.loc	1 22 12 prologue_end            # default_argument_scopes.cpp:22:12
	bl _ZZ1f1TEd_NKUlvE_clEv
	stw 3, 48(31)
	lwz 3, 48(31)
	stw 3, 8(1)
	addi 3, 1, 8
	stw 3, 16(31)                           # 4-byte Folded Spill
	bl _Z1f1T
	stw 3, 20(31)                           # 4-byte Folded Spill
	addi 3, 31, 24
	.loc	1 22 18 is_stmt 0               # default_argument_scopes.cpp:22:18
	bl _ZZ1g1TEd_NKUlvE_clEv
	mr	4, 3
	lwz 3, 16(31)                           # 4-byte Folded Reload
	stw 4, 32(31)
	lwz 4, 32(31)
	stw 4, 8(1)
	bl _Z1g1T
	mr	4, 3
	.loc	1 22 16                         # default_argument_scopes.cpp:22:16
	lwz 3, 20(31)                           # 4-byte Folded Reload
	add 3, 3, 4
	.loc	1 22 5                          # default_argument_scopes.cpp:22:5
	lwz 0, 68(1)
	lwz 31, 60(1)
	addi 1, 1, 64
	mtlr 0
	blr
.Ltmp7:
.Lfunc_end2:
	.size	main, .Lfunc_end2-.Lfunc_begin2
	.cfi_endproc
                                        # -- End function
	.p2align	2                               # -- Begin function _ZZ1f1TEd_NKUlvE_clEv
	.type	_ZZ1f1TEd_NKUlvE_clEv,@function
_ZZ1f1TEd_NKUlvE_clEv:                           # @"_ZZ1f1TEd_NKUlvE_clEv"
.Lfunc_begin3:
	.loc	1 5 0 is_stmt 1                 # default_argument_scopes.cpp:5:0
	.cfi_startproc
# %bb.0:
	stwu 1, -32(1)
	stw 31, 28(1)
	.cfi_def_cfa_offset 32
	.cfi_offset r31, -4
	mr	31, 1
	.cfi_def_cfa_register r31
	stw 3, 20(31)
	li 3, 2
.Ltmp8:
	.loc	1 5 26 prologue_end             # default_argument_scopes.cpp:5:26
	stw 3, 24(31)
	.loc	1 5 18 is_stmt 0                # default_argument_scopes.cpp:5:18
	lwz 3, 24(31)
	lwz 31, 28(1)
	addi 1, 1, 32
	blr
.Ltmp9:
.Lfunc_end3:
	.size	_ZZ1f1TEd_NKUlvE_clEv, .Lfunc_end3-.Lfunc_begin3
	.cfi_endproc
                                        # -- End function
	.p2align	2                               # -- Begin function _ZZ1g1TEd_NKUlvE_clEv
	.type	_ZZ1g1TEd_NKUlvE_clEv,@function
_ZZ1g1TEd_NKUlvE_clEv:                           # @"_ZZ1g1TEd_NKUlvE_clEv"
.Lfunc_begin4:
	.loc	1 10 0 is_stmt 1                # default_argument_scopes.cpp:10:0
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
	stw 3, 20(31)
.Ltmp10:
	.loc	1 14 14 prologue_end            # default_argument_scopes.cpp:14:14
	bl _ZZZ1g1TEd_NKUlvE_clEvEN1L3getEv
	.loc	1 14 13 is_stmt 0               # default_argument_scopes.cpp:14:13
	stw 3, 24(31)
	.loc	1 14 5                          # default_argument_scopes.cpp:14:5
	lwz 3, 24(31)
	lwz 0, 36(1)
	lwz 31, 28(1)
	addi 1, 1, 32
	mtlr 0
	blr
.Ltmp11:
.Lfunc_end4:
	.size	_ZZ1g1TEd_NKUlvE_clEv, .Lfunc_end4-.Lfunc_begin4
	.cfi_endproc
                                        # -- End function
	.p2align	2                               # -- Begin function _ZZZ1g1TEd_NKUlvE_clEvEN1L3getEv
	.type	_ZZZ1g1TEd_NKUlvE_clEvEN1L3getEv,@function
_ZZZ1g1TEd_NKUlvE_clEvEN1L3getEv:                # @"_ZZZ1g1TEd_NKUlvE_clEvEN1L3getEv"
.Lfunc_begin5:
	.loc	1 12 0 is_stmt 1                # default_argument_scopes.cpp:12:0
	.cfi_startproc
# %bb.0:
	stwu 1, -16(1)
	stw 31, 12(1)
	.cfi_def_cfa_offset 16
	.cfi_offset r31, -4
	mr	31, 1
	.cfi_def_cfa_register r31
	li 3, 5
.Ltmp12:
	.loc	1 12 28 prologue_end            # default_argument_scopes.cpp:12:28
	lwz 31, 12(1)
	addi 1, 1, 16
	blr
.Ltmp13:
.Lfunc_end5:
	.size	_ZZZ1g1TEd_NKUlvE_clEvEN1L3getEv, .Lfunc_end5-.Lfunc_begin5
	.cfi_endproc
                                        # -- End function
	.section	.debug_loc,"",@progbits
.Ldebug_loc0:
	.long	.Lfunc_begin0-.Lfunc_begin0
	.long	.Ltmp1-.Lfunc_begin0
	.short	2                               # Loc expr size
	.byte	115                             # DW_OP_breg3
	.byte	0                               # 0
	.long	0
	.long	0
.Ldebug_loc1:
	.long	.Lfunc_begin1-.Lfunc_begin0
	.long	.Ltmp4-.Lfunc_begin0
	.short	2                               # Loc expr size
	.byte	115                             # DW_OP_breg3
	.byte	0                               # 0
	.long	0
	.long	0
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
	.byte	19                              # DW_TAG_structure_type
	.byte	1                               # DW_CHILDREN_yes
	.byte	54                              # DW_AT_calling_convention
	.byte	11                              # DW_FORM_data1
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
	.byte	3                               # Abbreviation Code
	.byte	13                              # DW_TAG_member
	.byte	0                               # DW_CHILDREN_no
	.byte	3                               # DW_AT_name
	.byte	14                              # DW_FORM_strp
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	58                              # DW_AT_decl_file
	.byte	11                              # DW_FORM_data1
	.byte	59                              # DW_AT_decl_line
	.byte	11                              # DW_FORM_data1
	.byte	56                              # DW_AT_data_member_location
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	4                               # Abbreviation Code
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
	.byte	5                               # Abbreviation Code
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
	.byte	6                               # Abbreviation Code
	.byte	5                               # DW_TAG_formal_parameter
	.byte	0                               # DW_CHILDREN_no
	.byte	2                               # DW_AT_location
	.byte	23                              # DW_FORM_sec_offset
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
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	63                              # DW_AT_external
	.byte	25                              # DW_FORM_flag_present
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	8                               # Abbreviation Code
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
	.byte	9                               # Abbreviation Code
	.byte	46                              # DW_TAG_subprogram
	.byte	1                               # DW_CHILDREN_yes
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
	.byte	60                              # DW_AT_declaration
	.byte	25                              # DW_FORM_flag_present
	.byte	50                              # DW_AT_accessibility
	.byte	11                              # DW_FORM_data1
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	10                              # Abbreviation Code
	.byte	5                               # DW_TAG_formal_parameter
	.byte	0                               # DW_CHILDREN_no
	.byte	73                              # DW_AT_type
	.byte	19                              # DW_FORM_ref4
	.byte	52                              # DW_AT_artificial
	.byte	25                              # DW_FORM_flag_present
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
	.byte	0                               # EOM(1)
	.byte	0                               # EOM(2)
	.byte	17                              # Abbreviation Code
	.byte	46                              # DW_TAG_subprogram
	.byte	0                               # DW_CHILDREN_no
	.byte	17                              # DW_AT_low_pc
	.byte	1                               # DW_FORM_addr
	.byte	18                              # DW_AT_high_pc
	.byte	6                               # DW_FORM_data4
	.byte	64                              # DW_AT_frame_base
	.byte	24                              # DW_FORM_exprloc
	.byte	110                             # DW_AT_linkage_name
	.byte	14                              # DW_FORM_strp
	.byte	71                              # DW_AT_specification
	.byte	19                              # DW_FORM_ref4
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
	.byte	1                               # Abbrev [1] 0xb:0x16b DW_TAG_compile_unit
	.long	.Linfo_string0                  # DW_AT_producer
	.short	33                              # DW_AT_language
	.long	.Linfo_string1                  # DW_AT_name
	.long	.Lline_table_start0             # DW_AT_stmt_list
	.long	.Linfo_string2                  # DW_AT_comp_dir
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end5-.Lfunc_begin0       # DW_AT_high_pc
	.byte	2                               # Abbrev [2] 0x26:0x16 DW_TAG_structure_type
	.byte	5                               # DW_AT_calling_convention
	.long	.Linfo_string5                  # DW_AT_name
	.byte	4                               # DW_AT_byte_size
	.byte	1                               # DW_AT_decl_file
	.byte	1                               # DW_AT_decl_line
	.byte	3                               # Abbrev [3] 0x2f:0xc DW_TAG_member
	.long	.Linfo_string3                  # DW_AT_name
	.long	60                              # DW_AT_type
	.byte	1                               # DW_AT_decl_file
	.byte	2                               # DW_AT_decl_line
	.byte	0                               # DW_AT_data_member_location
	.byte	0                               # End Of Children Mark
	.byte	4                               # Abbrev [4] 0x3c:0x7 DW_TAG_base_type
	.long	.Linfo_string4                  # DW_AT_name
	.byte	5                               # DW_AT_encoding
	.byte	4                               # DW_AT_byte_size
	.byte	5                               # Abbrev [5] 0x43:0x29 DW_TAG_subprogram
	.long	.Lfunc_begin0                   # DW_AT_low_pc
	.long	.Lfunc_end0-.Lfunc_begin0       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Linfo_string12                 # DW_AT_linkage_name
	.long	.Linfo_string13                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	5                               # DW_AT_decl_line
	.long	60                              # DW_AT_type
                                        # DW_AT_external
	.byte	6                               # Abbrev [6] 0x5c:0xf DW_TAG_formal_parameter
	.long	.Ldebug_loc0                    # DW_AT_location
	.long	.Linfo_string18                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	5                               # DW_AT_decl_line
	.long	38                              # DW_AT_type
	.byte	0                               # End Of Children Mark
	.byte	5                               # Abbrev [5] 0x6c:0x29 DW_TAG_subprogram
	.long	.Lfunc_begin1                   # DW_AT_low_pc
	.long	.Lfunc_end1-.Lfunc_begin1       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Linfo_string14                 # DW_AT_linkage_name
	.long	.Linfo_string15                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	10                              # DW_AT_decl_line
	.long	60                              # DW_AT_type
                                        # DW_AT_external
	.byte	6                               # Abbrev [6] 0x85:0xf DW_TAG_formal_parameter
	.long	.Ldebug_loc1                    # DW_AT_location
	.long	.Linfo_string18                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	10                              # DW_AT_decl_line
	.long	38                              # DW_AT_type
	.byte	0                               # End Of Children Mark
	.byte	7                               # Abbrev [7] 0x95:0x15 DW_TAG_subprogram
	.long	.Lfunc_begin2                   # DW_AT_low_pc
	.long	.Lfunc_end2-.Lfunc_begin2       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Linfo_string16                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	20                              # DW_AT_decl_line
	.long	60                              # DW_AT_type
                                        # DW_AT_external
	.byte	8                               # Abbrev [8] 0xaa:0x1c DW_TAG_class_type
	.byte	5                               # DW_AT_calling_convention
	.byte	1                               # DW_AT_byte_size
	.byte	1                               # DW_AT_decl_file
	.byte	5                               # DW_AT_decl_line
	.byte	9                               # Abbrev [9] 0xaf:0x16 DW_TAG_subprogram
	.long	.Linfo_string6                  # DW_AT_linkage_name
	.long	.Linfo_string7                  # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	5                               # DW_AT_decl_line
	.long	198                             # DW_AT_type
                                        # DW_AT_declaration
	.byte	1                               # DW_AT_accessibility
                                        # DW_ACCESS_public
	.byte	10                              # Abbrev [10] 0xbf:0x5 DW_TAG_formal_parameter
	.long	203                             # DW_AT_type
                                        # DW_AT_artificial
	.byte	0                               # End Of Children Mark
	.byte	0                               # End Of Children Mark
	.byte	11                              # Abbrev [11] 0xc6:0x5 DW_TAG_unspecified_type
	.long	.Linfo_string8                  # DW_AT_name
	.byte	12                              # Abbrev [12] 0xcb:0x5 DW_TAG_pointer_type
	.long	208                             # DW_AT_type
	.byte	13                              # Abbrev [13] 0xd0:0x5 DW_TAG_const_type
	.long	170                             # DW_AT_type
	.byte	14                              # Abbrev [14] 0xd5:0x24 DW_TAG_subprogram
	.long	.Lfunc_begin3                   # DW_AT_low_pc
	.long	.Lfunc_end3-.Lfunc_begin3       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	236                             # DW_AT_object_pointer
	.long	38                              # DW_AT_type
	.long	175                             # DW_AT_specification
	.byte	15                              # Abbrev [15] 0xec:0xc DW_TAG_formal_parameter
	.byte	2                               # DW_AT_location
	.byte	145
	.byte	20
	.long	.Linfo_string19                 # DW_AT_name
	.long	363                             # DW_AT_type
                                        # DW_AT_artificial
	.byte	0                               # End Of Children Mark
	.byte	8                               # Abbrev [8] 0xf9:0x1c DW_TAG_class_type
	.byte	5                               # DW_AT_calling_convention
	.byte	1                               # DW_AT_byte_size
	.byte	1                               # DW_AT_decl_file
	.byte	10                              # DW_AT_decl_line
	.byte	9                               # Abbrev [9] 0xfe:0x16 DW_TAG_subprogram
	.long	.Linfo_string9                  # DW_AT_linkage_name
	.long	.Linfo_string7                  # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	10                              # DW_AT_decl_line
	.long	198                             # DW_AT_type
                                        # DW_AT_declaration
	.byte	1                               # DW_AT_accessibility
                                        # DW_ACCESS_public
	.byte	10                              # Abbrev [10] 0x10e:0x5 DW_TAG_formal_parameter
	.long	277                             # DW_AT_type
                                        # DW_AT_artificial
	.byte	0                               # End Of Children Mark
	.byte	0                               # End Of Children Mark
	.byte	12                              # Abbrev [12] 0x115:0x5 DW_TAG_pointer_type
	.long	282                             # DW_AT_type
	.byte	13                              # Abbrev [13] 0x11a:0x5 DW_TAG_const_type
	.long	249                             # DW_AT_type
	.byte	14                              # Abbrev [14] 0x11f:0x39 DW_TAG_subprogram
	.long	.Lfunc_begin4                   # DW_AT_low_pc
	.long	.Lfunc_end4-.Lfunc_begin4       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	310                             # DW_AT_object_pointer
	.long	38                              # DW_AT_type
	.long	254                             # DW_AT_specification
	.byte	15                              # Abbrev [15] 0x136:0xc DW_TAG_formal_parameter
	.byte	2                               # DW_AT_location
	.byte	145
	.byte	20
	.long	.Linfo_string19                 # DW_AT_name
	.long	368                             # DW_AT_type
                                        # DW_AT_artificial
	.byte	2                               # Abbrev [2] 0x142:0x15 DW_TAG_structure_type
	.byte	5                               # DW_AT_calling_convention
	.long	.Linfo_string11                 # DW_AT_name
	.byte	1                               # DW_AT_byte_size
	.byte	1                               # DW_AT_decl_file
	.byte	11                              # DW_AT_decl_line
	.byte	16                              # Abbrev [16] 0x14b:0xb DW_TAG_subprogram
	.long	.Linfo_string10                 # DW_AT_name
	.byte	1                               # DW_AT_decl_file
	.byte	12                              # DW_AT_decl_line
	.long	60                              # DW_AT_type
                                        # DW_AT_declaration
	.byte	0                               # End Of Children Mark
	.byte	0                               # End Of Children Mark
	.byte	17                              # Abbrev [17] 0x158:0x13 DW_TAG_subprogram
	.long	.Lfunc_begin5                   # DW_AT_low_pc
	.long	.Lfunc_end5-.Lfunc_begin5       # DW_AT_high_pc
	.byte	1                               # DW_AT_frame_base
	.byte	111
	.long	.Linfo_string17                 # DW_AT_linkage_name
	.long	331                             # DW_AT_specification
	.byte	12                              # Abbrev [12] 0x16b:0x5 DW_TAG_pointer_type
	.long	208                             # DW_AT_type
	.byte	12                              # Abbrev [12] 0x170:0x5 DW_TAG_pointer_type
	.long	282                             # DW_AT_type
	.byte	0                               # End Of Children Mark
.Ldebug_info_end0:
	.section	.debug_str,"MS",@progbits,1
.Linfo_string0:
	.asciz	"Debian clang version 14.0.6"   
.Linfo_string1:
	.asciz	"default_argument_scopes.cpp"   
.Linfo_string2:
	.asciz	"." 
.Linfo_string3:
	.asciz	"v"                             
.Linfo_string4:
	.asciz	"int"                           
.Linfo_string5:
	.asciz	"T"                             
.Linfo_string6:
	.asciz	"_ZZ1f1TEd_NKUlvE_clEv"                  
.Linfo_string7:
	.asciz	"operator()"                    
.Linfo_string8:
	.asciz	"auto"                          
.Linfo_string9:
	.asciz	"_ZZ1g1TEd_NKUlvE_clEv"                  
.Linfo_string10:
	.asciz	"get"                           
.Linfo_string11:
	.asciz	"L"                             
.Linfo_string12:
	.asciz	"_Z1f1T"                        
.Linfo_string13:
	.asciz	"f"                             
.Linfo_string14:
	.asciz	"_Z1g1T"                        
.Linfo_string15:
	.asciz	"g"                             
.Linfo_string16:
	.asciz	"main"                          
.Linfo_string17:
	.asciz	"_ZZZ1g1TEd_NKUlvE_clEvEN1L3getEv"       
.Linfo_string18:
	.asciz	"t"                             
.Linfo_string19:
	.asciz	"this"                          
	.ident	"Debian clang version 14.0.6"
	.section	".note.GNU-stack","",@progbits
	.addrsig
	.addrsig_sym _Z1f1T
	.addrsig_sym _Z1g1T
	.addrsig_sym _ZZ1f1TEd_NKUlvE_clEv
	.addrsig_sym _ZZ1g1TEd_NKUlvE_clEv
	.addrsig_sym _ZZZ1g1TEd_NKUlvE_clEvEN1L3getEv
	.section	.debug_line,"",@progbits
.Lline_table_start0:
