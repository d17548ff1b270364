# Two units whose line programs name more files than have rows in them. The first runs one operation to an
# instruction, the second two, so that a row waits for the operation index to come back to zero.

        .text
        .globl main
        .type main, @function
main:
        li 3, 0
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
        .long .Linfo1_end - .Linfo1_start
.Linfo1_start:
        .short 4
        .long .debug_abbrev
        .byte 4
        .byte 1
        .asciz "line_files.c"
        .long .Lline1
        .long main, .Lmain_end
        .byte 2
        .asciz "main"
        .byte 1
        .long main, .Lmain_end
        .byte 0
.Linfo1_end:
        .long .Linfo2_end - .Linfo2_start
.Linfo2_start:
        .short 4
        .long .debug_abbrev
        .byte 4
        .byte 1
        .asciz "second.c"
        .long .Lline2
        .long second, .Lsecond_end
        .byte 2
        .asciz "second"
        .byte 1
        .long second, .Lsecond_end
        .byte 0
.Linfo2_end:

        .section .debug_line
.Lline1:
        .long .Lline1_end - .Lline1_start
.Lline1_start:
        .short 4
        .long .Lline1_program - .Lline1_header
.Lline1_header:
        .byte 4, 1, 1, -5, 14, 13                       # one operation to an instruction
        .byte 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1        # operand counts
        .byte 0                                         # no directories
        .asciz "line_files.c"
        .byte 0, 0, 0
        .asciz "listed.h"                               # 2: named, never given a row
        .byte 0, 0, 0
        .asciz "used.h"                                 # 3: rows by special opcodes
        .byte 0, 0, 0
        .asciz "copied.h"                               # 4: a row by DW_LNS_copy
        .byte 0, 0, 0
        .asciz "ended.h"                                # 5: only the end of a sequence
        .byte 0, 0, 0
        .byte 0
.Lline1_program:
        .byte 0, 5, 2                                   # DW_LNE_set_address
        .long main
        .byte 0x13                                      # a row in line_files.c
        .byte 5, 3                                      # DW_LNS_set_column
        .byte 2, 0x81, 0x00                             # DW_LNS_advance_pc, a LEB128 of two bytes
        .byte 9, 0, 1                                   # DW_LNS_fixed_advance_pc
        .byte 10, 11                                    # prologue end, epilogue begin
        .byte 12, 0x80, 0x01                            # DW_LNS_set_isa
        .byte 0x14                                      # a row in line_files.c again
        .byte 4, 2                                      # listed.h, without a row
        .byte 5, 7, 3, 0x7f, 6, 7, 8                    # column, line, stmt, basic block, const_add_pc
        .byte 4, 3                                      # used.h
        .byte 0x14, 0x15
        .byte 4, 9                                      # no such file
        .byte 0x14
        .byte 4, 4                                      # copied.h
        .byte 1
        .byte 0, 14, 3                                  # DW_LNE_define_file: 6
        .asciz "defined.h"
        .byte 0, 0, 0
        .byte 4, 6
        .byte 0x14
        .byte 4, 5                                      # ended.h
        .byte 0, 1, 1                                   # DW_LNE_end_sequence
        .byte 0, 5, 2
        .long main
        .byte 0x13, 0x14                                # a second sequence, in line_files.c
        .byte 0, 1, 1
.Lline1_end:

.Lline2:
        .long .Lline2_end - .Lline2_start
.Lline2_start:
        .short 4
        .long .Lline2_program - .Lline2_header
.Lline2_header:
        .byte 4, 2, 1, -5, 14, 13                       # two operations to an instruction
        .byte 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1
        .byte 0
        .asciz "second.c"
        .byte 0, 0, 0
        .asciz "odd.h"                                  # 2: its row waits for the next instruction
        .byte 0, 0, 0
        .asciz "even.h"                                 # 3: gets the row
        .byte 0, 0, 0
        .byte 0
.Lline2_program:
        .byte 0, 5, 2
        .long second
        .byte 0x13                                      # a row in second.c
        .byte 4, 2
        .byte 0x20                                      # one operation on: no row
        .byte 4, 3
        .byte 0x20                                      # the next instruction: a row
        .byte 0, 1, 1
.Lline2_end:
