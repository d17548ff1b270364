# The code and debug information that the Ada compiler wrote by default (without -fgnat-encodings=all) for the
# program below, with two faults put into the debug information: the packed array unread.wide of 3-bit elements has a
# bit stride of 16, wider than its 1-byte elements, and the small of unread.third, 1/3, has a denominator of 0. The
# array unread.show.row has bounds set at run time, as the compiler wrote it. The compilation directory is ".".
#
# procedure Unread is
#    type Small is range -4 .. 3;
#    type Wide is array (1 .. 4) of Small;
#    pragma Pack (Wide);
#    type Third is delta 1.0 / 3.0 range 0.0 .. 10.0;
#    for Third'Small use 1.0 / 3.0;
#    Count : Integer := 0;
#    pragma Volatile (Count);
#    procedure Show (N : Integer) is
#       type Row is array (1 .. N) of Small;
#       pragma Pack (Row);
#       D : Row;
#       pragma Volatile (D);
#    begin
#       Count := D'Length;
#    end Show;
#    W : Wide := (1, 2, 3, -1);
#    After_W : Integer := 5;
#    Th : Third := 2.0;
#    pragma Volatile (W);
#    pragma Volatile (After_W);
#    pragma Volatile (Th);
# begin
#    Show (5);
#    After_W := 6;
# end Unread;
	.file	"unread.adb"
	.machine ppc
	.section	".text"
.Ltext0:
	.file 1 "unread.adb"
	.align 2
	.type	unread__show.0, @function
unread__show.0:
.LFB2:
	.loc 1 9 4
	.cfi_startproc
	stwu 1,-128(1)
	.cfi_def_cfa_offset 128
	mflr 0
	stw 0,132(1)
	stw 14,56(1)
	stw 15,60(1)
	stw 16,64(1)
	stw 17,68(1)
	stw 18,72(1)
	stw 19,76(1)
	stw 20,80(1)
	stw 21,84(1)
	stw 22,88(1)
	stw 23,92(1)
	stw 24,96(1)
	stw 25,100(1)
	stw 26,104(1)
	stw 27,108(1)
	stw 28,112(1)
	stw 29,116(1)
	stw 30,120(1)
	stw 31,124(1)
	.cfi_offset 65, 4
	.cfi_offset 14, -72
	.cfi_offset 15, -68
	.cfi_offset 16, -64
	.cfi_offset 17, -60
	.cfi_offset 18, -56
	.cfi_offset 19, -52
	.cfi_offset 20, -48
	.cfi_offset 21, -44
	.cfi_offset 22, -40
	.cfi_offset 23, -36
	.cfi_offset 24, -32
	.cfi_offset 25, -28
	.cfi_offset 26, -24
	.cfi_offset 27, -20
	.cfi_offset 28, -16
	.cfi_offset 29, -12
	.cfi_offset 30, -8
	.cfi_offset 31, -4
	mr 31,1
	.cfi_def_cfa_register 31
	stw 3,24(31)
	mr 30,11
	stw 11,28(31)
	mr 9,1
	mr 3,9
	.loc 1 10 12
	lwz 9,24(31)
	cmpwi 0,9,0
	bge 0,.L2
	li 9,0
.L2:
	stw 9,8(31)
	lwz 9,24(31)
	cmpwi 0,9,0
	bge 0,.L3
	li 9,0
.L3:
	mr 19,9
	li 18,0
	srwi 9,19,29
	slwi 10,18,3
	stw 10,32(31)
	lwz 10,32(31)
	or 9,9,10
	stw 9,32(31)
	slwi 9,19,3
	stw 9,36(31)
	lwz 9,24(31)
	cmpwi 0,9,0
	lwz 9,24(31)
	cmpwi 0,9,0
	bge 0,.L5
	li 9,0
.L5:
	mr 27,9
	srawi 9,9,31
	mr 26,9
	mulli 10,26,3
	mulli 9,27,0
	add 10,10,9
	li 9,3
	mullw 8,27,9
	mulhwu 9,27,9
	mr 29,8
	mr 28,9
	add 9,10,28
	mr 28,9
	addic 5,29,7
	addze 4,28
	srawi 9,4,31
	stw 9,44(31)
	srawi 9,9,31
	stw 9,40(31)
	li 9,0
	stw 9,48(31)
	lwz 9,44(31)
	rlwinm 9,9,0,29,31
	stw 9,52(31)
	lwz 9,48(31)
	lwz 10,52(31)
	mr 8,10
	addc 7,8,5
	adde 6,9,4
	slwi 9,6,29
	srwi 21,7,3
	or 21,9,21
	srawi 20,6,3
	mr 10,20
	mr 11,21
	mr 9,11
	addi 9,9,-1
	stw 9,12(31)
	lwz 9,12(31)
	stw 9,16(31)
	lwz 9,12(31)
	addi 9,9,1
	mr 23,9
	li 22,0
	srwi 9,23,29
	slwi 14,22,3
	or 14,9,14
	slwi 15,23,3
	.loc 1 12 7
	lwz 9,12(31)
	addi 9,9,1
	mr 25,9
	li 24,0
	srwi 9,25,29
	slwi 16,24,3
	or 16,9,16
	slwi 17,25,3
	lwz 9,12(31)
	addi 9,9,1
	addi 9,9,15
	srwi 9,9,4
	slwi 9,9,4
	lwz 10,0(1)
	neg 9,9
	stwux 10,1,9
	addi 9,1,8
	addi 9,9,0
	stw 9,20(31)
	.loc 1 15 17
	lwz 9,24(31)
	cmpwi 0,9,0
	bge 0,.L6
	li 9,0
.L6:
	.loc 1 15 13
	stw 9,0(30)
	.loc 1 16 8
	lwz 9,0(1)
	stw 9,0(3)
	mr 1,3
	addi 11,31,128
	lwz 0,4(11)
	mtlr 0
	lwz 14,-72(11)
	lwz 15,-68(11)
	lwz 16,-64(11)
	lwz 17,-60(11)
	lwz 18,-56(11)
	lwz 19,-52(11)
	lwz 20,-48(11)
	lwz 21,-44(11)
	lwz 22,-40(11)
	lwz 23,-36(11)
	lwz 24,-32(11)
	lwz 25,-28(11)
	lwz 26,-24(11)
	lwz 27,-20(11)
	lwz 28,-16(11)
	lwz 29,-12(11)
	lwz 30,-8(11)
	lwz 31,-4(11)
	.cfi_def_cfa 11, 0
	mr 1,11
	.cfi_restore 31
	.cfi_restore 30
	.cfi_restore 29
	.cfi_restore 28
	.cfi_restore 27
	.cfi_restore 26
	.cfi_restore 25
	.cfi_restore 24
	.cfi_restore 23
	.cfi_restore 22
	.cfi_restore 21
	.cfi_restore 20
	.cfi_restore 19
	.cfi_restore 18
	.cfi_restore 17
	.cfi_restore 16
	.cfi_restore 15
	.cfi_restore 14
	.cfi_def_cfa_register 1
	blr
	.cfi_endproc
.LFE2:
	.size	unread__show.0,.-unread__show.0
	.align 2
	.globl _ada_unread
	.type	_ada_unread, @function
_ada_unread:
.LFB1:
	.loc 1 1 1
	.cfi_startproc
	stwu 1,-48(1)
	.cfi_def_cfa_offset 48
	mflr 0
	stw 0,52(1)
	stw 31,44(1)
	.cfi_offset 65, 4
	.cfi_offset 31, -4
	mr 31,1
	.cfi_def_cfa_register 31
	.loc 1 1 1
	addi 9,31,48
	stw 9,24(31)
	.loc 1 7 4
	li 9,0
	stw 9,20(31)
	.loc 1 17 4
	lhz 9,8(31)
	rlwinm 9,9,0,28,31
	ori 9,9,0x29f0
	sth 9,8(31)
	.loc 1 18 4
	li 9,5
	stw 9,12(31)
	.loc 1 19 4
	li 9,6
	stb 9,16(31)
	.loc 1 24 4
	addi 9,31,20
	mr 11,9
	li 3,5
	bl unread__show.0
	.loc 1 25 12
	li 9,6
	stw 9,12(31)
	.loc 1 26 5
	nop
	addi 11,31,48
	lwz 0,4(11)
	mtlr 0
	lwz 31,-4(11)
	.cfi_def_cfa 11, 0
	mr 1,11
	.cfi_restore 31
	.cfi_def_cfa_register 1
	blr
	.cfi_endproc
.LFE1:
	.size	_ada_unread,.-_ada_unread
.Letext0:
	.section	.debug_info,"",@progbits
.Ldebug_info0:
	.4byte	0x158
	.2byte	0x4
	.4byte	.Ldebug_abbrev0
	.byte	0x4
	.uleb128 0x1
	.4byte	.LASF7
	.byte	0xd
	.4byte	.LASF8
	.4byte	.LASF9
	.4byte	.Ltext0
	.4byte	.Letext0-.Ltext0
	.4byte	.Ldebug_line0
	.uleb128 0x2
	.byte	0x1
	.byte	0x7
	.4byte	.LASF0
	.uleb128 0x2
	.byte	0x4
	.byte	0x5
	.4byte	.LASF1
	.uleb128 0x3
	.4byte	.LASF10
	.byte	0x1
	.byte	0x1
	.byte	0x1
	.4byte	.LASF11
	.4byte	.LFB1
	.4byte	.LFE1-.LFB1
	.uleb128 0x1
	.byte	0x9c
	.4byte	0x130
	.uleb128 0x4
	.4byte	.LASF4
	.byte	0x1
	.byte	0x7
	.byte	0x4
	.4byte	0x141
	.uleb128 0x2
	.byte	0x91
	.sleb128 -28
	.uleb128 0x5
	.sleb128 -4
	.sleb128 3
	.4byte	.LASF2
	.4byte	0x146
	.uleb128 0x6
	.4byte	.LASF12
	.byte	0x10
	.4byte	0x5c
	.4byte	0x7c
	.uleb128 0x7
	.4byte	0x2c
	.sleb128 4
	.byte	0
	.uleb128 0x8
	.4byte	0x67
	.uleb128 0x5
	.sleb128 0
	.sleb128 30
	.4byte	.LASF3
	.4byte	0x150
	.uleb128 0x9
	.4byte	0x81
	.uleb128 0xa
	.4byte	.LASF13
	.byte	0x1
	.byte	0x9
	.byte	0x4
	.4byte	.LFB2
	.4byte	.LFE2-.LFB2
	.uleb128 0x1
	.byte	0x9c
	.uleb128 0x7
	.byte	0x91
	.sleb128 -100
	.byte	0x6
	.byte	0x23
	.uleb128 0x4
	.byte	0x6
	.4byte	0x105
	.uleb128 0xb
	.string	"n"
	.byte	0x1
	.byte	0x9
	.byte	0x14
	.4byte	0x137
	.uleb128 0x3
	.byte	0x91
	.sleb128 -104
	.uleb128 0xc
	.4byte	.LASF14
	.4byte	0x130
	.uleb128 0x3
	.byte	0x91
	.sleb128 -116
	.uleb128 0xd
	.4byte	.LASF15
	.byte	0x3
	.4byte	0x5c
	.byte	0x1
	.4byte	0xe3
	.uleb128 0xe
	.4byte	0x2c
	.4byte	0xaf
	.byte	0
	.uleb128 0xf
	.4byte	.LASF15
	.byte	0x1
	.byte	0xa
	.byte	0xc
	.4byte	0xca
	.byte	0x1
	.uleb128 0x9
	.4byte	0xe3
	.uleb128 0x10
	.string	"d"
	.byte	0x1
	.byte	0xc
	.byte	0x7
	.4byte	0xf0
	.uleb128 0x4
	.byte	0x91
	.sleb128 -108
	.byte	0x6
	.byte	0
	.uleb128 0x10
	.string	"w"
	.byte	0x1
	.byte	0x11
	.byte	0x4
	.4byte	0x7c
	.uleb128 0x2
	.byte	0x91
	.sleb128 -40
	.uleb128 0x4
	.4byte	.LASF5
	.byte	0x1
	.byte	0x12
	.byte	0x4
	.4byte	0x13c
	.uleb128 0x2
	.byte	0x91
	.sleb128 -36
	.uleb128 0x10
	.string	"th"
	.byte	0x1
	.byte	0x13
	.byte	0x4
	.4byte	0x8c
	.uleb128 0x2
	.byte	0x91
	.sleb128 -32
	.byte	0
	.uleb128 0x11
	.byte	0x4
	.byte	0x5
	.4byte	.LASF1
	.uleb128 0x12
	.4byte	0x130
	.uleb128 0x8
	.4byte	0x130
	.uleb128 0x8
	.4byte	0x130
	.uleb128 0x11
	.byte	0x1
	.byte	0x5
	.4byte	.LASF6
	.uleb128 0x13
	.byte	0x1
	.byte	0
	.uleb128 0x14
	.byte	0x1
	.byte	0xd
	.4byte	0x14d
	.4byte	.LASF16
	.byte	0
	.section	.debug_abbrev,"",@progbits
.Ldebug_abbrev0:
	.uleb128 0x1
	.uleb128 0x11
	.byte	0x1
	.uleb128 0x25
	.uleb128 0xe
	.uleb128 0x13
	.uleb128 0xb
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x1b
	.uleb128 0xe
	.uleb128 0x11
	.uleb128 0x1
	.uleb128 0x12
	.uleb128 0x6
	.uleb128 0x10
	.uleb128 0x17
	.byte	0
	.byte	0
	.uleb128 0x2
	.uleb128 0x24
	.byte	0
	.uleb128 0xb
	.uleb128 0xb
	.uleb128 0x3e
	.uleb128 0xb
	.uleb128 0x3
	.uleb128 0xe
	.byte	0
	.byte	0
	.uleb128 0x3
	.uleb128 0x2e
	.byte	0x1
	.uleb128 0x3f
	.uleb128 0x19
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x6e
	.uleb128 0xe
	.uleb128 0x11
	.uleb128 0x1
	.uleb128 0x12
	.uleb128 0x6
	.uleb128 0x40
	.uleb128 0x18
	.uleb128 0x2116
	.uleb128 0x19
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0x4
	.uleb128 0x34
	.byte	0
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x2
	.uleb128 0x18
	.byte	0
	.byte	0
	.uleb128 0x5
	.uleb128 0x21
	.byte	0
	.uleb128 0x22
	.uleb128 0xd
	.uleb128 0x2f
	.uleb128 0xd
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x49
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0x6
	.uleb128 0x1
	.byte	0x1
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x2e
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0x7
	.uleb128 0x21
	.byte	0
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x2f
	.uleb128 0xd
	.byte	0
	.byte	0
	.uleb128 0x8
	.uleb128 0x35
	.byte	0
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x34
	.uleb128 0x19
	.byte	0
	.byte	0
	.uleb128 0x9
	.uleb128 0x35
	.byte	0
	.uleb128 0x49
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0xa
	.uleb128 0x2e
	.byte	0x1
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x11
	.uleb128 0x1
	.uleb128 0x12
	.uleb128 0x6
	.uleb128 0x40
	.uleb128 0x18
	.uleb128 0x48
	.uleb128 0x18
	.uleb128 0x2117
	.uleb128 0x19
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0xb
	.uleb128 0x5
	.byte	0
	.uleb128 0x3
	.uleb128 0x8
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x2
	.uleb128 0x18
	.byte	0
	.byte	0
	.uleb128 0xc
	.uleb128 0x34
	.byte	0
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x34
	.uleb128 0x19
	.uleb128 0x2
	.uleb128 0x18
	.byte	0
	.byte	0
	.uleb128 0xd
	.uleb128 0x1
	.byte	0x1
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x2e
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x88
	.uleb128 0xb
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0xe
	.uleb128 0x21
	.byte	0
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x2f
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0xf
	.uleb128 0x16
	.byte	0
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x88
	.uleb128 0xb
	.byte	0
	.byte	0
	.uleb128 0x10
	.uleb128 0x34
	.byte	0
	.uleb128 0x3
	.uleb128 0x8
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x2
	.uleb128 0x18
	.byte	0
	.byte	0
	.uleb128 0x11
	.uleb128 0x24
	.byte	0
	.uleb128 0xb
	.uleb128 0xb
	.uleb128 0x3e
	.uleb128 0xb
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x34
	.uleb128 0x19
	.byte	0
	.byte	0
	.uleb128 0x12
	.uleb128 0x26
	.byte	0
	.uleb128 0x49
	.uleb128 0x13
	.uleb128 0x34
	.uleb128 0x19
	.byte	0
	.byte	0
	.uleb128 0x13
	.uleb128 0x27
	.byte	0
	.uleb128 0x2303
	.uleb128 0xb
	.uleb128 0x2304
	.uleb128 0xb
	.byte	0
	.byte	0
	.uleb128 0x14
	.uleb128 0x24
	.byte	0
	.uleb128 0xb
	.uleb128 0xb
	.uleb128 0x3e
	.uleb128 0xb
	.uleb128 0x5d
	.uleb128 0x13
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0x34
	.uleb128 0x19
	.byte	0
	.byte	0
	.byte	0
	.section	.debug_aranges,"",@progbits
	.4byte	0x1c
	.2byte	0x2
	.4byte	.Ldebug_info0
	.byte	0x4
	.byte	0
	.2byte	0
	.2byte	0
	.4byte	.Ltext0
	.4byte	.Letext0-.Ltext0
	.4byte	0
	.4byte	0
	.section	.debug_line,"",@progbits
.Ldebug_line0:
	.section	.debug_str,"MS",@progbits,1
.LASF15:
	.string	"unread__show__row"
.LASF0:
	.string	"system__unsigned_types__packed_byte"
.LASF11:
	.string	"_ada_unread"
.LASF3:
	.string	"unread__third"
.LASF16:
	.string	"unread__TthirdB"
.LASF2:
	.string	"unread__small"
.LASF14:
	.string	"unread__show__Trow___XP3P1___U"
.LASF13:
	.string	"unread__show"
.LASF9:
	.string	"."
.LASF4:
	.string	"count"
.LASF1:
	.string	"integer"
.LASF6:
	.string	"unread__TsmallB"
.LASF12:
	.string	"unread__wide"
.LASF10:
	.string	"unread"
.LASF7:
	.string	"GNU Ada 12.2.0 -gdwarf-4 -gno-as-locview-support -gno-variable-location-views -O0 -fno-pic -gnatp"
.LASF5:
	.string	"after_w"
.LASF8:
	.string	"unread.adb"
	.ident	"GCC: (Debian 12.2.0-13) 12.2.0"
	.section	.note.GNU-stack,"",@progbits
