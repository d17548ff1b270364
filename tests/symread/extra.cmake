kiv_test_program(indirect clang-O0)
kiv_test_program(jit clang-O0)
add_dependencies(test_symread program_indirect.clang-O0 program_jit.clang-O0)
