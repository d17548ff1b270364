kiv_test_program(counting clang-O0)
add_dependencies(test_trace program_counting.clang-O0)
