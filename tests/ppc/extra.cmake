kiv_test_program(prologues clang-O0 clang-O2 gcc-O0 gcc-O2 clang-O0-nodebug clang-O2-nodebug gcc-O0-nodebug
                 gcc-O2-nodebug gcc-Os-nodebug)
add_dependencies(test_ppc test_programs)
