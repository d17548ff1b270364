# The places that the probes mark, and the notes that describe them: provider, name, address, semaphore and the
# arguments' text.

        .text
        .globl  ready_point
        .type   ready_point,@function
ready_point:
.Lready:
        nop
        blr
        .size   ready_point, .-ready_point

        .globl  done_point
        .type   done_point,@function
done_point:
.Ldone_first:
        nop
.Ldone_second:
        nop
        blr
        .size   done_point, .-done_point

        .globl  unwind_point
        .type   unwind_point,@function
unwind_point:
.Lunwind:
        blr
        .size   unwind_point, .-unwind_point

# The notes hold the address that this section had when they were written, so that a reader can tell whether the
# linker moved them.
        .section .stapsdt.base,"a",@progbits
.Lbase:
        .space  1

        .section .note.stapsdt,"",@note
# A descriptor `cut` bytes short loses the terminator of its arguments.
        .macro  probe_note provider, name, place, semaphore, arguments, cut=0
        .balign 4
        .4byte  2f-1f
        .4byte  4f-3f-\cut
        .4byte  3
1:      .asciz  "stapsdt"
2:      .balign 4
3:      .4byte  \place
        .4byte  .Lbase
        .4byte  \semaphore
        .asciz  "\provider"
        .asciz  "\name"
        .asciz  "\arguments"
4:      .balign 4
        .endm

        probe_note kiv, ready, .Lready, kiv_ready_semaphore, ":"
        probe_note kiv, done, .Ldone_second, 0, ""
        probe_note kiv, done, .Ldone_first, 0, ""
        probe_note libtovak, unwind, .Lunwind, 0, "-4@3 -4@4"
        probe_note kiv, broken, .Lready, 0, "-4@1", 1
