# Locations that compilers seldom produce on demand, written out by hand. The variables all belong to main, and are
# meant to be looked at when it has reached `ready`.

        .text
        .globl main, ready
        .type main, @function
main:
        .cfi_startproc
        lis 3, 0x0102
        ori 3, 3, 0x0304
        li 4, 5
        li 5, -2
        lis 6, pi@ha
        lfd 1, pi@l(6)
ready:  li 3, 0
        blr
        .cfi_endproc
.Lmain_end:
        .size main, . - main

        .data
        .balign 8
pi:     .double 3.25
cell:   .byte 0xa5, 0xc3, 0x0f, 0xf0

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0x11, 0x01, 0x12, 0x01, 0, 0             # unit
        .byte 2, 0x24, 0, 0x03, 0x08, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0                         # base type
        .byte 3, 0x13, 1, 0x0b, 0x0b, 0, 0                                                 # structure
        .byte 4, 0x0d, 0, 0x03, 0x08, 0x49, 0x13, 0x38, 0x0b, 0, 0                         # member
        .byte 5, 0x0d, 0, 0x03, 0x08, 0x49, 0x13, 0x6b, 0x0b, 0x0d, 0x0b, 0, 0             # bit-field
        .byte 6, 0x0f, 0, 0x49, 0x13, 0, 0                                                 # pointer
        .byte 7, 0x2e, 1, 0x03, 0x08, 0x3f, 0x19, 0x11, 0x01, 0x12, 0x01, 0x40, 0x18, 0, 0 # function
        .byte 8, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x02, 0x18, 0, 0                         # variable
        .byte 9, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x1c, 0x0a, 0, 0                         # constant
        .byte 10, 0x34, 0, 0x47, 0x13, 0, 0                                                # definition
        .byte 11, 0x0d, 0, 0x49, 0x13, 0x3c, 0x19, 0, 0                                    # nameless static member
        .byte 12, 0x16, 0, 0x03, 0x08, 0x49, 0x13, 0, 0                                    # typedef
        .byte 13, 0x2d, 0, 0x03, 0x08, 0, 0                                                # packed type
        .byte 14, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0, 0                                    # unit without code
        .byte 15, 0x3c, 1, 0, 0                                                            # partial unit
        .byte 16, 0x3d, 0, 0x18, 0x10, 0, 0                                                # imported unit
        .byte 17, 0x16, 0, 0x03, 0x08, 0x49, 0x10, 0, 0                                    # typedef of a foreign type
        .byte 18, 0x15, 1, 0x01, 0x13, 0, 0                                                # function type with sibling
        .byte 0

        .set const1s, 0x09;   .set const4u, 0x0c;   .set lit0, 0x30;     .set reg0, 0x50;      .set breg0, 0x70
        .set addr, 0x03;      .set skip, 0x2f;      .set plus, 0x22;     .set regx, 0x90;      .set fbreg, 0x91
        .set piece, 0x93;     .set call4, 0x99;     .set cfa, 0x9c;      .set bit_piece, 0x9d; .set literal, 0x9e
        .set value, 0x9f;     .set pointer, 0xf2;   .set regval, 0xf5

        .macro base label, name, encoding, size
\label: .byte 2
        .asciz "\name"
        .byte \encoding, \size
        .endm

        .macro named abbreviation, name, type
        .byte \abbreviation
        .asciz "\name"
        .long \type - .Lunit
        .endm

# The expression may go on after this, up to `done`.
        .macro begin name, type, bytes:vararg
.L\name: named 8, \name, \type
        .byte 2f - 1f
1:      .byte \bytes
        .endm

        .macro done bytes:vararg
        .ifnb \bytes
        .byte \bytes
        .endif
2:
        .endm

        .macro variable name, type, bytes:vararg
        begin \name, \type, \bytes
        done
        .endm

        .section .debug_info
.Lunit: .long .Lunit_end - .Lunit - 4
        .short 4
        .long .debug_abbrev
        .byte 4, 1
        .asciz "by_hand.c"
        .byte 1
        .long main, .Lmain_end

        base .Lshort, short, 5, 2
        base .Lint, int, 5, 4
        base .Lunsigned, unsigned, 7, 4
        base .Llong_long, "long long", 5, 8
        base .Ldouble, double, 4, 8
.Lshort_pointer:
        .byte 6
        .long .Lshort - .Lunit
.Ltwo_shorts:
        .byte 3, 4
        named 4, a, .Lshort
        .byte 0
        named 4, b, .Lshort
        .byte 2, 11
        .long .Lint - .Lunit
        .byte 0
.Lbit_fields:
        .byte 3, 4
        named 5, high, .Lunsigned
        .byte 0, 5
        named 5, middle, .Lunsigned
        .byte 5, 6
        .byte 0
.Lchicken:
        named 12, chicken, .Legg
.Legg:  named 12, egg, .Lchicken
        .byte 13
        .asciz "unsupported"

        .byte 7
        .asciz "main"
        .long main, .Lmain_end
        .byte 1, cfa

        variable halves, .Ltwo_shorts, reg0 + 3, piece, 4
        variable wide, .Llong_long, reg0 + 4, piece, 4, reg0 + 3, piece, 4
        variable half_known, .Ltwo_shorts, lit0 + 9, value, piece, 2
        variable half_computed, .Ltwo_shorts, reg0 + 4, piece, 2, lit0 + 9, value, piece, 2
        variable narrow, .Llong_long, breg0 + 5, 0, value
        variable swapped, .Ltwo_shorts, reg0 + 3, bit_piece, 16, 0, reg0 + 3, bit_piece, 16, 16
        variable typed, .Ldouble, regval, 33, .Ldouble - .Lunit, value
        variable table, .Ltwo_shorts, literal, 4, 0, 7, 0, 8
        variable wide_literal, .Lint, literal, 8, 1, 2, 3, 4, 5, 6, 7, 8
        variable on_stack, .Lint, fbreg, 8
        variable five, .Lint, lit0 + 5, value
        variable endless, .Lint, skip, 0xff, 0xfd
        variable nowhere, .Lint, regx, 0xff, 0x7f
        variable unknown, .Lint, 0xfd
        begin packed, .Lbit_fields, addr
        .long cell
        done piece, 1, reg0 + 4, piece, 3
        begin split, .Ltwo_shorts, reg0 + 4, piece, 2, addr
        .long cell
        done piece, 2
        begin offset_halves, .Ltwo_shorts, addr
        .long cell
        .byte bit_piece, 16, 8, addr
        .long cell
        done bit_piece, 16, 4
        begin into_table, .Lshort_pointer, pointer
        .long .Ltable
        done 0
        begin procedure, .Lint, lit0 + 2
        done plus
        begin called, .Lint, lit0 + 3, call4
        .long .Lprocedure - .Lunit
        done value
        begin recursive, .Lint, call4
        .long .Lrecursive - .Lunit
        done
        named 9, padded, .Ltwo_shorts
        .byte 2, 0, 6
.Lits_own_specification:
        .byte 10
        .long .Lits_own_specification - .Lunit
        .byte 0, 0
.Lunit_end:

# A unit that imports one of two partial units, which import each other.
        .macro unit_header
0:      .long 9f - 0b - 4
        .short 4
        .long .debug_abbrev
        .byte 4
        .endm

        .macro partial_unit label, other, name, type
        unit_header
\label: .byte 15, 16
        .long \other
        .byte 17
        .asciz "\name"
        .long \type
        .byte 0
9:
        .endm

        partial_unit .Lfirst_part, .Lsecond_part, from_first, .Lshort
        partial_unit .Lsecond_part, .Lfirst_part, from_second, .Ldouble
        unit_header
        .byte 14
        .asciz "importer.c"
        .byte 1
1:      .byte 18
        .long 1b - 0b # it is its own sibling
        .byte 0, 16
        .long .Lfirst_part
        .byte 0
9:
