# An atomic increment, and a call to step over out of line.
    .text
    .globl main, reserve, reserved, call_site, increment

    .type increment, @function
increment:
    lis 3, counter@ha
    addi 3, 3, counter@l
reserve:
    lwarx 9, 0, 3
    addi 9, 9, 1
    stwcx. 9, 0, 3
reserved:
    bne- reserve
    blr
    .size increment, . - increment

    .type main, @function
main:
    stwu 1, -16(1)
    mflr 0
    stw 0, 20(1)
    li 3, 0
call_site:
    bl increment
    lwz 0, 20(1)
    mtlr 0
    addi 1, 1, 16
    li 3, 0
    blr
    .size main, . - main

    .data
    .globl counter
counter:
    .long 0
