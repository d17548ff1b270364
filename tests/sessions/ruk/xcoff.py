"""XCOFF files, which the debugger opens as executables but takes no symbols from."""
import subprocess
import unittest

from session import SessionTest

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


if __name__ == "__main__":
    unittest.main()
