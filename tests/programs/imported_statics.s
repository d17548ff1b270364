# Three units with code, each with a static function "helper" and a static variable "level": the first unit has its
# own, and each of the other two has its statics in a partial unit of its own that it imports.

        .text
        .globl main
        .type main, @function
main:   li 3, 0
        blr
first_helper:
        li 3, 1
        blr
.Lfirst_end:
        .globl second
        .type second, @function
second: li 3, 2
        blr
second_helper:
        li 3, 2
        blr
.Lsecond_end:
        .globl third
        .type third, @function
third:  li 3, 3
        blr
third_helper:
        li 3, 3
        blr
.Lthird_end:

        .data
first_level:  .long 1
second_level: .long 2
third_level:  .long 3

        .section .debug_abbrev
        .byte 1, 0x11, 1, 0x03, 0x08, 0x13, 0x0b, 0x11, 0x01, 0x12, 0x01, 0, 0     # unit
        .byte 2, 0x24, 0, 0x03, 0x08, 0x3e, 0x0b, 0x0b, 0x0b, 0, 0                 # base type
        .byte 3, 0x2e, 0, 0x03, 0x08, 0x3f, 0x19, 0x11, 0x01, 0x12, 0x01, 0, 0     # global function
        .byte 4, 0x2e, 0, 0x03, 0x08, 0x11, 0x01, 0x12, 0x01, 0, 0                 # static function
        .byte 5, 0x34, 0, 0x03, 0x08, 0x49, 0x13, 0x02, 0x0a, 0, 0                 # static variable
        .byte 6, 0x3c, 1, 0, 0                                                    # partial unit
        .byte 7, 0x3d, 0, 0x18, 0x10, 0, 0                                        # imported unit
        .byte 0

        .macro unit_header
0:      .long 9f - 0b - 4
        .short 4
        .long .debug_abbrev
        .byte 4
        .endm

        # The statics of one unit, with a type of their own.
        .macro statics helper, level
1:      .byte 2
        .asciz "int"
        .byte 5, 4
        .byte 4
        .asciz "helper"
        .long \helper, \helper + 8
        .byte 5
        .asciz "level"
        .long 1b - 0b
        .byte 5, 3
        .long \level
        .endm

        .section .debug_info
        unit_header
        .byte 1
        .asciz "first.c"
        .byte 1
        .long main, .Lfirst_end
        .byte 3
        .asciz "main"
        .long main, first_helper
        statics first_helper, first_level
        .byte 0
9:

        .macro importer name, start, end, part
        unit_header
        .byte 1
        .asciz "\name\().c"
        .byte 1
        .long \start, \end
        .byte 3
        .asciz "\name"
        .long \start, \start + 8
        .byte 7
        .long \part
        .byte 0
9:
        .endm

        .macro part label, helper, level
        unit_header
\label: .byte 6
        statics \helper, \level
        .byte 0
9:
        .endm

        importer second, second, .Lsecond_end, .Lsecond_part
        importer third, third, .Lthird_end, .Lthird_part
        part .Lsecond_part, second_helper, second_level
        part .Lthird_part, third_helper, third_level
