"""Every name that the debugger prints for a function of the C++ test programs, in each of their builds, finds that
function again: each name that "info functions" lists, with debugging information or without, each frame's of
"backtrace" while the program runs to its end, and what "info symbol" and "x/i" say at each function's address. Each is
given to "break" and "info line", quoted and unquoted, once in a session that has read nothing before it (the program
loaded anew for each command) and once in a single session that looks them all up in a shuffled order: each answers
with the function that the name came from, and both sessions answer alike."""
# needs: lines_first (clang-O2)
# needs: unreadable_linkage_names (clang-O0 clang-O0-nodebug)
# needs: closure_copies (clang-O0)
# needs: library_names (clang-O0)
# needs: reference_returns (clang-O0)
# needs: instance_names (clang-O0-nodebug)
# needs: throwing (clang-Os)
# needs: linked_names (clang-O0)
# needs: dwarf_classes (clang-O0-moved)
# needs: generic_lambdas (clang-O0-nodebug)
# needs: newer_manglings (clang-O0)
# needs: member_pointer_declarators (clang-O0-nodebug)
import random
import re
import subprocess
import unittest

from name_campaign import listed_name, reference_names, same_shape
from session import BUILD, KIV, SOURCES, SessionTest

PROGRAMS = BUILD / "tests" / "programs"
MARK = "@@"
SECTION = re.compile(rf"^{MARK}(\d+)\n", re.MULTILINE)
LOCATION = re.compile(r"^\d+(?:\.\d+)?\s+(?:breakpoint\s+\w+\s+)?[yn]\s+(0x[0-9a-f]+)", re.MULTILINE)
LINE_START = re.compile(r"(?:starts at address|No line number information available for address) (0x[0-9a-f]+)")
FRAME = re.compile(r"^#\d+ +(?:(0x[0-9a-f]+) in )?(.*?)(?: at \S+:\d+| from \S+)?$")
STOPS = 80   # enough for every program to run to its end
CPLUS_LABEL = re.compile(r"^_Z\w*:", re.MULTILINE)
# Programs that must be among those found, so that a change in how they are found cannot empty the test: the builds
# named above, of each kind.
EXPECTED = {"lines_first.clang-O2", "unreadable_linkage_names.clang-O0", "unreadable_linkage_names.clang-O0-nodebug",
            "closure_copies.clang-O0", "library_names.clang-O0", "reference_returns.clang-O0",
            "instance_names.clang-O0-nodebug", "throwing.clang-Os", "linked_names.clang-O0",
            "dwarf_classes.clang-O0-moved", "generic_lambdas.clang-O0-nodebug", "newer_manglings.clang-O0",
            "member_pointer_declarators.clang-O0-nodebug"}


def cplus_programs():
    """The built programs, in every build, whose sources hold C++: compiled, or assembled with C++ functions."""
    names = {path.stem for path in SOURCES.glob("*.cpp")}
    names |= {path.stem for path in SOURCES.glob("*.s") if CPLUS_LABEL.search(path.read_text(errors="replace"))}
    names |= {path.name for path in SOURCES.iterdir()
              if path.is_dir() and path.name != "runtime" and any(path.glob("*.cpp"))}
    return sorted(path for path in PROGRAMS.iterdir()
                  if path.is_file() and path.name.partition(".")[0] in names and path.suffix != ".expected")


