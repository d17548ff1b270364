# Functions that do not simply follow one another: one nested in another, and one that lies in the middle of another
# without being nested in it. Only the blocks of the whole unit tell which of them holds an address. The debug
# information names the second function otherwise than its linker symbol does, so that it is seen which one answers.

        .text
        .globl main
        .type main, @function
main:
        .file 1 "nested_functions.c"
        .loc 1 10
        li 3, 1
.Lnested:
        .loc 1 11
        li 4, 2
.Lnested_end:
        .loc 1 12
        li 3, 0
        .loc 1 13
        blr
.Lmain_end:
        .size main, . - main

        .globl second
        .type second, @function
second:
        .loc 1 20
        li 3, 1
.Loverlap:
        .loc 1 21
        li 4, 2
.Loverlap_end:
        .loc 1 22
        blr
.Lsecond_end:
        .size second, . - second

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0x10, 0x17, 0x11, 0x01, 0x12, 0x01, 0, 0  # unit
        .byte 2, 0x2e, 1, 0x03, 0x08, 0x3f, 0x0c, 0x11, 0x01, 0x12, 0x01, 0, 0               # function
        .byte 3, 0x2e, 0, 0x03, 0x08, 0x11, 0x01, 0x12, 0x01, 0, 0                           # leaf function
        .byte 0

        .section .debug_info
        .long .Lfirst_end - .Lfirst_start
.Lfirst_start:
        .short 4
        .long .debug_abbrev
        .byte 4
        .byte 1
        .asciz "nested_functions.c"
        .byte 0x0c
        .long .debug_line
        .long main, .Lmain_end
        .byte 2
        .asciz "main"
        .byte 1
        .long main, .Lmain_end
        .byte 3
        .asciz "nested"
        .long .Lnested, .Lnested_end
        .byte 0
        .byte 0
.Lfirst_end:

        .long .Lsecond_unit_end - .Lsecond_unit_start
.Lsecond_unit_start:
        .short 4
        .long .debug_abbrev
        .byte 4
        .byte 1
        .asciz "overlapping.c"
        .byte 0x0c
        .long .debug_line
        .long second, .Lsecond_end
        .byte 3
        .asciz "described"
        .long second, .Lsecond_end
        .byte 3
        .asciz "overlapping"
        .long .Loverlap, .Loverlap_end
        .byte 0
.Lsecond_unit_end:
