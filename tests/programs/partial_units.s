# A unit with code, and a unit without code that imports one of two partial units, which import each other. The types
# of the partial units are those of the first unit.

        .text
        .globl main
        .type main, @function
main:   li 3, 0
        blr
.Lmain_end:
        .size main, . - main

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0x11, 0x01, 0x12, 0x01, 0, 0     # unit
        .byte 2, 0x24, 0, 0x03, 0x08, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0                 # base type
        .byte 3, 0x2e, 0, 0x03, 0x08, 0x3f, 0x19, 0x11, 0x01, 0x12, 0x01, 0, 0     # function
        .byte 4, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0, 0                            # unit without code
        .byte 5, 0x3c, 1, 0, 0                                                    # partial unit
        .byte 6, 0x3d, 0, 0x18, 0x10, 0, 0                                        # imported unit
        .byte 7, 0x16, 0, 0x03, 0x08, 0x49, 0x10, 0, 0                            # typedef of a foreign type
        .byte 0

        .macro unit_header
0:      .long 9f - 0b - 4
        .short 4
        .long .debug_abbrev
        .byte 4
        .endm

        .section .debug_info
        unit_header
        .byte 1
        .asciz "numbers.c"
        .byte 1
        .long main, .Lmain_end
.Lint:  .byte 2
        .asciz "int"
        .byte 5, 4
.Lchar: .byte 2
        .asciz "char"
        .byte 6, 1
        .byte 3
        .asciz "main"
        .long main, .Lmain_end
        .byte 0
9:

        .macro partial_unit label, other, name, type
        unit_header
\label: .byte 5, 6
        .long \other
        .byte 7
        .asciz "\name"
        .long \type
        .byte 0
9:
        .endm

        partial_unit .Lfirst_part, .Lsecond_part, count_t, .Lint
        partial_unit .Lsecond_part, .Lfirst_part, letter_t, .Lchar

        unit_header
        .byte 4
        .asciz "importer.c"
        .byte 1
        .byte 6
        .long .Lfirst_part
        .byte 0
9:
