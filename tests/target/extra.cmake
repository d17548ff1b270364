kiv_test_program(recursion clang-O0)
kiv_test_program(linker_auxv clang-O0)
add_dependencies(test_target test_programs)
