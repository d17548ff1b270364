/* Non-local jumps. A jmp_buf holds r1, lr, cr, r14 to r31 and, from offset 88, f14 to f31. */

#define NONVOLATILE 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31

        .text
        .globl __save_point, __resume_point
        .weak setjmp, longjmp

        .type setjmp, @function
setjmp: b __save_point
        .size setjmp, . - setjmp

        .type longjmp, @function
longjmp:
        b __resume_point
        .size longjmp, . - longjmp

        .type __save_point, @function
__save_point:
        stw 1, 0(3)
        mflr 0
        stw 0, 4(3)
        mfcr 0
        stw 0, 8(3)
        stmw 14, 12(3)
        .irp n, NONVOLATILE
        stfd \n, 88 + 8 * (\n - 14)(3)
        .endr
        li 3, 0
        blr
        .size __save_point, . - __save_point

        .type __resume_point, @function
__resume_point:
        lwz 1, 0(3)
        lwz 0, 4(3)
        mtlr 0
        lwz 0, 8(3)
        mtcr 0
        lmw 14, 12(3)
        .irp n, NONVOLATILE
        lfd \n, 88 + 8 * (\n - 14)(3)
        .endr
        mr. 3, 4
        bnelr
        li 3, 1
        blr
        .size __resume_point, . - __resume_point
