# A variable whose location list would begin past the end of the section of location lists, beside one whose list is
# sound, and one whose location goes on after a register with an operation that is no piece.

        .text
        .globl main
        .type main, @function
main:
        li 3, 0
        blr
.Lmain_end:
        .size main, . - main

        .data
        .balign 4
sound:  .long 7
damaged: .long 8

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0x11, 0x01, 0x12, 0x01, 0, 0             # unit
        .byte 2, 0x24, 0, 0x03, 0x08, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0                         # base type
        .byte 3, 0x2e, 0, 0x03, 0x08, 0x3f, 0x19, 0x11, 0x01, 0x12, 0x01, 0, 0             # function
        .byte 4, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x3f, 0x19, 0x02, 0x17, 0, 0             # variable with a list
        .byte 5, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x3f, 0x19, 0x02, 0x18, 0, 0             # variable with an expression
        .byte 0

        .section .debug_info
        .long .Linfo_end - .Linfo_start
.Linfo_start:
        .short 4
        .long .debug_abbrev
        .byte 4
        .byte 1
        .asciz "damaged_loclist.c"
        .byte 0x0c                      # C99
        .long main, .Lmain_end
.Lint:  .byte 2
        .asciz "int"
        .byte 5, 4
        .byte 3
        .asciz "main"
        .long main, .Lmain_end
        .byte 4
        .asciz "good_loclist"
        .long .Lint - .debug_info
        .long .Lsound_list
        .byte 4
        .asciz "bad_loclist"
        .long .Lint - .debug_info
        .long 0x10000
        .byte 5
        .asciz "trailing_op"
        .long .Lint - .debug_info
        .byte 2, 0x53, 0x96             # DW_OP_reg3 DW_OP_nop
        .byte 0
.Linfo_end:

        .section .debug_loc
.Lsound_list:
        .long 0, .Lmain_end - main      # from the unit's base address
        .short 5
        .byte 0x03                      # DW_OP_addr
        .long sound
        .long 0, 0
