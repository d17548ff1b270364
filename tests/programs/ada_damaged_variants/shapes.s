# The code and debug information that the Ada compiler wrote for shapes.adb of the ada_variants program, with two
# faults put into the debug information: the variant part of shapes.shape names as its discriminant a variant,
# which has no name, and the first variant of shapes.reading, chosen by -5 .. -1 | 7, has a list of choices whose
# second range, from 7, ends with the list before its high bound. The compilation directory is ".".
	.file	"shapes.adb"
	.machine ppc
	.section	".text"
.Ltext0:
	.file 1 "shapes.adb"
	.section	.rodata
	.align 2
.LC0:
	.long	0
	.byte	111
	.zero	3
	.long	7
	.align 2
.LC1:
	.long	4
	.byte	115
	.zero	3
	.long	2
	.section	.sdata,"aw"
	.align 2
.LC2:
	.long	-3
	.long	6
	.section	.rodata
	.align 2
.LC3:
	.long	0
	.byte	99
	.zero	3
	.long	5
	.section	.sdata
	.align 2
.LC4:
	.long	3
	.byte	120
	.zero	3
	.align 2
.LC5:
	.long	7
	.long	1
	.section	".text"
	.align 2
	.globl _ada_shapes
	.type	_ada_shapes, @function
_ada_shapes:
.LFB1:
	.loc 1 1 1
	.cfi_startproc
	stwu 1,-64(1)
	.cfi_def_cfa_offset 64
	mflr 0
	stw 0,68(1)
	stw 31,60(1)
	.cfi_offset 65, 4
	.cfi_offset 31, -4
	mr 31,1
	.cfi_def_cfa_register 31
	.loc 1 1 1
	addi 9,31,64
	stw 9,40(31)
	.loc 1 21 4
	addi 9,31,40
	mr 11,9
	li 4,3
	addi 9,31,8
	mr 3,9
	bl shapes__shapeIP.0
	.loc 1 22 4
	lis 9,.LC0@ha
	la 9,.LC0@l(9)
	lwz 8,0(9)
	lwz 10,4(9)
	lwz 9,8(9)
	stw 8,20(31)
	stw 10,24(31)
	stw 9,28(31)
	.loc 1 23 4
	addi 9,31,32
	addi 10,31,40
	mr 11,10
	li 4,0
	mr 3,9
	bl shapes__readingIP.1
	.loc 1 28 9
	lis 9,.LC1@ha
	la 9,.LC1@l(9)
	lwz 8,0(9)
	lwz 10,4(9)
	lwz 9,8(9)
	stw 8,8(31)
	stw 10,12(31)
	stw 9,16(31)
	.loc 1 29 10
	lis 9,.LC2@ha
	la 9,.LC2@l(9)
	lwz 10,0(9)
	lwz 11,4(9)
	stw 10,32(31)
	stw 11,36(31)
	.loc 1 30 9
	lis 9,.LC3@ha
	la 9,.LC3@l(9)
	lwz 8,0(9)
	lwz 10,4(9)
	lwz 9,8(9)
	stw 8,8(31)
	stw 10,12(31)
	stw 9,16(31)
	.loc 1 31 10
	lis 9,.LC4@ha
	la 9,.LC4@l(9)
	lwz 10,0(9)
	lwz 11,4(9)
	stw 10,32(31)
	stw 11,36(31)
	.loc 1 32 16
	li 9,8
	stw 9,28(31)
	.loc 1 33 10
	lis 9,.LC5@ha
	la 9,.LC5@l(9)
	lwz 10,0(9)
	lwz 11,4(9)
	stw 10,32(31)
	stw 11,36(31)
	.loc 1 34 5
	nop
	addi 11,31,64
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
	.size	_ada_shapes,.-_ada_shapes
	.align 2
	.type	shapes__shapeIP.0, @function
shapes__shapeIP.0:
.LFB5:
	.cfi_startproc
	stwu 1,-32(1)
	.cfi_def_cfa_offset 32
	stw 31,28(1)
	.cfi_offset 31, -4
	mr 31,1
	.cfi_def_cfa_register 31
	stw 3,8(31)
	stw 4,12(31)
	stw 11,16(31)
	lwz 9,8(31)
	lwz 10,12(31)
	stw 10,0(9)
	addi 11,31,32
	lwz 31,-4(11)
	.cfi_def_cfa 11, 0
	mr 1,11
	.cfi_restore 31
	.cfi_def_cfa_register 1
	blr
	.cfi_endproc
.LFE5:
	.size	shapes__shapeIP.0,.-shapes__shapeIP.0
	.align 2
	.type	shapes__readingIP.1, @function
shapes__readingIP.1:
.LFB9:
	.cfi_startproc
	stwu 1,-32(1)
	.cfi_def_cfa_offset 32
	stw 31,28(1)
	.cfi_offset 31, -4
	mr 31,1
	.cfi_def_cfa_register 31
	stw 3,8(31)
	stw 4,12(31)
	stw 11,16(31)
	lwz 9,8(31)
	lwz 10,12(31)
	stw 10,0(9)
	lwz 9,12(31)
	cmpwi 0,9,7
	beq 0,.L5
	lwz 9,12(31)
	cmpwi 0,9,7
	bgt 0,.L5
	lwz 9,12(31)
	cmpwi 0,9,3
	beq 0,.L5
	lwz 9,12(31)
	cmpwi 0,9,3
.L5:
	addi 11,31,32
	lwz 31,-4(11)
	.cfi_def_cfa 11, 0
	mr 1,11
	.cfi_restore 31
	.cfi_def_cfa_register 1
	blr
	.cfi_endproc
.LFE9:
	.size	shapes__readingIP.1,.-shapes__readingIP.1
.Letext0:
	.section	.debug_info,"",@progbits
.Ldebug_info0:
	.4byte	0x16e
	.2byte	0x4
	.4byte	.Ldebug_abbrev0
	.byte	0x4
	.uleb128 0x1
	.4byte	.LASF12
	.byte	0xd
	.4byte	.LASF13
	.4byte	.LASF14
	.4byte	.Ltext0
	.4byte	.LFE1-.Ltext0
	.4byte	.Ldebug_line0
	.uleb128 0x2
	.uleb128 0x24
	.byte	0x12
	.byte	0x9
	.byte	0xfb
	.byte	0x2d
	.byte	0x14
	.byte	0x30
	.byte	0x2a
	.byte	0x21
	.byte	0x14
	.byte	0x37
	.byte	0x2e
	.byte	0x1a
	.byte	0x28
	.2byte	0x4
	.byte	0x34
	.byte	0x2f
	.2byte	0xf
	.byte	0x12
	.byte	0x31
	.byte	0x29
	.byte	0x14
	.byte	0x33
	.byte	0x29
	.byte	0x21
	.byte	0x28
	.2byte	0x4
	.byte	0x30
	.byte	0x2f
	.2byte	0x1
	.byte	0x34
	.byte	0x16
	.byte	0x13
	.uleb128 0x3
	.4byte	.LASF15
	.byte	0x1
	.byte	0x1
	.byte	0x1
	.4byte	.LASF16
	.4byte	.LFB1
	.4byte	.LFE1-.LFB1
	.uleb128 0x1
	.byte	0x9c
	.4byte	0x15c
	.uleb128 0x4
	.4byte	.LASF6
	.byte	0xc
	.byte	0x1
	.byte	0x2
	.byte	0x9
	.4byte	0xc5
	.uleb128 0x5
	.4byte	.LASF0
	.byte	0x1
	.byte	0x2
	.byte	0x10
	.4byte	0x7f
	.byte	0
	.uleb128 0x6
	.sleb128 0
	.sleb128 2147483647
	.4byte	.LASF17
	.4byte	0x15c
	.uleb128 0x5
	.4byte	.LASF1
	.byte	0x1
	.byte	0x3
	.byte	0x7
	.4byte	0x163
	.byte	0x4
	.uleb128 0x7
	.4byte	0xa0
	.uleb128 0x8
	.sleb128 0
	.4byte	0xb4
	.uleb128 0x5
	.4byte	.LASF2
	.byte	0x1
	.byte	0x6
	.byte	0xd
	.4byte	0x16a
	.byte	0x8
	.byte	0
	.uleb128 0x9
	.uleb128 0x5
	.4byte	.LASF3
	.byte	0x1
	.byte	0x8
	.byte	0xd
	.4byte	0x16a
	.byte	0x8
	.byte	0
	.byte	0
	.byte	0
	.uleb128 0xa
	.4byte	0x65
	.uleb128 0xb
	.4byte	.LASF4
	.byte	0x1
	.byte	0x15
	.byte	0x4
	.4byte	0xc5
	.uleb128 0x2
	.byte	0x91
	.sleb128 -56
	.uleb128 0xb
	.4byte	.LASF5
	.byte	0x1
	.byte	0x16
	.byte	0x4
	.4byte	0xc5
	.uleb128 0x2
	.byte	0x91
	.sleb128 -44
	.uleb128 0xc
	.4byte	.LASF7
	.uleb128 0xc
	.byte	0x97
	.byte	0x6
	.byte	0x99
	.4byte	0x25
	.byte	0x23
	.uleb128 0x7
	.byte	0x9
	.byte	0xfc
	.byte	0x1a
	.byte	0x1
	.byte	0xb
	.byte	0x9
	.4byte	0x147
	.uleb128 0x5
	.4byte	.LASF8
	.byte	0x1
	.byte	0xb
	.byte	0x12
	.4byte	0x16a
	.byte	0
	.uleb128 0x7
	.4byte	0x101
	.uleb128 0xd
	.byte	0x5
	.byte	0x1
	.sleb128 -5
	.sleb128 -1
	.byte	0x1
	.sleb128 7
	.4byte	0x12c
	.uleb128 0xe
	.string	"low"
	.byte	0x1
	.byte	0xe
	.byte	0xd
	.4byte	0x16a
	.byte	0x4
	.byte	0
	.uleb128 0xd
	.byte	0x4
	.byte	0
	.sleb128 1
	.byte	0
	.sleb128 3
	.4byte	0x144
	.uleb128 0xe
	.string	"odd"
	.byte	0x1
	.byte	0x10
	.byte	0xd
	.4byte	0x163
	.byte	0x4
	.byte	0
	.uleb128 0xf
	.byte	0
	.byte	0
	.uleb128 0xa
	.4byte	0xe8
	.uleb128 0xb
	.4byte	.LASF9
	.byte	0x1
	.byte	0x17
	.byte	0x4
	.4byte	0x147
	.uleb128 0x2
	.byte	0x91
	.sleb128 -32
	.byte	0
	.uleb128 0x10
	.byte	0x4
	.byte	0x5
	.4byte	.LASF10
	.uleb128 0x10
	.byte	0x1
	.byte	0x8
	.4byte	.LASF11
	.uleb128 0x11
	.byte	0x4
	.byte	0x5
	.4byte	.LASF10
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
	.uleb128 0x36
	.byte	0
	.uleb128 0x2
	.uleb128 0x18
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
	.uleb128 0x13
	.byte	0x1
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0xb
	.uleb128 0xb
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0x5
	.uleb128 0xd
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
	.uleb128 0x38
	.uleb128 0xb
	.byte	0
	.byte	0
	.uleb128 0x6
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
	.uleb128 0x34
	.uleb128 0x19
	.byte	0
	.byte	0
	.uleb128 0x7
	.uleb128 0x33
	.byte	0x1
	.uleb128 0x15
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0x8
	.uleb128 0x19
	.byte	0x1
	.uleb128 0x16
	.uleb128 0xd
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0x9
	.uleb128 0x19
	.byte	0x1
	.byte	0
	.byte	0
	.uleb128 0xa
	.uleb128 0x35
	.byte	0
	.uleb128 0x49
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0xb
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
	.uleb128 0xc
	.uleb128 0x13
	.byte	0x1
	.uleb128 0x3
	.uleb128 0xe
	.uleb128 0xb
	.uleb128 0x18
	.uleb128 0x3a
	.uleb128 0xb
	.uleb128 0x3b
	.uleb128 0xb
	.uleb128 0x39
	.uleb128 0xb
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0xd
	.uleb128 0x19
	.byte	0x1
	.uleb128 0x3d
	.uleb128 0xa
	.uleb128 0x1
	.uleb128 0x13
	.byte	0
	.byte	0
	.uleb128 0xe
	.uleb128 0xd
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
	.uleb128 0x38
	.uleb128 0xb
	.byte	0
	.byte	0
	.uleb128 0xf
	.uleb128 0x19
	.byte	0
	.byte	0
	.byte	0
	.uleb128 0x10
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
	.4byte	.LFE1-.Ltext0
	.4byte	0
	.4byte	0
	.section	.debug_line,"",@progbits
.Ldebug_line0:
	.section	.debug_str,"MS",@progbits,1
.LASF2:
	.string	"radius"
.LASF1:
	.string	"name"
.LASF6:
	.string	"shapes__shape"
.LASF4:
	.string	"form"
.LASF12:
	.string	"GNU Ada 12.2.0 -gdwarf-4 -gno-as-locview-support -gno-variable-location-views -O0 -fno-pic -gnatp"
.LASF7:
	.string	"shapes__reading"
.LASF3:
	.string	"length"
.LASF13:
	.string	"shapes.adb"
.LASF10:
	.string	"integer"
.LASF16:
	.string	"_ada_shapes"
.LASF11:
	.string	"character"
.LASF17:
	.string	"natural"
.LASF14:
	.string	"."
.LASF0:
	.string	"sides"
.LASF5:
	.string	"disc"
.LASF9:
	.string	"gauge"
.LASF8:
	.string	"level"
.LASF15:
	.string	"shapes"
	.ident	"GCC: (Debian 12.2.0-13) 12.2.0"
	.section	.note.GNU-stack,"",@progbits
