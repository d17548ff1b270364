kiv_test_program(dwarf_locations clang-O0)
add_dependencies(test_dwarf program_dwarf_locations.clang-O0)
kiv_test_program(deferred_layouts clang-O0)
add_dependencies(test_dwarf program_deferred_layouts.clang-O0)
