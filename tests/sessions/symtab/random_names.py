"""Random C++ programs, of a few fixed seeds, against the naming of their functions: "maintenance check-symtabs" says
nothing, each name that "info functions" lists finds its function as listed in a session that has read nothing, where
the symbol table puts it, and the demangled names read as llvm-cxxfilt reads them. Programs of the kinds whose names
the demangler reads whole (noexcept function types, conversion templates, tags and operator<=> among them) are
further held to every check of tests/support/name_campaign.py: break finds each function as listed, as llvm-cxxfilt
spells it and as the source does, alone and among other lookups, and "info symbol" and "x/i" name it alike. That
script runs many more, of every kind; these leave out the lambdas, and do not compare with the reference the names
that only the DIEs give."""
# needs: volatile_methods (clang-O0)
import pathlib
import tempfile
import unittest

import name_campaign
from name_programs import program, spellings
from session import BUILD, KIV, SessionTest

NAMED = ["feature_template_arguments", "feature_value_arguments", "feature_template_templates", "feature_packs",
         "feature_abi_tags", "feature_operators", "feature_constructors", "feature_enable_if", "feature_long_names",
         "feature_static_members"]
WHOLE = ["feature_template_arguments", "feature_value_arguments", "feature_template_templates", "feature_packs",
         "feature_local_classes", "feature_operators", "feature_constructors", "feature_enable_if",
         "feature_long_names", "feature_static_members", "feature_noexcept_parameters",
         "feature_conversion_templates", "feature_local_arguments", "feature_local_arguments_inside",
         "feature_abi_tags", "feature_comparisons"]


class RandomNamesTest(SessionTest):
    def setUp(self):
        name_campaign.RUNTIME_OBJECTS[:] = (BUILD / "tests" / "programs" / "objects" / "runtime").glob("*.o")

    def run_seeds(self, seeds, features, **options):
        listed = 0
        for seed in seeds:
            with self.subTest(seed=seed), tempfile.TemporaryDirectory() as folder:
                path, errors = name_campaign.build(program(seed, 3, features), pathlib.Path(folder))
                self.assertIsNotNone(path, errors)
                faults, count = name_campaign.check_program(
                    KIV, path, tree_names=False, seed=seed, extra_spellings=spellings(seed, 3, features), **options)
                self.assertEqual([], faults)
                listed += count
        return listed

    def test_listed_names(self):
        self.assertGreater(self.run_seeds(range(8), NAMED, checks=("names",)), 150)

    def test_every_spelling(self):
        self.assertGreater(self.run_seeds(range(100, 106), WHOLE), 100)


if __name__ == "__main__":
    unittest.main()
