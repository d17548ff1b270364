# One unit whose line program gives its operands in one, two and more bytes, among the opcodes that take none or
# that a table of operand counts describes. The last sequence ends inside an operand.

        .text
        .globl main
        .type main, @function
main:
        .rept 31
        li 3, 0
        .endr
        blr
.Lmain_end:
        .size main, . - main

        .globl second
        .type second, @function
second:
        li 3, 1
        blr
.Lsecond_end:
        .size second, . - second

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
        .asciz "line_operands.c"
        .long .Lline
        .long main, .Lsecond_end
        .byte 2
        .asciz "main"
        .byte 1
        .long main, .Lmain_end
        .byte 2
        .asciz "second"
        .byte 1
        .long second, .Lsecond_end
        .byte 0
.Linfo_end:

        .section .debug_line
.Lline:
        .long .Lline_end - .Lline_start
.Lline_start:
        .short 4
        .long .Lline_program - .Lline_header
.Lline_header:
        .byte 4, 1, 1, -5, 14, 13                       # one operation to an instruction
        .byte 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1        # operand counts
        .byte 0                                         # no directories
        .asciz "line_operands.c"
        .byte 0, 0, 0
        .byte 0
.Lline_program:
        .byte 0, 5, 2                                   # DW_LNE_set_address
        .long main
        .byte 1                                         # line 1 at main
        .byte 3, 0xac, 0x02                             # DW_LNS_advance_line 300, in two bytes
        .byte 2, 1                                      # DW_LNS_advance_pc 1
        .byte 1                                         # line 301 at main+4
        .byte 3, 0xb8, 0x7e                             # DW_LNS_advance_line -200, in two bytes
        .byte 2, 0x81, 0x80, 0x00                       # DW_LNS_advance_pc 1, in three bytes
        .byte 1                                         # line 101 at main+8
        .byte 5, 0x80, 0x01                             # DW_LNS_set_column 128, in two bytes
        .byte 3, 0x85, 0x80, 0x00                       # DW_LNS_advance_line 5, in three bytes
        .byte 0x20                                      # special, one instruction on: line 106 at main+12
        .byte 12, 0x85, 0x01                            # DW_LNS_set_isa, its operand in two bytes
        .byte 10, 11                                    # prologue end, epilogue begin
        .byte 6, 0x21                                   # not a statement: no row for line 107 at main+16
        .byte 6, 0x21                                   # line 108 at main+20
        .byte 8, 3, 2, 1                                # DW_LNS_const_add_pc, 17 instructions: line 110 at main+88
        .byte 3, 0x7f                                   # DW_LNS_advance_line -1
        .byte 2, 0x81, 0x00                             # DW_LNS_advance_pc 1, in two bytes
        .byte 1                                         # line 109 at main+92
        .byte 9                                         # DW_LNS_fixed_advance_pc 8
        .short 8
        .byte 7, 3, 3, 1                                # basic block: line 112 at main+100
        .byte 2, 7                                      # to the end of main
        .byte 0, 1, 1                                   # DW_LNE_end_sequence
        .byte 0, 5, 2
        .long second
        .byte 3, 0xc7, 0x01                             # DW_LNS_advance_line 199, in two bytes
        .byte 1                                         # line 200 at second
        .byte 2, 0x81                                   # DW_LNS_advance_pc, cut off by the end of the program
.Lline_end:
