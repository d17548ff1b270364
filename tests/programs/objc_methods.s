# Functions named as an Objective-C compiler names methods, and a plain function of a selector's name.
    .text
    .globl main, _i_Foo__bar_baz_, _c_Foo__new, _i_Foo_Cat_purr, _i_Bar__count, _c_Bar__new, count

    .type _i_Foo__bar_baz_, @function
_i_Foo__bar_baz_:
    li 3, 1
    blr
    .size _i_Foo__bar_baz_, . - _i_Foo__bar_baz_

    .type _c_Foo__new, @function
_c_Foo__new:
    li 3, 2
    blr
    .size _c_Foo__new, . - _c_Foo__new

    .type _i_Foo_Cat_purr, @function
_i_Foo_Cat_purr:
    li 3, 3
    blr
    .size _i_Foo_Cat_purr, . - _i_Foo_Cat_purr

    .type _i_Bar__count, @function
_i_Bar__count:
    li 3, 4
    blr
    .size _i_Bar__count, . - _i_Bar__count

    .type _c_Bar__new, @function
_c_Bar__new:
    li 3, 5
    blr
    .size _c_Bar__new, . - _c_Bar__new

    .type count, @function
count:
    li 3, 6
    blr
    .size count, . - count

    .type main, @function
main:
    li 3, 0
    blr
    .size main, . - main
