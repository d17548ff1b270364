kiv_test_program(places clang-O0)
kiv_test_program(overlays clang-O0)
add_dependencies(test_symtab program_places.clang-O0 program_overlays.clang-O0)
