"""Every mangled name of every test program, in its symbol table or its debug information, is demangled as
llvm-cxxfilt demangles it, but for the spellings that each has of its own; the comparison itself is
tests/support/demangling_comparison.py, which takes any program."""
# needs: lambda_managers (clang-O0)
# needs: tagged_names (clang-O0)
import unittest

from demangling_comparison import compare, mangled_names
from session import BUILD, KIV, SessionTest


class DemangledNamesTest(SessionTest):
    def test_every_program(self):
        programs = sorted(path for path in (BUILD / "tests" / "programs").iterdir()
                          if path.is_file() and not path.name.endswith(".expected"))
        self.assertIn("lambda_managers.clang-O0", [path.name for path in programs])
        names = mangled_names(programs)
        differences, counts = compare(KIV, names)
        self.assertEqual([], differences)
        # The names that only the reference reads are those of forms that the grammar does not have, as tags of
        # the ABI.
        self.assertIn("_ZN1L6taggedB5cxx11Ei", names)
        self.assertGreater(counts["alike"], 200)
        self.assertEqual(0, counts["only ours"])


if __name__ == "__main__":
    unittest.main()
