"""Over the large program that scripts/bench builds from googletest: the types that `info types .` lists are taken
back by whatis, quoted and not, each answered with its own name, in sessions of many lookups. Some names that only a
program of many units shows are asked each as the first lookup of a session: a member template's instance that
another unit defines than the one that defines its class first, a class nested in one of an anonymous namespace, and
what is declared in a class that no unit defines. Skipped where that program has not been built in the build folder
(scripts/bench BUILD does so). The choices are repeatable, and every name that fails is reported."""
import random
import subprocess
import unittest

from session import BUILD, KIV

PROGRAM = BUILD / "bench" / "whole"
SEED = 68
NAMES_LOOKED_UP = 1200
SESSION_LENGTH = 200

# Each with what whatis answers for it.
FIRST_LOOKUPS = [
    ("testing::internal::ReturnAction<int>::Impl<long>", None),
    ("testing::internal::ReturnAction<int>::Impl<long>::State", None),
    ("(anonymous namespace)::FloatingPointTest<double>::TestValues", None),
    ("testing::gmock_matchers_test::(anonymous namespace)::matcher_test::IsOddMatcher", None),
    ("std::ios_base::fmtflags", "std::_Ios_Fmtflags"),
    ("std::allocator<std::pair<int const, bool> >::rebind<std::__detail::_Hash_node<std::pair<int const, bool>, false> >",
     None),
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


@unittest.skipUnless(PROGRAM.exists(), f"skipped: {PROGRAM} has not been built (scripts/bench builds it)")
class BenchmarkTypeNamesTest(unittest.TestCase):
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