def run(path, commands):
    arguments = [str(KIV), "-nx", "-batch", "-iex", "set debug target 0"]
    for command in commands:
        arguments += ["-ex", command]
    done = subprocess.run(arguments + [str(path)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, encoding="latin-1", timeout=600)
    return done.stdout


def marked(commands):
    """The commands, each preceded by a numbered mark, so that the output splits into their answers."""
    return [part for index, command in enumerate(commands) for part in (f"echo {MARK}{index}\\n", command)]


def answers(output):
    return SECTION.split(output)[2::2]


def function_table(path):
    """(start, end, linkage name) of each function of the program's symbol table."""
    listing = subprocess.run(["llvm-nm", "-S", "--defined-only", str(path)], capture_output=True, text=True,
                             check=True).stdout
    table = []
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "TtWw":
            start = int(fields[0], 16)
            table.append((start, start + max(int(fields[1], 16), 1), fields[3]))
    return table


def own_functions(path):
    """The linkage names that the program's own objects define, without its run-time."""
    names = set()
    for unit in (PROGRAMS / "objects" / f"program_{path.name}").glob("*.o"):
        names |= set(subprocess.run(["llvm-nm", "--defined-only", "-j", str(unit)], capture_output=True, text=True,
                                    check=True).stdout.split())
    return names


def listing_names(output):
    """The names that "info functions" prints: under a C++ unit its declarations without their return types, under a
    C unit the names alone, whose parameter lists are their types'; then the non-debugging symbols, by address."""
    names, addressed, file, pending, in_symbols = [], [], None, "", False
    for line in output.splitlines():
        if pending:
            # A return type that is a class without a name is written whole, over several lines.
            pending += " " + line.strip()
            if pending.count("{") == pending.count("}"):
                names.append(name_of_declaration(pending, file))
                pending = ""
        elif line.startswith("File "):
            file, in_symbols = line.removeprefix("File ").removesuffix(":"), False
        elif line.startswith("Non-debugging symbols:"):
            in_symbols = True
        elif in_symbols and re.match(r"0x[0-9a-f]{8}  ", line):
            addressed.append((int(line[:10], 16), line[12:]))
        elif file and line.count("{") > line.count("}"):
            pending = line
        elif file and line:
            names.append(name_of_declaration(line, file))
    return names, addressed


def name_of_declaration(line, file):
    name = listed_name(line)
    if file.endswith(".c"):
        name = name.partition("(")[0]
    return name


def frame_names(stops):
    """(name, pc) of each frame of each backtrace, given the pc where the program stopped, the displacement of its
    code and the backtrace; a frame that shows no pc has its callee's: the innermost frame, and an inlined one. The
    pcs are those of the symbol table."""
    frames = []
    for stopped_at, moved_by, trace in stops:
        values = [re.match(r"\$\d+ = (0x[0-9a-f]+)$", text.strip()) for text in (stopped_at, moved_by)]
        if not all(values):
            break   # the program has ended
        pc, displacement = (int(value[1], 16) for value in values)
        for line in trace.splitlines():
            match = FRAME.match(line)
            if not match or not match[2].endswith(")"):
                continue
            # The arguments are the last parenthesis, which the name may hold others before.
            text, depth, at = match[2], 0, len(match[2])
            while at > 0:
                at -= 1
                depth += {")": 1, "(": -1}.get(text[at], 0)
                if depth == 0:
                    break
            pc = int(match[1], 16) if match[1] else pc
            frames.append((text[:at].rstrip(), pc - displacement & 0xffffffff))
    return frames


class PrintedFunctionNamesTest(SessionTest):
    def test_printed_names_find_their_functions(self):
        programs = cplus_programs()
        self.assertLessEqual(EXPECTED, {path.name for path in programs})
        for path in programs:
            with self.subTest(program=path.name):
                self.check_program(path)

    def printed_names(self, path, table):
        """Each printed name, with the starts of the functions that it was printed for (none for a listed name) and
        the commands that printed it."""
        commands = ["info functions"]
        for start, _, _ in table:
            commands += [f"info symbol {start:#x}", f"x/i {start:#x}"]
        output = answers(run(path, marked(commands)))
        listed, addressed = listing_names(output[0])
        names = {}

        def note(name, start, origin):
            places, origins = names.setdefault(name, (set(), set()))
            if start is not None:
                places.add(start)
            origins.add(origin)

        for name in listed:
            note(name, None, "info functions")
        for start, name in addressed:
            note(name, start, "info functions")
        for index, (start, _, _) in enumerate(table):
            symbol = re.match(r"(.*?)(?: \+ \d+)? in section \S+\n", output[1 + 2 * index])
            self.assertIsNotNone(symbol, output[1 + 2 * index])
            note(symbol[1], start, "info symbol")
            instruction = re.search(r"<(.*?)(?:\+\d+)?>:\t", output[2 + 2 * index])
            self.assertIsNotNone(instruction, output[2 + 2 * index])
            note(instruction[1], start, "x/i")

        # A build that keeps its relocations is moved when it runs: its functions are found by their linkage names,
        # and its pcs are taken back to the symbol table's addresses by main's displacement.
        own = own_functions(path)
        main = next(start for start, _, linkage in table if linkage == "main")
        commands = [f"break '{linkage}'" for _, _, linkage in table if linkage in own] + ["run"]
        for _ in range(STOPS):
            commands += [f"echo {MARK}0\\n", "print/x $pc", f"echo {MARK}0\\n", f"print/x (long) &main - {main:#x}",
                         f"echo {MARK}0\\n", "backtrace", f"echo {MARK}0\\n", "continue"]
        output = run(path, commands)
        self.assertIsNotNone(re.search(r"^\[Inferior 1 \(process \d+\) exited ", output, re.MULTILINE),
                             f"{path.name} does not run to its end:\n{output[-2000:]}")
        stops = SECTION.split(output)[2::2]
        for name, pc in frame_names(zip(stops[0::4], stops[1::4], stops[2::4])):
            holder = next((start for start, end, _ in table if start <= pc < end), None)
            note(name, holder, "backtrace")
        return names

    def check_program(self, path):
        table = function_table(path)
        names = self.printed_names(path, table)
        self.assertTrue(names)
        reference = reference_names([linkage for _, _, linkage in table])
        # What the debugger calls the function at each address, for those that llvm-cxxfilt cannot name.
        named_at = {}
        for name, (places, _) in names.items():
            for start in places:
                named_at.setdefault(start, set()).add(name)

        def function_at(address):
            return next(((start, linkage) for start, end, linkage in table if start <= address < end), None)

        spellings = []
        for name in sorted(names):
            spellings.append((name, name))
            if "'" not in name:
                spellings.append((name, f"'{name}'"))
        answered = {}
        for mode in ("fresh", "after"):
            order = list(spellings)
            if mode == "after":
                random.Random(path.name).shuffle(order)
            commands, at = ["set confirm off"], []
            for _, spelling in order:
                reload = [f"file {path}"] if mode == "fresh" else []
                at.append(len(commands) + len(reload))
                commands += [*reload, f"break {spelling}", "info breakpoints $bpnum", "delete", *reload,
                             f"info line {spelling}"]
            output = answers(run(path, marked(commands)))
            self.assertEqual(len(commands), len(output), f"{path.name}: a command ended the session")
            for first, (name, spelling) in zip(at, order):
                breakpoint, locations = output[first], output[first + 1]
                line = output[first + (4 if mode == "fresh" else 3)]
                places = sorted(int(found, 16) for found in LOCATION.findall(locations))
                starts = sorted(int(found, 16) for found in LINE_START.findall(line))
                answered.setdefault((name, spelling), []).append((places, starts))
                self.check_answer(path, names[name], name, spelling, mode, places, starts, breakpoint + line,
                                  function_at, reference, named_at)
        for (name, spelling), (fresh, after) in answered.items():
            self.assertEqual(fresh, after, f"{path.name}: {spelling} answers otherwise after other lookups")

    def check_answer(self, path, printed, name, spelling, mode, places, starts, output, function_at, reference,
                     named_at):
        where = f"{path.name}, {mode}: {spelling} (from {', '.join(sorted(printed[1]))})"
        self.assertTrue(places and starts, f"{where} is not taken:\n{output}")
        found = {function_at(place) for place in places + starts}
        self.assertNotIn(None, found, f"{where} finds a place in no function:\n{output}")
        if printed[0]:
            # Inlined copies and the copies of a constructor are found with the function; it must be among them.
            self.assertTrue(printed[0] & {start for start, _ in found},
                            f"{where} finds {found}, not the function at {sorted(map(hex, printed[0]))}")
            return
        # A listed name is held to llvm-cxxfilt's name of what it finds, or where that cannot read the linkage name,
        # to what the debugger calls the function at its address.
        bare = name.partition("(")[0]
        for start, linkage in found:
            theirs = reference[linkage]
            self.assertTrue(same_shape(name, theirs) or theirs.startswith(bare) or
                            (theirs == linkage and bare in named_at.get(start, ())),
                            f"{where} finds {theirs}:\n{output}")


if __name__ == "__main__":
    unittest.main()
