"""XCOFF files, which the debugger opens as executables but takes no symbols from."""
import subprocess
import unittest

from session import BUILD, SessionTest

DRIVER = BUILD / "tests" / "ruk_link_driver"

EXECUTABLE = """--- !XCOFF
FileHeader: {MagicNumber: 0x1DF, Flags: 0x0002}
AuxiliaryHeader: {Magic: 0x010B, EntryPointAddr: 0x10000100, TextStartAddr: 0x10000100, DataStartAddr: 0x20000200,
  SecNumOfEntryPoint: 1, SecNumOfText: 1, SecNumOfData: 2, TextSectionSize: 8, DataSectionSize: 4}
Sections:
  - {Name: .text, Address: 0x10000100, Flags: [STYP_TEXT], SectionData: '3860002a4e800020'}
  - {Name: .data, Address: 0x20000200, Flags: [STYP_DATA], SectionData: '12345678'}
Symbols:
  - {Name: .main, Value: 0x10000100, Section: .text, StorageClass: C_EXT}
"""


class Xcoff(SessionTest):
    def session(self, *commands):
        return self.kiv("-nx", "-batch", *(word for command in commands for word in ("-ex", command)))[1]

    def setUp(self):
        super().setUp()
        (self.directory / "x.yaml").write_text(EXECUTABLE)
        subprocess.run(["yaml2obj", "x.yaml", "-o", "x"], check=True, cwd=self.directory)

    def test_executable(self):
        printed = self.session("exec-file x", "info files", "x/2x 0x10000100", "x/x 0x20000200")
        self.assertIn("\t`" + str(self.directory / "x") + "', file type aixcoff-rs6000.\n\tEntry point: 0x10000100\n"
                      "\t0x10000100 - 0x10000108 is .text\n\t0x20000200 - 0x20000204 is .data\n", printed)
        self.assertIn("0x10000100:\t0x3860002a\t0x4e800020\n", printed)
        self.assertIn("0x20000200:\t0x12345678\n", printed)

    def test_control_characters_in_section_names_are_escaped(self):
        (self.directory / "c.yaml").write_text(EXECUTABLE.replace("Name: .data", r'Name: "\e[31m\x07"'))
        subprocess.run(["yaml2obj", "c.yaml", "-o", "c"], check=True, cwd=self.directory)
        printed = self.session("exec-file c", "info files", "maint info sections DATA")
        self.assertIn("\t0x20000200 - 0x20000204 is \\e[31m\\a\n", printed)
        self.assertIn("    0x20000200->0x20000204 at 0x000000b4: \\e[31m\\a ALLOC LOAD DATA HAS_CONTENTS\n", printed)
        self.assertNotIn("\033", printed)

    def test_symbols_are_refused(self):
        self.assertEqual(self.session("symbol-file x"),
                         "I'm sorry, Dave, I can't do that.  Symbol format `aixcoff-rs6000' unknown.\n")

    def test_object_left_unchanged(self):
        (self.directory / "o.c").write_text("int f(int n) { return n + 1; }\n")
        subprocess.run("clang --target=powerpc-ibm-aix -fintegrated-as -c o.c -o o.o", shell=True, check=True,
                       cwd=self.directory)
        before = (self.directory / "o.o").read_bytes()
        self.session("set write on", "exec-file o.o", "exec-file")
        self.assertEqual((self.directory / "o.o").read_bytes(), before)

    def test_linked_program(self):
        """A program that the library's XCOFF linker made, calling a function that it imports through glue code."""
        (self.directory / "p.c").write_text("extern int imported(int);\nint main(void) { return imported(2); }\n")
        subprocess.run("clang --target=powerpc-ibm-aix -fintegrated-as -O1 -c p.c -o p.o", shell=True, check=True,
                       cwd=self.directory)
        subprocess.run([DRIVER, "--xcoff", "--entry", "main", "--import", "imported=/usr/lib/libc.a(shr.o)", "-o",
                        "p", "p.o"], check=True, cwd=self.directory)
        printed = self.session("exec-file p", "info files", "x/2x 0x100000e0")
        self.assertIn("\t`" + str(self.directory / "p") + "', file type aixcoff-rs6000.\n", printed)
        self.assertRegex(printed, r"\t0x100000e0 - 0x10000[0-9a-f]+ is \.text\n\t0x20000000 - 0x20000[0-9a-f]+ is "
                                  r"\.data\n")
        self.assertIn("0x100000e0:\t0x81820000\t0x90410014\n", printed)


if __name__ == "__main__":
    unittest.main()
