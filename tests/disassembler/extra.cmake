kiv_test_program(recursion clang-O0 clang-O2 gcc-O0 gcc-O2 gcc-Os)
kiv_test_program(workout clang-O0 clang-O2 clang-Os gcc-O0 gcc-O2 gcc-Os)
add_dependencies(test_disassembler test_programs)
