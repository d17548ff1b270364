"""Every partial symbol of every test program has its full symbol: once each unit is read, "maintenance check-symtabs"
finds nothing to say, unless the program's own debug information is damaged, or is of a version that is refused."""
# needs: damaged_unit (clang-O0)
# needs: deferred_layouts (clang-O0)
# needs: recursion (clang-O0-dwarf5)
# needs: lines_first (clang-O2)
# needs: linked_names (clang-O0)
# needs: d_values (gcc-O0)
# needs: go_values (gcc-O0)
# needs: hostile_names (clang-O0)
# needs: passing (gcc-O2)
import unittest

from session import BUILD, SessionTest

# What the check says of the programs whose debug information is at fault, and why.
AT_FAULT = {
    # The unit's header names abbreviations beyond the end of their section.
    "damaged_unit.clang-O0": r"Dwarf Error: bad offset \(0x1000\) in compilation unit header \(offset 0x0 \+ 6\) "
                             r"\[in module .*\]\n",
    # A member's type is a reference into the middle of the DIE of "int".
    "deferred_layouts.clang-O0": r"Dwarf Error: Cannot find DIE at 0x376 referenced from DIE at 0x3a0 "
                                 r"\[in module .*\]\n",
    # DWARF 5, which is not read.
    "recursion.clang-O0-dwarf5": r"Dwarf Error: wrong version in compilation unit header \(is 5, should be 2, 3, or 4\) "
                                 r"\[in module .*\]\n",
    "recursion.gcc-O0-dwarf5": r"Dwarf Error: wrong version in compilation unit header \(is 5, should be 2, 3, or 4\) "
                               r"\[in module .*\]\n",
    # Its ABI tag note names an operating system by a number that none has.
    "unknown_os_tag.clang-O0": r"\n?warning: generic_elf_osabi_sniff_abi_tag_sections: unknown OS number 77\n",
}


class CheckEveryProgramTest(SessionTest):
    def test_every_program(self):
        programs = sorted(path for path in (BUILD / "tests" / "programs").iterdir()
                          if path.is_file() and not path.name.endswith(".expected"))
        self.assertIn("lines_first.clang-O2", [path.name for path in programs])
        for path in programs:
            with self.subTest(program=path.name):
                status, output = self.kiv("-nx", "-batch", "-ex", "maintenance check-symtabs", str(path))
                self.assertEqual(0, status, output)
                self.assertRegex(output, "^" + AT_FAULT.get(path.name, "") + "$")


if __name__ == "__main__":
    unittest.main()
