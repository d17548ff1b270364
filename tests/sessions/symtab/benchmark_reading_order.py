"""Over the large program that scripts/bench builds from googletest: answers that need the symtabs of a header in many
units, or a class that many units define, are the same as the first lookup of a session as after a lookup that read
one of those units first. Skipped where that program has not been built in the build folder (scripts/bench BUILD does
so)."""
import subprocess
import unittest

from session import BUILD, KIV

PROGRAM = BUILD / "bench" / "whole"
MARK = "@@@"

# A lookup, and one before it that reads another unit first.
CASES = [
    # The line has no code in a unit that includes the header, which takes it from the nearest line of another.
    ("info line ext/alloc_traits.h:59", "info line 'testing::internal::Timer::Elapsed()'"),
    ("info line bits/alloc_traits.h:59", "info line 'testing::internal::Timer::Elapsed()'"),
    # The function's class of result is declared in its unit and completed from another.
    ("ptype 'testing::internal::PredicateFormatterFromMatcher<testing::Matcher<std::__cxx11::basic_string<char, "
     "std::char_traits<char>, std::allocator<char> > const&> >::operator()<char [42]>'",
     "print &'std::_Head_base<0u, testing::internal::ParamIteratorInterface<CustomStruct>*, false>::_Head_base'"),
]


def answer(*commands):
    arguments = []
    for command in commands[:-1]:
        arguments += ["-ex", command]
    arguments += ["-ex", f"echo {MARK}\\n", "-ex", commands[-1]]
    output = subprocess.run([KIV, "-nx", "--batch", "-iex", "set debug target 0", *arguments, PROGRAM],
                            capture_output=True, encoding="latin-1", timeout=600).stdout
    return output.split(MARK + "\n", 1)[-1]


@unittest.skipUnless(PROGRAM.exists(), f"skipped: {PROGRAM} has not been built (scripts/bench builds it)")
class BenchmarkReadingOrderTest(unittest.TestCase):
    def test_answers_do_not_depend_on_units_read_before(self):
        for lookup, before in CASES:
            with self.subTest(lookup=lookup):
                first = answer(lookup)
                self.assertNotEqual("", first.strip())
                self.assertEqual(first, answer(before, lookup))


if __name__ == "__main__":
    unittest.main()
