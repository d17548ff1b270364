# Two units that describe one variable alike: the second describes nothing else, not even its type, so its only
# partial symbol is the first one's, which the global list holds once.

        .text
        .globl main
        .type main, @function
main:
        li 3, 0
        blr
.Lmain_end:
        .size main, . - main

        .data
        .globl counter
        .type counter, @object
counter:
        .long 0
        .size counter, 4

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0x11, 0x01, 0x12, 0x01, 0, 0   # unit with code
        .byte 2, 0x2e, 0, 0x03, 0x08, 0x3f, 0x0c, 0x11, 0x01, 0x12, 0x01, 0, 0   # function
        .byte 3, 0x24, 0, 0x03, 0x08, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0               # base type
        .byte 4, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x3f, 0x0c, 0x02, 0x18, 0, 0   # variable
        .byte 5, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0, 0                           # unit without code
        .byte 6, 0x34, 0, 0x03, 0x08, 0x49, 0x10, 0x3f, 0x0c, 0x02, 0x18, 0, 0   # variable of another unit's type
        .byte 0

        .section .debug_info
.Linfo1:
        .long .Linfo1_end - .Linfo1_start
.Linfo1_start:
        .short 4
        .long .debug_abbrev
        .byte 4
        .byte 1
        .asciz "first.c"
        .byte 0x0c                                      # C99
        .long main, .Lmain_end
.Lint1:
        .byte 3
        .asciz "int"
        .byte 5, 4                                      # signed, four bytes
        .byte 4
        .asciz "counter"
        .long .Lint1 - .Linfo1
        .byte 1
        .byte 5, 0x03                                   # DW_OP_addr
        .long counter
        .byte 2
        .asciz "main"
        .byte 1
        .long main, .Lmain_end
        .byte 0
.Linfo1_end:
.Linfo2:
        .long .Linfo2_end - .Linfo2_start
.Linfo2_start:
        .short 4
        .long .debug_abbrev
        .byte 4
        .byte 5
        .asciz "second.c"
        .byte 0x0c
        .byte 6
        .asciz "counter"
        .long .Lint1
        .byte 1
        .byte 5, 0x03
        .long counter
        .byte 0
.Linfo2_end:
