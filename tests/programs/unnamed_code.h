/* A writable code area that no symbol names, for programs that write a routine of their own into it and call it,
   and the words they write there. RESUME_PC is the interrupted pc that a handler of this run-time finds in the
   context that its trampoline keeps: at its back chain + 16, word 3. */
__asm__(".pushsection .unnamed_code,\"awx\",@nobits\n"
        ".balign 4\n"
        ".Lcode: .space 16\n"
        ".popsection\n"
        ".pushsection .data\n"
        ".balign 4\n"
        ".globl code\n"
        "code: .long .Lcode\n"
        ".popsection\n");
extern unsigned* code;

#define RESUME_PC (((unsigned*)*(unsigned**)__builtin_frame_address(0))[4 + 3])

enum { stw_r3_0_r4 = 0x90640000, blr = 0x4e800020 };
