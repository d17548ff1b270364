"""Over the large program that scripts/bench builds from googletest: the types that `info types .` lists are taken
back by whatis, quoted and not, each answered with its own name, in sessions of many lookups; and so are the types that
whatis prints for a sample of its functions and for every method of a class that a function defines, by whatis, ptype
and sizeof, some of those of classes defined in functions as the first lookup of a session. Some names that only a
program of many units shows are asked each as the first lookup of a session: a member template's instance that
another unit defines than the one that defines its class first, a class nested in one of an anonymous namespace, what
is declared in a class that no unit defines, and instances of templates for classes that functions define, one of
them a conversion operator template's instance. Skipped where that program has not been built in the build folder
(scripts/bench BUILD does so). The choices are repeatable, and every name that fails is reported."""
import random
import re
import subprocess
import unittest

from session import BUILD, KIV
from type_names_read_back import ERRORS, function_name, function_type_names

PROGRAM = BUILD / "bench" / "whole"
SEED = 68
NAMES_LOOKED_UP = 1200
SESSION_LENGTH = 200
FUNCTIONS_SAMPLED = 400
FIRST_LOOKUPS_OF_LOCAL_CLASSES = 8
# Classes that the program only declares, which are no types, as the types printed for functions name them.
DECLARED_ONLY = ["std::type_info", "std::condition_variable",
                 "std::__cxx11::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> >",
                 "testing::gtest_printers_test::UniversalPrintTest_IncompleteType_Test::TestBody()::Incomplete",
                 "testing::internal::TypedExpectation<void (int&)>", "testing::internal::OnCallSpec<bool (int)>",
                 "testing::internal::OnCallSpec<Out ()>", "testing::internal::OnCallSpec<Result ()>",
                 "testing::internal::OnCallSpec<void (Obj)>", "testing::internal::OnCallSpec<void (Obj&)>",
                 "testing::internal::OnCallSpec<void (Obj&&)>", "testing::internal::OnCallSpec<void (Obj const&)>"]


# Each with what whatis answers for it.
FIRST_LOOKUPS = [
    ("testing::internal::ReturnAction<int>::Impl<long>", None),
    ("testing::internal::ReturnAction<int>::Impl<long>::State", None),
    ("(anonymous namespace)::FloatingPointTest<double>::TestValues", None),
    ("testing::gmock_matchers_test::(anonymous namespace)::matcher_test::IsOddMatcher", None),
    ("std::ios_base::fmtflags", "std::_Ios_Fmtflags"),
    ("std::allocator<std::pair<int const, bool> >::rebind<std::__detail::_Hash_node<std::pair<int const, bool>, false> >",
     None),
    ("std::default_delete<testing::MatcherInterface<testing::(anonymous namespace)::"
     "ReturnTest_PrefersConversionOperator_Test::TestBody()::Out const&> const>", None),
    ("std::remove_reference<testing::internal::DoAllAction<testing::internal::SetArgumentPointeeAction<3u, char, void>, "
     "testing::internal::ReturnAction<int> >::operator testing::Action<int (int*, int*, char*, char*)><int, int*, int*, "
     "char*, char*, 0>() const::OA>", None),
]


def run_kiv(commands):
    """Each command's output, errors included, separated by markers that echo prints."""
    marker = "@@@ end of command @@@"
    arguments = ["-ex", "set width 0", "-ex", "set height 0"]
    for command in commands:
        arguments += ["-ex", command, "-ex", f"echo {marker}\\n"]
    output = subprocess.run([KIV, "-nx", "--batch", "-iex", "set debug target 0", *arguments, PROGRAM],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, encoding="latin-1",
                            timeout=3000).stdout
    pieces = output.removeprefix("[New inferior 0]\n").split(marker + "\n")
    if len(pieces) != len(commands) + 1:
        raise AssertionError(f"{len(commands)} commands gave {len(pieces) - 1} outputs:\n{output[-3000:]}")
    return [piece.rstrip("\n") for piece in pieces[:-1]]


def quoted(name):
    """The name in quotes, as one word."""
    return f"'{name}'"


def listed_classes():
    """The names of the classes, unions and enumerations that info types lists, each once."""
    listing = run_kiv(["info types ."])[0]
    return sorted({line[:-1] for line in listing.splitlines()
                   if line.endswith(";") and not line.startswith(("typedef ", " ", "}"))})


def listed_functions():
    """The names of the functions that info functions lists, without their return types."""
    listing = run_kiv(["info functions ."])[0]
    return sorted({name for line in listing.splitlines() if line.endswith(";") and (name := function_name(line[:-1]))})


def defines_class(name):
    """Whether the function is a method of a class that a function defines: "f(int)::Local::get() const"."""
    return re.search(r"\)( const| volatile| &&| &)*::", name.replace("(anonymous namespace)", "")) is not None


def known_to_fail(name):
    """Whether the name is one that names no type: a deduced return type, or one that holds a class that the program
    only declares."""
    return name == "auto" or any(declared in name for declared in DECLARED_ONLY)


def names_local_class(name):
    """Whether the name is that of a class that a function defines, or of what lies in one, "f(int)::Local::Inner",
    rather than that of an instance of a template for such a class, "A<f(int)::Local>", or of a typedef in one."""
    name = name.replace("(anonymous namespace)", "")
    depth = 0
    for place, c in enumerate(name):
        depth += c == "<"
        depth -= c == ">"
        if depth == 0 and c == ")" and re.match(r"\)( const| volatile| &&| &)*::", name[place:]):
            return True
    return False


def questions(name):
    return [f"whatis {name}", f"ptype {name}", f"output sizeof({name})"]


def failed_answers(name, answers):
    """What is wrong with the answers to the questions about the name: an error, or, for a class that a function
    defines, another name."""
    wrong = ERRORS.findall("\n".join(answers))
    if names_local_class(name + "::") and not re.search(r"^(const|volatile) |[*&\]]$", name) and \
            answers[0] != f"type = {name}":
        wrong.append(answers[0])
    return wrong


@unittest.skipUnless(PROGRAM.exists(), f"skipped: {PROGRAM} has not been built (scripts/bench builds it)")
class BenchmarkTypeNamesTest(unittest.TestCase):
    def test_types_printed_for_functions_are_found(self):
        functions = listed_functions()
        local = [name for name in functions if defines_class(name)]
        self.assertGreater(len(local), FIRST_LOOKUPS_OF_LOCAL_CLASSES)
        chosen = sorted(set(random.Random(SEED).sample(functions, FUNCTIONS_SAMPLED)) | set(local))
        names = set()
        for first in range(0, len(chosen), SESSION_LENGTH):
            batch = chosen[first:first + SESSION_LENGTH]
            for answer in run_kiv([f"whatis '{name}'" for name in batch]):
                names.update(function_type_names(answer))
        names = sorted(name for name in names if not name.endswith("::") and not known_to_fail(name))
        failures = []
        for first in range(0, len(names), SESSION_LENGTH):
            batch = names[first:first + SESSION_LENGTH]
            answers = run_kiv([question for name in batch for question in questions(name)])
            for place, name in enumerate(batch):
                if wrong := failed_answers(name, answers[3 * place:3 * place + 3]):
                    failures.append(f"{name}: {wrong}")
        defined_in_functions = [name for name in names if defines_class(name + "::")]
        self.assertGreater(len(defined_in_functions), FIRST_LOOKUPS_OF_LOCAL_CLASSES)
        for name in random.Random(SEED).sample(defined_in_functions, FIRST_LOOKUPS_OF_LOCAL_CLASSES):
            if wrong := failed_answers(name, run_kiv(questions(name))):
                failures.append(f"{name}, first: {wrong}")
        if failures:
            self.fail(f"of {len(names)} type names, {len(failures)} fail:\n" + "\n".join(failures))

    def test_names_of_many_units_as_first_lookups(self):
        for name, answer in FIRST_LOOKUPS:
            for spelling in (name, quoted(name)):
                with self.subTest(spelling=spelling):
                    self.assertEqual([f"type = {answer or name}"], run_kiv([f"whatis {spelling}"]))

    def test_listed_types_are_found(self):
        names = listed_classes()
        self.assertGreater(len(names), NAMES_LOOKED_UP)
        chosen = random.Random(SEED).sample(names, NAMES_LOOKED_UP)
        failures = []
        for first in range(0, len(chosen), SESSION_LENGTH):
            batch = chosen[first:first + SESSION_LENGTH]
            questions = [f"whatis {spelling}" for name in batch for spelling in (name, quoted(name))]
            answers = iter(run_kiv(questions))
            for name in batch:
                for spelling in (name, quoted(name)):
                    if (answer := next(answers)) != f"type = {name}":
                        failures.append(f"whatis {spelling}: {answer}")
        if failures:
            self.fail(f"of {len(chosen)} listed types, {len(failures)} answers:\n" + "\n".join(failures))


if __name__ == "__main__":
    unittest.main()
