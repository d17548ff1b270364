"""Names of the large program of the benchmark that hold forms which later editions of the C++ ABI added, or which
come with them, itanium_forms.txt: tags, inheriting constructors, conversion operator templates, dependent names
whose scope ends in E, methods qualified &&, packs and decltype. Each is demangled as llvm-cxxfilt demangles it, but
for the spellings that each has of its own."""
import unittest
from pathlib import Path

from demangling_comparison import compare, mangled_names
from session import KIV, SessionTest

NAMES = Path(__file__).with_name("itanium_forms.txt")


class ItaniumFormsTest(SessionTest):
    def test_each_form(self):
        names = mangled_names([NAMES])
        self.assertGreater(len(names), 25)
        differences, counts = compare(KIV, names)
        self.assertEqual([], differences)
        self.assertEqual(len(names), counts["alike"])


if __name__ == "__main__":
    unittest.main()
