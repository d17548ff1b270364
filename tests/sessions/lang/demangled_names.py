"""Every mangled name of every test program, and of the C++20 units of tests/programs/host_names that the build's g++
and clang compile for the host against its C++ library, in a symbol table or in debug information, is demangled where
llvm-cxxfilt demangles it, and as llvm-cxxfilt does but for the spellings that README.md lists, each of which
`demangling_comparison.SPELLINGS` writes alike. Where the two read a name otherwise, the debug information of the file
that holds it decides: the name's parameters, and its result where the two differ there, must be those of the
function's DIE. The same holds of a name that the debugger reads and llvm-cxxfilt does not."""
# needs: lambda_managers (clang-O0)
# needs: tagged_names (clang-O0)
# needs: generic_lambda_spellings (clang-O0)
# needs: typed_names (clang-O0)
# needs: newer_manglings (clang-O0)
import operator
import re
import unittest
from pathlib import Path

from demangling_comparison import (SPELLINGS, demangled_by_kiv, demangled_by_reference, mangled_names, spelt_alike,
                                   unnamed_class_members_named, unnamed_classes_numbered)
from dwarf_signatures import DebugInformation, fingerprint, signature_parts, without_template_arguments
from session import BUILD, KIV, SessionTest

SOURCES = Path(__file__).resolve().parents[2] / "programs"
README = Path(__file__).resolve().parents[3] / "README.md"
# Names of productions newer than the reference, which it refuses, where no DIE tells what they are: how they read;
# and the operators of lambdas where no DIE decides their parameters or those of the functions that they are in.
READ_HERE = {
    "_ZZ4mainENKUlTyT_E_clIiEEDaS_": "auto main::{lambda<typename $T>($T)#1}::operator()<int>(int) const",
    "_ZZ4mainENKUlTyT_QsZT_E1_clIiEEDaS_":
        "auto main::{lambda<typename $T>($T) requires sizeof...($T)#3}::operator()<int>(int) const",
    "_Z4bitsDB7_": "bits(_BitInt(7))",
    "_Z5takesDk5small": "takes(small auto)",
    "_Z10restrictedIiEvT_Q5smallIS0_E": "void restricted<int>(int) requires small<int>",
    # The constructor template takes its own argument by reference, the lambda that call_once makes.
    "_ZZNSt9once_flag18_Prepare_executionC4IZSt9call_onceIZN7workers8run_onceEvEUliE_JiEEvRS_OT_DpOT0_EUlvE_EERS6_EN"
    "KUlvE_cvPFvvEEv":
        "std::once_flag::_Prepare_execution::_Prepare_execution<void std::call_once<workers::run_once()::{lambda(int)#1}"
        ", int>(std::once_flag&, workers::run_once()::{lambda(int)#1}&&, int&&)::{lambda()#1}>(void std::call_once<"
        "workers::run_once()::{lambda(int)#1}, int>(std::once_flag&, workers::run_once()::{lambda(int)#1}&&, int&&)::"
        "{lambda()#1}&)::{lambda()#1}::operator void (*)()() const",
}


def corpus():
    """The test programs that are built, and the host's objects."""
    folder = BUILD / "tests" / "programs"
    programs = sorted(path for path in folder.iterdir() if path.is_file() and not path.name.endswith(".expected"))
    return programs + sorted((folder / "host_names").glob("*/*.o"))


class Files:
    """The debug information of the files of the corpus, read where a name is looked for in it."""

    def __init__(self, paths):
        self.paths, self.contents, self.read = paths, {}, {}

    def signatures(self, name, text):
        """What the DIEs of the files that hold `name` say of it; `text` is a demangler's reading of it."""
        parts = signature_parts(text)
        spelled = parts[1] if parts else None
        found = []
        for path in self.paths:
            if path not in self.contents:
                self.contents[path] = path.read_bytes()
            if name.encode("latin-1") not in self.contents[path]:
                continue
            if path not in self.read:
                self.read[path] = DebugInformation(path)
            found += self.read[path].signatures(name, spelled)
        return found


def spellings_match(text, spellings):
    return fingerprint(text) in {fingerprint(spelling) for spelling in spellings}


MEMBER_OF_INSTANCE = re.compile(r">::\w+(?:::\w+)*(?:\s*(?:const|volatile|[*&]+))*$")


