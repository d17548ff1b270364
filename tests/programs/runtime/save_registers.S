/* The out-of-line prologues and epilogues of code optimised for size. r11 points just past the save area. */

#define NONVOLATILE 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31

        .macro entry name, n, suffix, instruction, size
        .globl \name\()_\n\suffix
\name\()_\n\suffix:
        \instruction \n, \size * (\n - 32)(11)
        .endm

/* One entry point for each first register; each falls through to the next. */
        .macro entries name, suffix, instruction, size
        .irp first, NONVOLATILE
        entry \name, \first, \suffix, \instruction, \size
        .endr
        .endm

/* The "_x" forms also pop the frame and return to the function's caller. */
        .macro leave
        lwz 0, 4(11)
        mtlr 0
        mr 1, 11
        blr
        .endm

        .text
        entries _savegpr, , stw, 4
        blr
        entries _savefpr, , stfd, 8
        blr
        entries _restgpr, , lwz, 4
        blr
        entries _restfpr, , lfd, 8
        blr
        entries _restgpr, _x, lwz, 4
        leave
        entries _restfpr, _x, lfd, 8
        leave
