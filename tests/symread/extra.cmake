kiv_test_program(indirect clang-O0)
add_dependencies(test_symread program_indirect.clang-O0)
