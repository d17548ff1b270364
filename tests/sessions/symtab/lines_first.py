"""A lookup by address reads no more of a unit than its lines and the name of the function there. Whether it does, or
reads the whole unit as it does while "verbose" is on, must make no difference to anything printed, nor to the symbols
that are read afterwards."""
# needs: lines_first (clang-O0 clang-O2)
# needs: dwarf_optimized (gcc-O2 clang-O2)
# needs: dwarf_classes (clang-O0)
# needs: nested_functions (clang-O0)
# needs: tagged_names (clang-O0)
# needs: spread_names (clang-O0)
# needs: closure_copies (clang-O0)
# needs: lambda_arguments (clang-O0)
# needs: local_scopes (clang-O0)
import random
import re
import struct
import subprocess
import unittest

from session import BUILD, SOURCES, SessionTest, program

PROGRAMS = ["lines_first.clang-O0", "lines_first.clang-O2", "dwarf_optimized.gcc-O2", "dwarf_optimized.clang-O2",
            "dwarf_classes.clang-O0", "nested_functions.clang-O0", "tagged_names.clang-O0", "spread_names.clang-O0",
            "closure_copies.clang-O0", "lambda_arguments.clang-O0", "local_scopes.clang-O0"]


def debug_sections(path):
    """The file's bytes, to be changed, and the places in it of the string section and of .debug_info, with its size."""
    sections = subprocess.run(["llvm-readelf", "-S", path], check=True, stdout=subprocess.PIPE, text=True).stdout
    place = {name: (int(offset, 16), int(size, 16))
             for name, offset, size in re.findall(r"\] (\.\S+) +\w+ +\w+ +(\w+) +(\w+)", sections)}
    return bytearray(open(path, "rb").read()), place[".debug_str"][0], *place[".debug_info"]


def string_reference(image, info, info_size, offset):
    """The place in .debug_info of the first reference to that offset in the string section: not a unit's header,
    whose length may have the same value."""
    headers, unit = [], info
    while unit < info + info_size:
        headers.append(range(unit, unit + 11))
        unit += 4 + struct.unpack(">I", image[unit:unit + 4])[0]
    at = image.index(struct.pack(">I", offset), info, info + info_size)
    while any(at in header for header in headers):
        at = image.index(struct.pack(">I", offset), at + 1, info + info_size)
    return at


class LinesFirstTest(SessionTest):
    def code_addresses(self, path):
        """Some 200 addresses spread over the code, and its ends."""
        sections = subprocess.run(["llvm-readelf", "-S", path], check=True, stdout=subprocess.PIPE, text=True).stdout
        start, size = (int(field, 16) for field in re.search(r"\.text +\w+ +(\w+) +\w+ +(\w+)", sections).groups())
        step = max(4, size // 200 // 4 * 4)
        addresses = [start - 4, *range(start, start + size, step), start + size - 4, start + size]
        random.Random(1).shuffle(addresses)  # so that the units are met in no particular order
        return addresses

    def session(self, path, commands, dump):
        words = [word for command in commands + [f"maintenance print symbols {dump}"] for word in ("-ex", command)]
        status, output = self.kiv("-nx", "-batch", *words, path)
        self.assertEqual(0, status, output)
        with open(self.directory / dump, encoding="latin-1") as symbols:
            return output, symbols.read()

    def link_time_optimized(self):
        """A program whose functions refer to DIEs of the other unit, where link-time inlining left them."""
        objects = []
        for unit in sorted((SOURCES / "dwarf_linked").iterdir()):
            objects.append(str(self.directory / f"{unit.stem}.o"))
            subprocess.run(["clang", "--target=powerpc-unknown-eabi", f"-I{SOURCES}/runtime", "-fno-builtin", "-gdwarf-4",
                            "-O2", "-flto", "-c", unit, "-o", objects[-1]], check=True)
        runtime = sorted(str(path) for path in (BUILD / "tests/programs/objects/runtime").glob("*.o"))
        linked = str(self.directory / "linked")
        subprocess.run(["ld.lld", "-static", *objects, "--start-lib", *runtime, "--end-lib", "-o", linked], check=True)
        return linked

    def assert_first_as_whole(self, path):
        addresses = self.code_addresses(path)
        lookups = [f"info {what}{address:#x}" for address in addresses for what in ("line *", "symbol ")]
        half = len(lookups) // 2
        # Between the lookups, commands that need whole units, some of them units whose lines alone were read.
        commands = lookups[:half] + [f"list *{addresses[len(addresses) // 2]:#x}", "info source",
                                     "print sizeof (int)", "info functions ^[a-m]", "break main",
                                     "info scope main"] + lookups[half:]
        first, first_symbols = self.session(path, commands, "first.dump")
        whole, whole_symbols = self.session(path, ["set verbose on"] + commands, "whole.dump")
        whole = re.sub(r"Reading in symbols for [^\n]*?done\.\n", "", whole)
        self.assertIn("Line ", first)
        self.assertEqual(whole, first)
        self.assertIn("Blockvector:", first_symbols)
        self.assertEqual(whole_symbols, first_symbols)

    def test_lines_first_or_whole(self):
        for name in PROGRAMS + ["link-time optimized"]:
            with self.subTest(program=name):
                self.assert_first_as_whole(self.link_time_optimized() if name == "link-time optimized" else program(name))

    def test_empty_names(self):
        """A function whose name, or linkage name, is an empty string has none, however much of its unit is read."""
        image, strings, info, info_size = debug_sections(program("lines_first.clang-O0"))
        for text in (b"plain_c", b"_ZN12_GLOBAL__N_16hiddenEi"):
            start = image.index(b"\0" + text + b"\0", strings) + 1
            at = string_reference(image, info, info_size, start - strings)
            image[at:at + 4] = struct.pack(">I", start + len(text) - strings)  # the string's own end
        emptied = self.directory / "emptied"
        emptied.write_bytes(image)
        self.assert_first_as_whole(emptied)

    def test_a_unit_that_cannot_be_read_whole(self):
        """A unit whose lines and functions can be read, but not the rest: the lookup fails as the whole reading does,
        with nothing of its answer printed first, and afterwards the unit troubles only the lookups that need it."""
        image, strings, info, info_size = debug_sections(program("lines_first.clang-O0"))
        # The name of a variable in a block of main, which nothing reads before the whole unit.
        # The reference is the variable's own, in its DIE: another attribute, such as a unit's offset of its lines,
        # may hold the same number.
        variable = re.search(r"^0x(\w+): DW_TAG_variable\n\s+DW_AT_location[^\n]*\n\s+DW_AT_name\s+\(\"inner\"\)",
                             subprocess.run(["llvm-dwarfdump", "--debug-info", "--name=inner",
                                             program("lines_first.clang-O0")],
                                            check=True, stdout=subprocess.PIPE, text=True).stdout, re.M)
        at = image.index(struct.pack(">I", image.index(b"\0inner\0", strings) + 1 - strings),
                         info + int(variable[1], 16), info + info_size)
        image[at:at + 4] = struct.pack(">I", 0x7ffffff0)
        damaged = self.directory / "damaged"
        damaged.write_bytes(image)
        symbols = subprocess.run(["llvm-nm", "-C", damaged], check=True, stdout=subprocess.PIPE, text=True).stdout
        main, hidden = (int(re.search(rf"^(\w+) [Tt] {re.escape(name)}$", symbols, re.M)[1], 16)
                        for name in ("main", "(anonymous namespace)::hidden(int)"))

        def session(*commands, verbose=False):
            words = [word for command in commands for word in ("-ex", command)]
            _, output = self.kiv("-nx", "-batch", *(["-iex", "set verbose on"] if verbose else []), *words, damaged)
            return re.sub(r"Reading (in )?symbols (for|from) [^\n]*?\.\.\.(done\.\n)?", "", output)

        # Naming main takes the whole tree, which cannot be read.
        commands = [f"info line *{main + 8:#x}", "whatis measure", "info scope main", f"info line *{main + 8:#x}",
                    "whatis measure"]
        first = session(*commands)
        self.assertEqual(2, first.count("type = int (int)"), first)
        self.assertEqual(3, first.count("DW_FORM_strp pointing outside"), first)
        self.assertEqual(session(*commands, verbose=True), first)

        # The lines of hidden are read alone; other units' types are read alone after them, before the unit fails.
        later = session(f"info line *{hidden + 4:#x}", "info types grid", "info scope main", "info scope measure")
        self.assertIn("Line 17 of", later)
        self.assertNotIn("internal-error", later)
        self.assertTrue(later.endswith(session("info scope measure")), later)


if __name__ == "__main__":
    unittest.main()
