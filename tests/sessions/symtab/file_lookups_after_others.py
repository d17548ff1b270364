"""A location of a source file answers the same whether it is the session's first command or comes after lookups of
types and symbols, in other units and in the types alone of that file's unit, and the same with an index as without."""
# needs: many_units (clang-O0 gcc-O0)
import pathlib
import re
import subprocess
import unittest

from session import SOURCES, SessionTest, program

UNITS = sorted(path.stem for path in (SOURCES / "many_units").glob("*.c") if path.stem != "main")
MARK = "-- asked now --"


def file_lookups(unit):
    """Every kind of location that names the file: line 8 is in the unit's first function, 15 in its second."""
    absolute = SOURCES / "many_units" / f"{unit}.c"
    return [f"break {unit}.c:8", f"tbreak {unit}.c:15", f"info line {unit}.c:8", f"list {unit}.c:8,8",
            f"break {unit}.c:{unit}_sample", f"info line {absolute}:15", f"break {absolute}:9"]


def lookups_before(unit, other):
    """What is asked first: the unit's types alone, or other units whole, or both, in either order."""
    return [
        [f"ptype struct {unit}", "print main"],
        [f"ptype struct {unit}", f"ptype struct {other}", f"print {other}_sample"],
        [f"whatis {other}_area", f"ptype struct {unit}", f"info line {other}.c:8"],
        [f"print {other}_sample", f"ptype struct {unit}", f"whatis {unit}_area"],
        [f"ptype struct {name}" for name in UNITS] + ["print main", f"info scope {other}_area"],
    ]


class FileLookupsAfterOthersTest(SessionTest):
    def session(self, path, commands):
        status, output = self.kiv("-nx", "-batch", *[word for command in commands for word in ("-ex", command)], path)
        self.assertEqual(0, status, output)
        return output

    def answers_after(self, path, first, commands):
        output = self.session(path, first + [f"echo {MARK}\\n"] + commands)
        return output[output.index(MARK + "\n") + len(MARK) + 1:]

    def with_index(self, path):
        self.assertEqual("", self.session(path, ["save kiv-index ."]))
        index = pathlib.Path(path).name + ".kiv-index"
        indexed = f"{pathlib.Path(path).name}-indexed"
        subprocess.run(["llvm-objcopy", f"--add-section=.kiv_index={index}", path, indexed], cwd=self.directory,
                       check=True)
        return indexed

    def programs(self):
        """Each build, and the same with an index, whose sessions must be the same."""
        for build in "clang-O0", "gcc-O0":
            plain = program(f"many_units.{build}")
            yield plain, plain
            yield plain, self.with_index(plain)

    def test_every_file_answers_as_when_asked_first(self):
        self.assertGreaterEqual(len(UNITS), 20)
        for plain, path in self.programs():
            for place, unit in enumerate(UNITS):
                other = UNITS[(place + 7) % len(UNITS)]
                expected = self.session(plain, file_lookups(unit))
                self.assertIn(f": file {unit}.c, line 8.\n", expected)
                self.assertNotIn("No source file", expected)
                for first in [[]] + lookups_before(unit, other):
                    with self.subTest(program=path, unit=unit, first=first):
                        self.assertEqual(expected, self.answers_after(path, first, file_lookups(unit)))

    def test_a_file_of_several_units_answers_in_one_order(self):
        """Six units have a copy of the header's function: their places come in the same order whichever were read."""
        header = ["info line measure.h:4", "break measure.h:4", "info breakpoints", "list measure.h:4,4"]
        for plain, path in self.programs():
            expected = self.session(plain, header)
            self.assertEqual(6, len(re.findall(r'^Line 4 of "(?:\./)?measure.h" starts at', expected, re.M)), expected)
            for place, unit in enumerate(UNITS[::2]):  # half of them have a copy
                for first in [[]] + lookups_before(unit, UNITS[(place + 3) % len(UNITS)]):
                    with self.subTest(program=path, first=first):
                        self.assertEqual(expected, self.answers_after(path, first, header))

    def test_a_file_of_several_units_named_alone_is_its_copy_in_the_first(self):
        """Named alone, as lines, skips and completion name it, a file that several units share stands for its copy in
        the first unit that a search by file lists, whichever units were read before."""
        sharing = [unit for unit in UNITS if '#include "measure.h"' in (SOURCES / "many_units" / f"{unit}.c").read_text()]
        self.assertGreaterEqual(len(sharing), 3)
        asked = ['interpreter-exec mi "-symbol-list-lines measure.h"', "complete list measure.h:", "skip file measure.h",
                 "info skip", "output 'measure.h'::scaled", "echo \\n"]
        for plain, path in self.programs():
            starts = self.session(plain, ["info line measure.h:3"] + [f"print '{unit}.c'::scaled" for unit in sharing])
            listed_first = re.search(r'^Line 3 of "(?:\./)?measure.h" starts at address (0x[0-9a-f]+) <scaled>', starts,
                                     re.M).group(1)
            copies = re.findall(r"^\$\d+ = \{int \(int\)\} (0x[0-9a-f]+) <scaled>$", starts, re.M)
            self.assertEqual(len(sharing), len(copies), starts)
            first = sharing[copies.index(listed_first)]
            expected = self.session(plain, asked)
            self.assertIn(f'{{pc="{listed_first}",line="3"}}', expected)
            self.assertIn(f"{{int (int)}} {listed_first} <scaled>\n", expected)
            completed = re.findall(r"^list measure.h:(\w+)_scaled$", expected, re.M)
            self.assertEqual([first], completed, expected)
            for other in sharing[::-1]:
                for before in [[]] + lookups_before(other, UNITS[0]):
                    with self.subTest(program=path, before=before):
                        self.assertEqual(expected, self.answers_after(path, before, asked))

    def test_running_to_a_line_after_a_types_alone_read(self):
        for plain, path in self.programs():
            for unit in UNITS[::5]:
                with self.subTest(program=path, unit=unit):
                    commands = [f"advance {unit}.c:14", f"until {unit}.c:15", "frame"]
                    expected = self.answers_after(plain, ["start"], commands)
                    self.assertRegex(expected, f"^{unit}_sample \\(\\) at {unit}.c:14\n14\t.*\n"
                                               f"{unit}_sample \\(\\) at {unit}.c:15\n")
                    self.assertEqual(expected, self.answers_after(path, [f"ptype struct {unit}", "start"], commands))

    def test_listings_keep_their_order_of_files(self):
        """A listing by pattern gives its files in one order whichever units were read before, and with an index in
        the order that the program has without one."""
        functions, types = ["info functions _scaled"], ["info types ."]
        for plain, path in self.programs():
            expected = self.session(plain, functions)
            self.assertGreaterEqual(expected.count("\nFile "), 5, expected)
            expected_types = self.session(path, types)
            scaled = [unit for unit in UNITS if f"{unit}_scaled" in (SOURCES / "many_units" / f"{unit}.c").read_text()]
            self.assertGreaterEqual(len(scaled), 5)
            for place, unit in enumerate(scaled):
                before = [f"break {unit}_scaled", f"info line {UNITS[(place + 3) % len(UNITS)]}.c:8"]
                with self.subTest(program=path, before=before):
                    self.assertEqual(expected, self.answers_after(path, before, functions))
                    self.assertEqual(expected_types, self.answers_after(path, before, types))


if __name__ == "__main__":
    unittest.main()
