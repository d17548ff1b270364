kiv_test_program(recursion clang-O0 gcc-O2-moved)
add_dependencies(test_ruk program_recursion.clang-O0 program_recursion.gcc-O2-moved)
