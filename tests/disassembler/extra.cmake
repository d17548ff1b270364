kiv_test_program(recursion clang-O0 clang-O2 gcc-O0 gcc-O2 gcc-Os)
add_dependencies(test_disassembler program_recursion.clang-O0 program_recursion.clang-O2 program_recursion.gcc-O0
                 program_recursion.gcc-O2 program_recursion.gcc-Os)
