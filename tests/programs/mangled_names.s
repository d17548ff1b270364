# Functions named as the compilers of Go and D name theirs.
    .text
    .globl main, go.mypkg.Get.pN9_mypkg.Box, _D4test3fooFiZv, go.main.Foo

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

    .type main, @function
main:
    li 3, 0
    blr
    .size main, . - main
