# An ELF file that describes one function, as a compiler that generates code at run time would make it; the
# program copies the function's code to where the file says that it lies, and announces the file.

        .set    code_address, 0x30000800

        .section .rodata
        .balign 4
        .globl  jit_image, jit_image_end, jit_image_code, jit_image_code_end
jit_image:
        .byte   0x7f, 'E', 'L', 'F', 1, 2, 1, 0
        .space  8
        .2byte  2                       # an executable
        .2byte  20                      # for PowerPC
        .4byte  1
        .4byte  code_address            # entry
        .4byte  .Lsegments - jit_image
        .4byte  .Lsections - jit_image
        .4byte  0
        .2byte  52, 32, 1, 40, 5, 4     # the sizes and numbers of headers; the names are section 4

.Lsegments:
        .4byte  1, jit_image_code - jit_image, code_address, code_address
        .4byte  jit_image_code_end - jit_image_code, jit_image_code_end - jit_image_code, 5, 4

        .macro  section name, type, flags, address, start, end, link=0, info=0, align=1, entry_size=0
        .4byte  \name - .Lnames, \type, \flags, \address, \start - jit_image, \end - \start
        .4byte  \link, \info, \align, \entry_size
        .endm
.Lsections:
        .space  40
        section .Ltext_name, 1, 6, code_address, jit_image_code, jit_image_code_end, align=4
        section .Lsymtab_name, 2, 0, 0, .Lsymbols, .Lsymbols_end, 3, 1, 4, 16
        section .Lstrtab_name, 3, 0, 0, .Lstrings, .Lstrings_end
        section .Lshstrtab_name, 3, 0, 0, .Lnames, .Lnames_end

.Lsymbols:
        .space  16
        .4byte  .Lsquare_name - .Lstrings, code_address, jit_image_code_end - jit_image_code
        .byte   0x12, 0                 # a global function
        .2byte  1
.Lsymbols_end:

.Lstrings:
        .byte   0
.Lsquare_name:
        .asciz  "jit_square"
.Lstrings_end:

.Lnames:
        .byte   0
.Ltext_name:
        .asciz  ".text"
.Lsymtab_name:
        .asciz  ".symtab"
.Lstrtab_name:
        .asciz  ".strtab"
.Lshstrtab_name:
        .asciz  ".shstrtab"
.Lnames_end:

        .balign 4
jit_image_code:
        mullw   3, 3, 3
        blr
jit_image_code_end:
jit_image_end:

# The page in which the generated code runs. The code lies beyond this section, so that no section of the program
# claims its addresses.
        .section .jit_area,"awx",@nobits
        .balign 4096
        .globl  jit_area
jit_area:
        .space  16
