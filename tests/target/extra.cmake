kiv_test_program(agent_symbols clang-O0)
kiv_test_program(counting clang-O0)
add_dependencies(test_target program_agent_symbols.clang-O0 program_counting.clang-O0)
