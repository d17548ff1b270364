find_library(UNICORN_LIBRARY unicorn REQUIRED)
target_link_libraries(test_platform PRIVATE ${UNICORN_LIBRARY})

kiv_test_program(recursion clang-O0 clang-O0-moved gcc-O2-moved)
kiv_test_program(misbehave clang-O0)
kiv_test_program(planted_words clang-O0)
kiv_test_program(signal_handlers clang-O0)
kiv_test_program(uncatchable clang-O0)
kiv_test_program(workout clang-O0 clang-O2 clang-Os gcc-O0 gcc-O2 gcc-Os gcc-O2-moved clang-O2-moved)
add_dependencies(test_platform test_programs)

# The same source built for the host says what the PowerPC builds must print.
add_custom_command(OUTPUT workout_on_host
    COMMAND ${KIV_CLANG} -O1 -ffp-contract=off -funsigned-char -DON_HOST ${KIV_PROGRAM_SOURCES}/workout.c
            -o workout_on_host
    DEPENDS ${KIV_PROGRAM_SOURCES}/workout.c VERBATIM)
add_custom_command(OUTPUT ${KIV_PROGRAM_OUTPUT}/workout.expected
    COMMAND ./workout_on_host > ${KIV_PROGRAM_OUTPUT}/workout.expected
    DEPENDS workout_on_host)
add_custom_target(workout_expected DEPENDS ${KIV_PROGRAM_OUTPUT}/workout.expected)
add_dependencies(test_platform workout_expected)
kiv_test_program(reading clang-O0)
kiv_test_program(many_long_locals clang-O0)
