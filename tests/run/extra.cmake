kiv_test_program(stepping clang-O0)
kiv_test_program(called clang-O0)
add_dependencies(test_run test_programs)
