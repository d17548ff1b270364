"""Programs that the object-file library links, run under the debugger beside the same objects linked by ld.lld."""
import re
import struct
import subprocess
import unittest

from session import BUILD, SOURCES, SessionTest

RUNTIME = SOURCES / "runtime"
DRIVER = BUILD / "tests" / "ruk_link_driver"
CLANG = f"clang --target=powerpc-unknown-eabi -ffreestanding -I{RUNTIME} -gdwarf-4 -O0 -c"
CLANG_CXX = f"{CLANG} -fhosted -fno-exceptions -funwind-tables -ffunction-sections"

PROGRAM = {
    "main.c": '#include "runtime.h"\n'
              "int callee(int);\n"
              "int member_value(void);\n"
              'const char* greeting = "hello from a linked program";\n'
              "int main(void)\n"
              "{\n"
              '    printf("%s: %d %d\\n", greeting, callee(20), member_value());\n'
              "    return callee(1);\n"
              "}\n",
    "callee.c": "int counter = 5;\n"
                "int callee(int n)\n"
                "{\n"
                "    return n + counter;\n"
                "}\n",
    "member.c": "int member_value(void) { return 42; }\n",
    "unneeded.c": "int unneeded(void) { return 7; }\n",
}

# Two units that share an inline function; one of them has a function that nothing calls.
SHARING = {
    "a.cpp": "inline int twice(int n) { return 2 * n; }\n"
             "int unused_function(int n) { return n * 7; }\n"
             "int first(int n) { return twice(n) + 1; }\n",
    "b.cpp": '#include "runtime.h"\n'
             "inline int twice(int n) { return 2 * n; }\n"
             "int first(int);\n"
             'int main() { printf("%d %d\\n", first(3), twice(4)); return 3; }\n',
}


class Link(SessionTest):
    def run_in(self, command):
        return subprocess.run(command, shell=True, cwd=self.directory, capture_output=True, encoding="latin-1")

    def make(self, sources, compiler):
        for name, text in sources.items():
            (self.directory / name).write_text(text)
        runtime = " ".join(str(path) for path in sorted((BUILD / "tests/programs/objects/runtime").glob("*.o")))
        objects = " ".join(f"{name}.o" for name in sources)
        for name in sources:
            done = self.run_in(f"{compiler} {name} -o {name}.o")
            self.assertEqual(done.returncode, 0, done.stderr)
        done = self.run_in(f"llvm-ar rcs runtime.a {runtime}")
        self.assertEqual(done.returncode, 0, done.stderr)
        return objects

    def link_both(self, inputs, options=""):
        lld = self.run_in(f"ld.lld -static -u malloc {options} {inputs} -o by_lld")
        self.assertEqual(lld.returncode, 0, lld.stderr)
        ours = self.run_in(f"{DRIVER} {options} -o by_ruk {inputs}")
        self.assertEqual(ours.returncode, 0, ours.stderr)
        self.assertEqual(ours.stderr, "")

    def run_program(self, name):
        status, printed = self.kiv("-nx", "-batch", "-ex", "run", name)
        return re.sub(r"\[New process \d+\]\n|\[Inferior \d+ exited\]\n", "", printed)

    def readelf(self, *options):
        done = self.run_in(f"llvm-readelf {' '.join(options)} by_ruk")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        return done.stdout

    def symbols(self, name):
        """Each defined symbol's value and the name of its section."""
        table = subprocess.run(["llvm-readelf", "-sW", name], cwd=self.directory, capture_output=True,
                               encoding="latin-1", check=True).stdout
        sections = subprocess.run(["llvm-readelf", "-SW", name], cwd=self.directory, capture_output=True,
                                  encoding="latin-1", check=True).stdout
        by_index = {int(m[1]): (m[2], int(m[3], 16))
                    for m in re.finditer(r"\[\s*(\d+)\] (\S+)\s+\S+\s+([0-9a-f]+)", sections)}
        found = {}
        for m in re.finditer(r"\d+: ([0-9a-f]+)\s+\d+ (\w+)\s+(\w+)\s+\w+\s+(\d+) (\S+)", table):
            section, start = by_index[int(m[4])]
            found[m[5]] = (section, int(m[1], 16) - start, m[2], m[3])
        return found

    def test_static_program_runs_as_the_one_that_ld_lld_links(self):
        objects = self.make(PROGRAM, CLANG)
        self.assertEqual(self.run_in("llvm-ar rcs extra.a member.c.o unneeded.c.o").returncode, 0)
        self.link_both("main.c.o callee.c.o extra.a runtime.a")

        self.assertEqual(self.run_program("by_ruk"), self.run_program("by_lld"))
        self.assertIn("hello from a linked program: 25 42\n[Inferior 1 (process 1001) exited with code 06]",
                      self.run_program("by_ruk"))

        ours, theirs = self.symbols("by_ruk"), self.symbols("by_lld")
        for name in ("main", "callee", "member_value", "counter", "greeting"):
            self.assertEqual(ours[name][2:], theirs[name][2:], name)
        self.assertNotIn("unneeded", ours, "only the archive member that is needed is linked")
        self.assertIn("EXEC (Executable file)", self.readelf("-h"))
        self.readelf("-S", "-s", "-r", "-l")

        # The call reaches the callee, and the lines are where the source has them.
        printed = self.kiv("-nx", "-batch", "-ex", "info line callee", "-ex", "x/2i callee",
                           "-ex", "disassemble main", "by_ruk")[1]
        address = re.search(r'Line 3 of "callee.c" starts at address (0x[0-9a-f]+) <callee>', printed)
        self.assertTrue(address, printed)
        callee = int(ours["callee"][1]) + int(re.search(r"\.text\s+PROGBITS\s+([0-9a-f]+)",
                                                           self.readelf("-SW"))[1], 16)
        self.assertEqual(int(address[1], 16), callee)
        self.assertRegex(printed, rf"bl\s+0x{callee:x} <callee>")

    def test_shared_inline_function_is_kept_once_and_unused_code_goes(self):
        self.make(SHARING, CLANG_CXX)
        self.link_both("a.cpp.o b.cpp.o runtime.a", "--gc-sections --eh-frame-hdr")
        self.assertEqual(self.run_program("by_ruk"), self.run_program("by_lld"))

        ours = self.symbols("by_ruk")
        self.assertNotIn("_Z15unused_functioni", ours)
        self.assertEqual(self.readelf("-sW").count("_Z5twicei"), 1)

        # One CIE serves every FDE, and the header's table lists them all, sorted.
        frames = self.run_in("llvm-dwarfdump --eh-frame by_ruk").stdout
        self.assertEqual(frames.count(" CIE"), 1, frames)
        fdes = frames.count(" FDE ")
        self.assertEqual(fdes, 3, frames)
        sections = self.readelf("-SW")
        header = re.search(r"\.eh_frame_hdr\s+PROGBITS\s+([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+)", sections)
        self.assertEqual(int(header[3], 16), 12 + 8 * fdes)
        image = (self.directory / "by_ruk").read_bytes()
        offset = int(header[2], 16)
        version, _, count_encoding, table_encoding, _, count = struct.unpack_from(">BBBBiI", image, offset)
        self.assertEqual((version, count_encoding, table_encoding, count), (1, 3, 0x3b, fdes))
        locations = [struct.unpack_from(">i", image, offset + 12 + 8 * i)[0] for i in range(count)]
        self.assertEqual(locations, sorted(locations))
        starts = sorted(int(m[1], 16) - int(header[1], 16) for m in re.finditer(r"pc=([0-9a-f]+)", frames))
        self.assertEqual(locations, starts)


if __name__ == "__main__":
    unittest.main()
