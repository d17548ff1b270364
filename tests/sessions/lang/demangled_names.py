"""Every mangled name of every test program, in its symbol table or its debug information, is demangled as
llvm-cxxfilt demangles it, but for the spellings that each has of its own; the comparison itself is
tests/support/demangling_comparison.py, which takes any program."""
# needs: lambda_managers (clang-O0)
# needs: tagged_names (clang-O0)
# needs: generic_lambda_spellings (clang-O0)
# needs: typed_names (clang-O0)
# needs: newer_manglings (clang-O0)
import unittest

from demangling_comparison import compare, demangled_by_kiv, mangled_names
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
    # And in the call operator's parameters, which are its `auto`s as well; where the function template has no
    # argument for "T0_", the reference leaves it "auto".
    "_ZZ6singleI4ConvEiT_ENKUlS1_E_clIS0_EEDaS1_":
        "auto int single<Conv>(Conv)::{lambda(auto:1)#1}::operator()<Conv>(Conv) const",
    "_ZZ6singleI4ConvEiT_ENKUlS1_E_clIiEEDaS1_":
        "auto int single<Conv>(Conv)::{lambda(auto:1)#1}::operator()<int>(int) const",
    "_ZZ9referringI4ConvEiT_ENKUlRKS1_PS0_E_clIS0_EEDaS3_S4_":
        "auto int referring<Conv>(Conv)::{lambda(auto:1 const&, Conv*)#1}::operator()<Conv>(Conv const&, Conv*) const",
    "_ZZ9referringI4ConvEiT_ENKUlRKS1_PS0_E_clIiEEDaS3_S4_":
        "auto int referring<Conv>(Conv)::{lambda(auto:1 const&, Conv*)#1}::operator()<int>(int const&, Conv*) const",
    "_ZZ4pairIlEiT_ENKUlS0_T0_E_clIclEEDaS0_S1_":
        "auto int pair<long>(long)::{lambda(auto:1, auto:2)#1}::operator()<char, long>(char, long) const",
    "_ZZ4pairIlEiT_ENKUlS0_T0_E_clIliEEDaS0_S1_":
        "auto int pair<long>(long)::{lambda(auto:1, auto:2)#1}::operator()<long, int>(long, int) const",
    # The compiler numbers the substitutions of a constructor inherited from a constructor template without the
    # base, and without the constructor's name that its arguments follow; the reference counts that name, and a base
    # in no scope that it takes for a template.
    "_ZN2ns5THeirIiECI2NS_5TBaseIiEEIcEEPT_S4_iPNS2_IiEE":
        "ns::THeir<int>::THeir<char>(char*, char*, int, ns::TBase<int>*)",
    "_ZN4HeirCI24BaseIcEEPT_S1_P4Base": "Heir::Heir(char*, char*, Base*)",
}


# Names in productions newer than the reference, which it refuses, and how they read.
READ_ONLY_HERE = {
    "_ZZ4mainENKUlTyT_QsZT_E1_clIiEEDaS_":
        "auto main::{lambda<typename $T>($T) requires sizeof...($T)#3}::operator()<int>(int) const",
    "_Z4bitsDB7_": "bits(_BitInt(7))",
    "_Z5takesDk5small": "takes(small auto)",
    "_Z10restrictedIiEvT_Q5smallIS0_E": "void restricted<int>(int) requires small<int>",
}


class DemangledNamesTest(SessionTest):
    def test_every_program(self):
        programs = sorted(path for path in (BUILD / "tests" / "programs").iterdir()
                          if path.is_file() and not path.name.endswith(".expected"))
        self.assertIn("lambda_managers.clang-O0", [path.name for path in programs])
        names = [name for name in mangled_names(programs) if name not in READ_ONLY_HERE]
        differences, counts = compare(KIV, names)
        self.assertEqual(set(READ_OTHERWISE), set(name for name, _, _ in differences) & set(READ_OTHERWISE))
        self.assertEqual([], [(name, ours, reference) for name, ours, reference in differences
                              if READ_OTHERWISE.get(name) != ours])
        self.assertIn("_ZN1L6taggedB5cxx11Ei", names)
        self.assertGreater(counts["alike"], 200)
        self.assertEqual(0, counts["only ours"])
        self.assertEqual(0, counts["only the reference"])

    def test_newer_productions(self):
        names = sorted(READ_ONLY_HERE)
        self.assertEqual([READ_ONLY_HERE[name] for name in names], demangled_by_kiv(KIV, names))


if __name__ == "__main__":
    unittest.main()
