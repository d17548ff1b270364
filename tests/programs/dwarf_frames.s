# Call-frame instructions that compilers seldom use. main calls inner, and then broken.

        .text
        .globl main
        .type main, @function
main:
        .cfi_startproc
        .cfi_undefined lr
        stwu 1, -16(1)
        .cfi_def_cfa_offset 16
        li 20, 120
        li 21, 121
        li 22, 122
        bl inner
        bl broken
        trap
        .cfi_endproc
        .size main, . - main

        .type inner, @function
inner:
        .cfi_startproc
        stwu 1, -32(1)
        .cfi_escape 0x0f, 2, 0x71, 32       # the CFA is r1 + 32, by an expression
        stw 20, 8(1)
        .cfi_escape 0x10, 20, 3, 0x08, 24, 0x1c # r20 is saved at CFA - 24, by an expression
        mr 10, 21
        .cfi_register 21, 10
        .cfi_escape 0x16, 23, 1, 0x3f       # r23 is 15
        .cfi_escape 0x15, 24, 0x7e          # r24 is CFA + 8
        .cfi_escape 0x10, 25, 2, 0x31, 0x9f # r25 is saved at a place that is a value, which no place can be
        .cfi_remember_state
        .cfi_undefined 22
        li 20, 0
        li 21, 0
hidden: nop
        .cfi_restore_state
        lwz 20, 8(1)
        .cfi_restore 20
shown:  addi 1, 1, 32
        .cfi_def_cfa 1, 0
        blr
        .cfi_endproc
        .size inner, . - inner

        .type broken, @function
broken:
        .cfi_startproc
        nop
        .cfi_escape 0x17
beyond: blr
        .cfi_endproc
        .size broken, . - broken
