"""Without debugging information a function template's instance is known by its demangled minimal symbol, which begins
with the return type that its mangling holds. Each name of an instance that a build with debugging information lists,
without that type, finds the same function in a build without it: "info address" gives the start of the function of
the same linkage name, and the template's name alone, without the instance's arguments, is a location that holds the
instance among others."""
# needs: template_instances (clang-O0 clang-O0-nodebug)
# needs: modern_names (clang-O0 clang-O0-nodebug)
# needs: generic_lambdas (clang-O0 clang-O0-nodebug)
# needs: lambda_templates (clang-O0 clang-O0-nodebug)
# needs: argument_packs (clang-O0 clang-O0-nodebug)
import re
import subprocess
import unittest

from name_campaign import listed_name
from session import KIV, SessionTest, program

PROGRAMS = ["template_instances", "modern_names", "generic_lambdas", "lambda_templates", "argument_packs"]
MARK = "@@\n"
ADDRESS = re.compile(r"(?:is a function at address|is at) (0x[0-9a-f]+)")
LOCATION = re.compile(r"^\d+(?:\.\d+)?\s+breakpoint\s+keep\s+y\s+(0x[0-9a-f]+)|^\d+\.\d+\s+y\s+(0x[0-9a-f]+)",
                      re.MULTILINE)


def answers(path, commands):
    arguments = [str(KIV), "-nx", "-batch", "-iex", "set debug target 0", "-iex", "set confirm off"]
    for command in commands:
        arguments += ["-ex", "echo @@\\n", "-ex", command]
    output = subprocess.run(arguments + [path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            stdin=subprocess.DEVNULL, encoding="latin-1", timeout=600).stdout
    return output.split(MARK)[1:]


def functions(path):
    """(start, end, linkage name) of each function of the symbol table."""
    listing = subprocess.run(["llvm-nm", "-S", "--defined-only", path], capture_output=True, text=True,
                             check=True).stdout
    table = []
    for fields in (line.split() for line in listing.splitlines()):
        if len(fields) == 4 and fields[2] in "TtWw":
            start = int(fields[0], 16)
            table.append((start, start + max(int(fields[1], 16), 1), fields[3]))
    return table


def holder(table, address):
    return next((linkage for start, end, linkage in table if start <= address < end), None)


def template_name(name):
    """The name without the template arguments that end it before its parameter list; None where it has none."""
    close = name.rfind(")")
    depth, at = 0, close
    while at >= 0:
        depth += {")": 1, "(": -1}.get(name[at], 0)
        if depth == 0:
            break
        at -= 1
    if at <= 0 or name[at - 1] != ">":
        return None
    depth, start = 0, at - 1
    while start >= 0:
        depth += {">": 1, "<": -1}.get(name[start], 0)
        if depth == 0:
            break
        start -= 1
    bare = name[:start].rstrip()
    # A lambda's operator of a name spelt by where it lies, and an operator, are left to the tests of their own.
    return None if not bare or bare.endswith("operator()") or "operator" in bare else bare


class InstancesWithoutDebugInformationTest(SessionTest):
    def test_instances_are_found_by_their_names_without_return_types(self):
        checked = 0
        for name in PROGRAMS:
            with self.subTest(program=name):
                checked += self.check_program(program(f"{name}.clang-O0"), program(f"{name}.clang-O0-nodebug"))
        # Enough of them that a change in how they are listed cannot empty the test.
        self.assertGreater(checked, 30)

    def check_program(self, debug, bare):
        listing, file = answers(debug, ["info functions"])[0], None
        names = set()
        for line in listing.splitlines():
            if line.startswith("File "):
                file = line
            elif line.startswith("Non-debugging symbols:"):
                file = None
            elif file and line.endswith(";"):
                names.add(listed_name(line))
        names = sorted(name for name in names if "<" in name)
        with_debug, without = functions(debug), functions(bare)
        commands = [f"info address {name}" for name in names]
        for name, given, found in zip(names, answers(debug, commands), answers(bare, commands)):
            expected = ADDRESS.search(given)
            if not expected:
                continue   # a name that the debugging information cannot take either
            address = ADDRESS.search(found)
            self.assertIsNotNone(address, f"{bare}: {name} is not found:\n{found}")
            self.assertEqual(holder(without, int(address[1], 16)), holder(with_debug, int(expected[1], 16)),
                             f"{bare}: {name} finds another function")

        checked = 0
        for name in names:
            template = template_name(name)
            if not template:
                continue
            instance = answers(bare, [f"info address {name}"])[0]
            start = ADDRESS.search(instance)
            self.assertIsNotNone(start, f"{bare}: {name} is not found:\n{instance}")
            output = answers(bare, [f"break {template}", "info breakpoints"])
            places = {holder(without, int(first or second, 16)) for first, second in LOCATION.findall(output[1])}
            self.assertIn(holder(without, int(start[1], 16)), places,
                          f"{bare}: {template} does not hold {name}:\n{output[0]}{output[1]}")
            checked += 1
        return checked + len(names)


if __name__ == "__main__":
    unittest.main()
