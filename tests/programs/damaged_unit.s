# A compilation unit whose header names abbreviations beyond the end of their section.

        .text
        .globl main
        .type main, @function
main:
        li 3, 0
        blr
        .size main, . - main

        .section .debug_abbrev
        .byte 1, 0x11, 0, 0x03, 0x08, 0, 0
        .byte 0

        .section .debug_info
        .long .Linfo_end - .Linfo_start
.Linfo_start:
        .short 4
        .long 0x1000
        .byte 4
        .byte 1
        .asciz "damaged_unit.c"
.Linfo_end:
