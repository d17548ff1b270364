"""Loading each kind of file that the object-file library reads."""
# needs: bytes (clang-O0 clang-O0-nodebug)
import shutil
import subprocess
import unittest

from session import KIV, SessionTest, program

CLANG = "clang --target=powerpc-unknown-eabi -gdwarf-4 -c"


class Formats(SessionTest):
    def make(self, command, **files):
        for name, text in files.items():
            (self.directory / name.replace("_", ".")).write_text(text)
        subprocess.run(command, shell=True, check=True, cwd=self.directory)

    def make_elf(self, body, header="Data: ELFDATA2MSB, Type: ET_EXEC"):
        self.make("yaml2obj elf.yaml -o elf",
                  elf_yaml=f"--- !ELF\nFileHeader: {{Class: ELFCLASS32, Machine: EM_PPC, {header}}}\n{body}\n")

    def session(self, *commands):
        return self.kiv("-nx", "-batch", *(word for command in commands for word in ("-ex", command)))[1]

    def test_executable(self):
        load = "file " + program("bytes.clang-O0-nodebug")
        printed = self.session(load, "info files", "info symbol main")
        self.assertIn("file type elf32-amiga.\n\tEntry point: 0x10", printed)
        self.assertIn("\t0x00001000 - 0x00001010 is .bytes\n", printed)
        self.assertIn("main in section .text\n", printed)
        self.assertIn("file type elf32-powerpc.", self.session("set zelktarget elf32-powerpc", load, "info files"))
        self.assertIn("not in executable format: File format not recognized", self.session(f"file {KIV}"))

    def test_little_endian_object(self):
        self.make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Size: 4}]",
                      "Data: ELFDATA2LSB, Type: ET_REL")
        self.assertIn("file type elf32-powerpcle.", self.session("file elf", "info files"))

    def test_a_fault_found_in_recognising_a_file_is_told_once(self):
        # Every format that reads the file as ELF finds it, and the program's file is read twice, as the program and
        # for its symbols.
        self.make_elf("Sections: [{Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Size: 4}]",
                      "Data: ELFDATA2MSB, Type: ET_EXEC, EShStrNdx: 40")
        warning = f"RUK: warning: {self.directory}/elf has a corrupt string table index - ignoring\n"
        for printed in (self.session("file elf"), self.kiv("-nx", "-batch", "elf")[1],
                        self.session("add-inferior -copies 2 -exec elf")):
            self.assertEqual(printed.count(warning), 1, printed)
        # Each command that reads it tells it.
        for commands in (("file elf", "exec-file elf"), ("add-inferior -exec elf", "inferior 2", "clone-inferior")):
            printed = self.session(*commands)
            self.assertEqual(printed.count(warning), 2, printed)

    def test_unlinked_object_has_its_debugging_sections_relocated(self):
        self.make(f"{CLANG} two.cpp", two_cpp="struct s { int member; };\n"
                  "inline int twice(int n) { return 2 * n; }\n"
                  "int first(s* p) { return p->member; }\n"
                  "int second(int n) { return twice(n); }\n")
        printed = self.session("file two.o", "info line second", "ptype struct s", "ptype twice")
        self.assertRegex(printed, r'Line 4 of "two.cpp" starts at address 0x[1-9a-f][0-9a-f]* <second\(int\)>')
        self.assertIn("type = struct s {\n    int member;\n}\ntype = int (int)\n", printed)

    def test_writable_object_is_left_as_it_was(self):
        self.make(f"{CLANG} two.cpp", two_cpp="inline int twice(int n) { return 2 * n; }\n"
                  "int second(int n) { return twice(n); }\n")
        before = (self.directory / "two.o").read_bytes()
        self.assertIn(b"GROUP", subprocess.run(["llvm-readelf", "-S", "two.o"], cwd=self.directory,
                                               capture_output=True, check=True).stdout)
        self.session("set write on", "exec-file two.o", "exec-file")
        self.assertEqual((self.directory / "two.o").read_bytes(), before)

    def test_stripped_shared_object(self):
        self.make(f"{CLANG} -fPIC lib.c && ld.lld -shared -s --version-script=lib.map lib.o -o lib.so",
                  lib_c="int greet(void) { return 1; }\n", lib_map="V1 { global: greet; };\n")
        self.assertEqual(self.session("file lib.so", "info symbol greet"), "greet in section .text\n")

    def test_debug_file_by_build_id(self):
        self.make(f"{CLANG} p.c && mkdir -p debug/.build-id/12 && ld.lld -e f --build-id=0x1234abcd p.o -o p && "
                  "llvm-objcopy --only-keep-debug p debug/.build-id/12/34abcd.debug && llvm-objcopy --strip-debug p",
                  p_c="int f(short n) { return n; }\n")
        self.assertEqual(self.session(f"set debug-file-directory {self.directory}/debug", "file p", "ptype f"),
                         "type = int (short)\n")

    def test_vector_attribute_chooses_the_machine(self):
        self.make_elf("Sections: [{Name: .gnu.attributes, Type: 0x6ffffff5, "
                      "Content: 410000000f676e750001000000070803}]")
        self.assertEqual(self.session("file elf", "show architecture"),
                         "The target architecture is set automatically (currently powerpc:e500)\n")

    def test_plt_stubs(self):
        self.make_elf("""
Sections:
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x1000,
     Content: 3d600000816b20007d6903a64e8004206000000038000000}
  - {Name: .plt, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], Address: 0x2000, Content: '00001010'}
  - {Name: .rela.plt, Type: SHT_RELA, Link: .dynsym,
     Relocations: [{Offset: 0x2000, Symbol: puts, Type: R_PPC_JMP_SLOT}]}
DynamicSymbols: [{Name: puts, Type: STT_FUNC, Binding: STB_GLOBAL}]""")
        printed = self.session("file elf", "info symbol 0x1000", "info functions plt")
        self.assertRegex(printed, r"^puts(@plt)? in section .text\n")
        self.assertIn("0x00001000  puts@plt\n", printed)

    def test_raw_images(self):
        (self.directory / "dump-1.bin").write_bytes(b"12345")
        self.assertIn("\t0x00000000 - 0x00000005 is .data\n",
                      self.session("set zelktarget binary", "file dump-1.bin", "info files"))
        (self.directory / "boot.img").write_bytes(bytes(450) + b"\x41" + bytes(59) + b"\x55\xaa" + bytes(512 + 8))
        self.assertIn("\t0x00000000 - 0x00000008 is .data\n",
                      self.session("set zelktarget ppcboot", "file boot.img", "info files"))

    def test_patching_in_place(self):
        shutil.copy(program("bytes.clang-O0"), self.directory / "p")
        self.assertEqual(self.session("set write on", "file p", "set var bytes[1] = 9"), "")
        self.assertEqual(self.session("file p", "x/xw bytes"), "0x1000 <bytes>:\t0x01090304\n")


if __name__ == "__main__":
    unittest.main()
