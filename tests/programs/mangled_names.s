# Functions named as the compilers of Go, D, C++ and Objective-C name theirs.
    .text
    .globl main, go.mypkg.Get.pN9_mypkg.Box, _D4test3fooFiZv, go.main.Foo, _ZN4ship5steerEi, _i_Ship__steer_

    .type go.mypkg.Get.pN9_mypkg.Box, @function
go.mypkg.Get.pN9_mypkg.Box:
    li 3, 1
    blr
    .size go.mypkg.Get.pN9_mypkg.Box, . - go.mypkg.Get.pN9_mypkg.Box

    .type go.main.Foo, @function
go.main.Foo:
    li 3, 2
    blr
    .size go.main.Foo, . - go.main.Foo

    .type _D4test3fooFiZv, @function
_D4test3fooFiZv:
    li 3, 3
    blr
    .size _D4test3fooFiZv, . - _D4test3fooFiZv

    .type _ZN4ship5steerEi, @function
_ZN4ship5steerEi:
    li 3, 4
    blr
    .size _ZN4ship5steerEi, . - _ZN4ship5steerEi

    .type _i_Ship__steer_, @function
_i_Ship__steer_:
    li 3, 5
    blr
    .size _i_Ship__steer_, . - _i_Ship__steer_

    .type main, @function
main:
    li 3, 0
    blr
    .size main, . - main