def dependent(result):
    """Whether a result's type is one that a DIE writes otherwise: a member of a template's instance, which the DIE
    names by what it stands for, or one that the function's definition deduces."""
    return MEMBER_OF_INSTANCE.search(result) or re.search(r"\b(auto|decltype)\b", result)


def confirmed(ours, reference, signatures):
    """Whether a DIE of the name has the parameters that `ours` gives it, and its result where `reference` differs
    there: the rest of the two texts must be alike. Where llvm-cxxfilt writes `auto` for a template's parameter,
    that is its reading of the parameter, which the DIE's parameters decide."""
    mine = signature_parts(ours)
    if mine is None:
        return False
    theirs = signature_parts(unnamed_class_members_named(unnamed_classes_numbered(reference))) if reference else None
    # The reference may name the function otherwise where it reads a substitution as a type that the function's
    # declarator wraps: the function's DIE then tells its name, but for template arguments.
    named_otherwise = theirs is not None and fingerprint(mine[1]) != fingerprint(theirs[1])
    for parameters, result, function in signatures:
        if named_otherwise and without_template_arguments(mine[1]) != without_template_arguments(function):
            continue
        if len(parameters) != len(mine[2]) or not all(map(spellings_match, mine[2], parameters)):
            continue
        if mine[0] is None or spellings_match(mine[0], result):
            return True
        if not (theirs and theirs[0]):
            return dependent(mine[0])
        # A result that the DIE writes otherwise must read as the reference's, but where that is `auto`, and but for
        # the arguments of the template whose member it is, which are read as the parameters that the DIE confirms.
        if operator.eq(*spelt_alike(fingerprint(mine[0]), fingerprint(theirs[0]))[:2]) or \
                re.search(r"\bauto\b", theirs[0]):
            return True
        if MEMBER_OF_INSTANCE.search(mine[0]) and \
                without_template_arguments(mine[0]) == without_template_arguments(theirs[0]):
            return True
    return False


class DemangledNamesTest(SessionTest):
    def test_every_name_of_the_corpus(self):
        paths = corpus()
        built = {path.name.partition(".")[0] for path in paths}
        sources = {path.stem for path in SOURCES.glob("*.cpp")} | \
            {path.parent.name for path in SOURCES.glob("*/*.cpp")} - {"host_names", "runtime"}
        self.assertEqual(set(), sources - built, "C++ test programs that no test has built")
        self.assertTrue(any(path.parent.name == "gcc" for path in paths), "no unit was compiled by the host's g++")

        names = mangled_names(paths)
        self.assertGreater(len(names), 8000)
        files = Files(paths)
        refused, otherwise, used = [], [], set()
        decided = refuted = 0   # differences that the DIEs decide, and those where they refute llvm-cxxfilt's reading
        for name, ours, reference in zip(names, demangled_by_kiv(KIV, names), demangled_by_reference(names)):
            if name in READ_HERE:
                if ours != READ_HERE[name]:
                    otherwise.append(f"{name}\n  kiv:          {ours}\n  expected:     {READ_HERE[name]}")
                continue
            if ours is None:
                if reference is not None:
                    refused.append(f"{name}\n  llvm-cxxfilt: {reference}")
                continue
            if reference is not None:
                mine, theirs, spellings = spelt_alike(ours, reference)
                if mine == theirs:
                    used.update(spelling.readme for spelling in spellings)
                    continue
            if not confirmed(ours, reference, files.signatures(name, ours)):
                otherwise.append(f"{name}\n  kiv:          {ours}\n  llvm-cxxfilt: {reference}")
            elif reference is not None:
                decided += 1
                refuted += not confirmed(reference, ours, files.signatures(name, reference))
        self.assertEqual(set(), set(READ_HERE) - set(names), "names of the table that the corpus does not hold")
        self.assertEqual([], refused, f"{len(refused)} names that only llvm-cxxfilt reads")
        self.assertEqual([], otherwise, f"{len(otherwise)} names read otherwise, and not as their DIEs have them")
        # The DIEs tell readings apart: most of the other readings that they decide on are llvm-cxxfilt's mistakes.
        self.assertGreater(refuted * 2, decided, f"the DIEs refute {refuted} of {decided} readings of llvm-cxxfilt")

        readme = re.sub(r"\s+", " ", README.read_text())
        for spelling in SPELLINGS:
            self.assertIn(spelling.readme, used, "a spelling that no name of the corpus needs")
            self.assertIn(spelling.readme, readme, "a spelling that README.md does not list")


if __name__ == "__main__":
    unittest.main()
