"""Every mangled name of every test program, in its symbol table or its debug information, is demangled as
llvm-cxxfilt demangles it, but for the spellings that each has of its own; the comparison itself is
tests/support/demangling_comparison.py, which takes any program."""
# needs: lambda_managers (clang-O0)
# needs: tagged_names (clang-O0)
# needs: generic_lambda_spellings (clang-O0)
import unittest

from demangling_comparison import compare, mangled_names
from session import BUILD, KIV, SessionTest


# Where the reference reads a name otherwise, and why: ours, as the ABI has it.
READ_OTHERWISE = {
    # A substitution that stands for "T_" means the parameter of the template where it is used, call's, not that of
    # twice, where it was first written; the reference gives twice's argument.
    "_Z4callIZ5twiceB5cxx11IiEiT_EUliE_EiS1_":
        "int call<int twice[abi:cxx11]<int>(int)::{lambda(int)#1}>(int twice[abi:cxx11]<int>(int)::{lambda(int)#1})",
    "_Z4callIZ5twiceB5cxx11IsEiT_EUlsE_EiS1_":
        "int call<int twice[abi:cxx11]<short>(short)::{lambda(short)#1}>"
        "(int twice[abi:cxx11]<short>(short)::{lambda(short)#1})",
    # The same in a generic lambda's signature: there "T_" is the lambda's own `auto`, not the argument of the function
    # template that holds it.
    "_ZZ6singleIiEDaT_ENKUlS0_E_clIiEEDaS0_":
        "auto auto single<int>(int)::{lambda(auto:1)#1}::operator()<int>(int) const",
    "_ZZ6besideIiEDaT_ENKUliRKS0_E_clIiEEDaiS2_":
        "auto auto beside<int>(int)::{lambda(int, auto:1 const&)#1}::operator()<int>(int, int const&) const",
}


class DemangledNamesTest(SessionTest):
    def test_every_program(self):
        programs = sorted(path for path in (BUILD / "tests" / "programs").iterdir()
                          if path.is_file() and not path.name.endswith(".expected"))
        self.assertIn("lambda_managers.clang-O0", [path.name for path in programs])
        names = mangled_names(programs)
        differences, counts = compare(KIV, names)
        self.assertEqual(set(READ_OTHERWISE), set(name for name, _, _ in differences) & set(READ_OTHERWISE))
        self.assertEqual([], [(name, ours, reference) for name, ours, reference in differences
                              if READ_OTHERWISE.get(name) != ours])
        self.assertIn("_ZN1L6taggedB5cxx11Ei", names)
        self.assertGreater(counts["alike"], 200)
        self.assertEqual(0, counts["only ours"])
        self.assertEqual(0, counts["only the reference"])


if __name__ == "__main__":
    unittest.main()
