# Objects whose types are too long for a length, as a compiler could describe them; only their first bytes exist.
#     struct holder { int head; int big[0x100000000]; };      its size given as 0x400000004
#     struct holder holder, make_holder(void);
#     int wide[0x100000000];
#     int cube[1 << 40][1 << 40][1 << 40], hypercube[1 << 40][1 << 40][1 << 40][1 << 40];
#     int uncounted[];                                          its count given as 2^64, past what 64 bits hold
#     int main(void) { make_holder(); return 0; }

        .text
        .globl main, make_holder
        .type main, @function
main:
        .cfi_startproc
        stwu 1, -16(1)
        .cfi_def_cfa_offset 16
        mflr 0
        stw 0, 20(1)
        .cfi_offset lr, 4
        lis 3, holder@ha
        addi 3, 3, holder@l
        bl make_holder
        lwz 0, 20(1)
        mtlr 0
        addi 1, 1, 16
        li 3, 0
        blr
        .cfi_endproc
.Lmain_end:
        .size main, . - main

        .type make_holder, @function
make_holder:
        .cfi_startproc
        blr
        .cfi_endproc
.Lmake_holder_end:
        .size make_holder, . - make_holder

        .data
        .balign 4096
wide:   .long 7, 8, 9, 10
holder: .long 3, 4, 5, 6

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0x11, 0x01, 0x12, 0x01, 0, 0       # unit
        .byte 2, 0x24, 0, 0x03, 0x08, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0                   # base type
        .byte 3, 0x13, 1, 0x03, 0x08, 0x0b, 0x07, 0, 0                               # structure, 8-byte size
        .byte 4, 0x0d, 0, 0x03, 0x08, 0x49, 0x13, 0x38, 0x0b, 0, 0                   # member
        .byte 5, 0x01, 1, 0x49, 0x13, 0, 0                                           # array
        .byte 6, 0x21, 0, 0x49, 0x13, 0x2f, 0x0f, 0, 0                               # subrange by its upper bound
        .byte 7, 0x21, 0, 0x49, 0x13, 0x37, 0x0f, 0, 0                               # subrange by its count
        .byte 8, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x02, 0x18, 0, 0                   # variable
        .byte 9, 0x2e, 0, 0x03, 0x08, 0x3f, 0x19, 0x11, 0x01, 0x12, 0x01, 0x49, 0x13, 0, 0 # function
        .byte 0

        .macro named abbreviation, name, type
        .byte \abbreviation
        .asciz "\name"
        .long \type - .Lunit
        .endm

        .macro variable name, type, address
        named 8, \name, \type
        .byte 5, 0x03
        .long \address
        .endm

        .macro bound upper
        .byte 6
        .long .Lint - .Lunit
        .uleb128 \upper
        .endm

        .section .debug_info
.Lunit: .long .Lunit_end - .Lunit - 4
        .short 4
        .long .debug_abbrev
        .byte 4, 1
        .asciz "oversized_objects.c"
        .byte 12
        .long main, .Lmake_holder_end

.Lint:  .byte 2
        .asciz "int"
        .byte 5, 4

.Lholder:
        .byte 3
        .asciz "holder"
        .quad 0x400000004
        named 4, head, .Lint
        .byte 0
        named 4, big, .Lwide
        .byte 4
        .byte 0

.Lwide: .byte 5
        .long .Lint - .Lunit
        bound 0xffffffff
        .byte 0

.Lcube: .byte 5
        .long .Lint - .Lunit
        bound 0xffffffffff
        bound 0xffffffffff
        bound 0xffffffffff
        .byte 0

.Lhypercube:
        .byte 5
        .long .Lint - .Lunit
        bound 0xffffffffff
        bound 0xffffffffff
        bound 0xffffffffff
        bound 0xffffffffff
        .byte 0

.Luncounted:
        .byte 5
        .long .Lint - .Lunit
        .byte 7
        .long .Lint - .Lunit
        .byte 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02
        .byte 0

        variable holder, .Lholder, holder
        variable wide, .Lwide, wide
        variable cube, .Lcube, wide
        variable hypercube, .Lhypercube, wide
        variable uncounted, .Luncounted, wide

        .byte 9
        .asciz "main"
        .long main, .Lmain_end, .Lint - .Lunit
        .byte 9
        .asciz "make_holder"
        .long make_holder, .Lmake_holder_end, .Lholder - .Lunit
        .byte 0
.Lunit_end:
