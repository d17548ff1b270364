kiv_test_program(recursion clang-O0 gcc-O2-moved)
add_dependencies(test_ruk program_recursion.clang-O0 program_recursion.gcc-O2-moved)

# The link driver that the sessions of tests/sessions/ruk/link.py run. Its allocator throws when memory runs out, with
# the sanitizers too, so that the library's answer to exhausted memory can be seen.
add_executable(ruk_link_driver ${CMAKE_CURRENT_SOURCE_DIR}/support/link_driver.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/support/malloc_allocator.cpp)
target_include_directories(ruk_link_driver PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(ruk_link_driver PRIVATE kiv_ruk)
add_dependencies(test_ruk ruk_link_driver)
