"""Random C++ programs, of a few fixed seeds, against the naming of their functions: "maintenance check-symtabs" says
nothing, each name that "info functions" lists finds its function as listed in a session that has read nothing, where
the symbol table puts it, and the demangled names read as llvm-cxxfilt reads them. tests/support/name_campaign.py
runs many more, of every feature; these leave out the lambdas and the classes local to functions, and do not compare
with the reference the names that only the DIEs give."""
# needs: volatile_methods (clang-O0)
import pathlib
import tempfile
import unittest

import name_campaign
from name_programs import Program, program
from session import BUILD, KIV, SessionTest

FEATURES = [feature for feature in Program.FEATURES if feature not in ("feature_lambdas", "feature_local_classes")]


class RandomNamesTest(SessionTest):
    def test_fixed_seeds(self):
        name_campaign.RUNTIME_OBJECTS[:] = (BUILD / "tests" / "programs" / "objects" / "runtime").glob("*.o")
        listed = 0
        for seed in range(8):
            with self.subTest(seed=seed), tempfile.TemporaryDirectory() as folder:
                path, errors = name_campaign.build(program(seed, 3, FEATURES), pathlib.Path(folder))
                self.assertIsNotNone(path, errors)
                faults, count = name_campaign.check_program(KIV, path, tree_names=False)
                self.assertEqual([], faults)
                listed += count
        self.assertGreater(listed, 150)


if __name__ == "__main__":
    unittest.main()
