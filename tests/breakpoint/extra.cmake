kiv_test_program(counting clang-O0)
kiv_test_program(workout clang-O0)
kiv_test_program(counting clang-O0-moved)
add_dependencies(test_breakpoint program_counting.clang-O0 program_workout.clang-O0 program_counting.clang-O0-moved)
