# A line table in which the compiler has marked code of main as belonging to no line.

        .text
        .globl main
        .type main, @function
main:
        .file 1 "line_zero.c"
        .loc 1 10
        li 3, 1
        .loc 1 0
        li 4, 2
        .loc 1 11
        li 3, 0
        .loc 1 12
        blr
.Lmain_end:
        .size main, . - main

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x10, 0x17, 0x11, 0x01, 0x12, 0x01, 0, 0   # unit
        .byte 2, 0x2e, 0, 0x03, 0x08, 0x3f, 0x0c, 0x11, 0x01, 0x12, 0x01, 0, 0   # function
        .byte 0

        .section .debug_info
        .long .Linfo_end - .Linfo_start
.Linfo_start:
        .short 4
        .long .debug_abbrev
        .byte 4
        .byte 1
        .asciz "line_zero.c"
        .long .debug_line
        .long main, .Lmain_end
        .byte 2
        .asciz "main"
        .byte 1
        .long main, .Lmain_end
        .byte 0
.Linfo_end:
