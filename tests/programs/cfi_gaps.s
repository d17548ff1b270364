# Registers that the architecture has no names for, in call-frame information and in a variable's location. main's
# rules reach column 80, and it restores a column that has no initial rule and one that is no register at all.
# Its variable `gap` lives in register 80.

        .cfi_sections .debug_frame
        .text
        .globl main
        .type main, @function
main:
        .cfi_startproc
        stwu 1, -16(1)
        .cfi_def_cfa_offset 16
        mflr 0
        stw 0, 20(1)
        .cfi_offset lr, 4
        .cfi_undefined 80
        .cfi_restore 81
        .cfi_restore 5000
        bl inner
        lwz 0, 20(1)
        mtlr 0
        addi 1, 1, 16
        li 3, 0
        blr
        .cfi_endproc
.Lmain_end:
        .size main, . - main

        .globl inner
        .type inner, @function
inner:
        .cfi_startproc
        blr
        .cfi_endproc
        .size inner, . - inner

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x11, 0x01, 0x12, 0x01, 0, 0                         # unit
        .byte 2, 0x24, 0, 0x03, 0x08, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0                         # base type
        .byte 3, 0x2e, 1, 0x03, 0x08, 0x3f, 0x19, 0x11, 0x01, 0x12, 0x01, 0x40, 0x18, 0, 0 # function
        .byte 4, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x02, 0x18, 0, 0                         # variable
        .byte 0

        .section .debug_info
.Lunit: .long .Lunit_end - .Lunit - 4
        .short 4
        .long .debug_abbrev
        .byte 4, 1
        .asciz "cfi_gaps.s"
        .long main, .Lmain_end
.Lint:  .byte 2
        .asciz "int"
        .byte 5, 4
        .byte 3
        .asciz "main"
        .long main, .Lmain_end
        .byte 1, 0x9c                # the frame base is the CFA
        .byte 4
        .asciz "gap"
        .long .Lint - .Lunit
        .byte 2, 0x90, 80            # DW_OP_regx 80
        .byte 0
        .byte 0
.Lunit_end:
