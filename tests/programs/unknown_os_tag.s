# A program whose ABI tag note names an operating system that no one has numbered.
    .text
    .globl main
    .type main, @function
main:
    li 3, 0
    blr
    .size main, . - main

    .section .note.ABI-tag, "a", @note
    .long 4, 16, 1
    .asciz "GNU"
    .long 77, 2, 6, 0
