"""A location that names a function finds every copy of it, the out-of-line one and those inlined into any unit,
however the name is spelt and whichever units were read before. A name that does not name the function finds none of
its copies, then or later."""
# needs: inline_copies (clang-O2)
# needs: lines_first (clang-O0 clang-O2)
# needs: c_inline_copies (gcc-O2)
import re
import unittest

from session import SessionTest, program

# Commands that read some of the units first: none, a unit with inlined copies alone (third.cpp), one with inlined
# copies and others (main.cpp), the one with the out-of-line copies (other.cpp), and all of them.
READ_FIRST = [[], ["break third"], ["break main"], ["list measure"], ["info functions geo"]]

# Where each copy is: the out-of-line one, and the functions that the others were inlined into, each in its own unit.
AREA = ["geo::box::area() const", "measure(geo::box*)", "third(geo::box*)", "use(geo::box*)"]
LARGER = ["geo::larger<int>(int, int)", "measure(geo::box*)", "third(geo::box*)", "use(geo::box*)"]

CASES = [
    ("inline_copies.clang-O2", AREA, ["geo::box::area", "'geo::box::area'", "geo::box::area() const",
                                      "'geo::box::area() const'"]),
    ("inline_copies.clang-O2", LARGER, ["geo::larger<int>", "'geo::larger<int>'", "geo::larger<int>(int, int)",
                                        "'geo::larger<int>(int, int)'", "geo :: larger < int >"]),
    # A file stands for the units that it is part of.
    ("inline_copies.clang-O2", AREA, ["geometry.h:geo::box::area"]),
    ("inline_copies.clang-O2", ["geo::box::area() const", "measure(geo::box*)"], ["other.cpp:geo::box::area"]),
    ("inline_copies.clang-O2", ["third(geo::box*)"], ["third.cpp:geo::larger<int>", "third.cpp:'geo::larger<int>'"]),
    # A function in an anonymous namespace, out of line, and only ever inlined; the lambda in it is another function.
    ("lines_first.clang-O0", ["(anonymous namespace)::hidden(int)"],
     ["(anonymous namespace)::hidden", "'(anonymous namespace)::hidden(int)'"]),
    ("lines_first.clang-O2", ["main()"], ["(anonymous namespace)::hidden", "'(anonymous namespace)::hidden'",
                                          "'(anonymous namespace)::hidden(int)'"]),
    # A C99 inline function, out of line in main.c, inlined there and in helper.c.
    ("c_inline_copies.gcc-O2", ["helper", "main", "twice"], ["twice"]),
    # The names without their scopes are those of no function here.
    ("inline_copies.clang-O2", [], ["area", "box::area", "larger<int>", "'larger<int>(int, int)'"]),
    ("lines_first.clang-O2", [], ["hidden", "largest<int>"]),
]


class FunctionCopiesTest(SessionTest):
    def copies_found(self, path, read_first, location):
        """The functions that the breakpoint's locations lie in, or None when there is none."""
        commands = read_first + ["delete", f"break {location}", "info breakpoints"]
        status, output = self.kiv("-nx", "-batch", *[word for command in commands for word in ("-ex", command)], path)
        self.assertEqual(0, status, output)
        if f'Function "{location.strip(chr(39))}" not defined.' in output:
            return None
        table = output[output.index("Num     Type"):]
        # A copy that begins within a line of the function that it was inlined into is shown by its address.
        places = re.findall(r"^[0-9.]+ .* 0x[0-9a-f]+ (?:in (.*) at \S+:[0-9]+|<(.*)\+[0-9]+>)$", table, re.MULTILINE)
        return sorted(described or by_address for described, by_address in places)

    def test_every_spelling_finds_every_copy(self):
        for name, copies, spellings in CASES:
            for read_first in READ_FIRST:
                for location in spellings:
                    with self.subTest(program=name, read_first=read_first, location=location):
                        self.assertEqual(copies or None, self.copies_found(program(name), read_first, location))

    def test_a_command_of_one_place_takes_the_out_of_line_copy(self):
        """The macros at a function are those of the unit of its out-of-line copy, where it has one."""
        for read_first in READ_FIRST:
            with self.subTest(read_first=read_first):
                commands = read_first + ["info macros twice"]
                status, output = self.kiv("-nx", "-batch", *[word for command in commands for word in ("-ex", command)],
                                          program("c_inline_copies.gcc-O2"))
                self.assertEqual(0, status, output)
                self.assertIn("#define UNIT_OF_MAIN 1", output)
                self.assertNotIn("UNIT_OF_HELPER", output)


if __name__ == "__main__":
    unittest.main()
