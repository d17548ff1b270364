"""PowerPC relocation kinds that a static link applies: GOT entries of position-independent code, the embedded
small-data forms, the split fields of VLE code and the branch-prediction bit; each word is read back from the linked
program."""
import re
import subprocess
import unittest

from session import BUILD, SessionTest

DRIVER = BUILD / "tests" / "ruk_link_driver"
HEADER = "--- !ELF\nFileHeader: {Class: ELFCLASS32, Machine: EM_PPC, Type: ET_REL, Data: ELFDATA2MSB}\n"

# One word of code for each relocation: two VLE small-data split fields against x, an e_li against z in the area
# that has no base register, two predicted conditional branches, a blr, and a load of x's pointer slot.
KINDS = (HEADER + "Sections:\n"
         "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
         " Content: '000000000000000070a0000041820000418200004e80002038600000'}\n"
         "  - {Name: .sdata, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], AddressAlign: 4,"
         " Content: '0000000000000000'}\n"
         "  - {Name: .PPC.EMB.sdata0, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], AddressAlign: 4,"
         " Content: '00000000000000000000000000000000'}\n"
         "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations:"
         " [{Offset: 0, Symbol: x, Type: 227}, {Offset: 4, Symbol: x, Type: 230}, {Offset: 8, Symbol: z, Type: 225},"
         " {Offset: 12, Symbol: _start, Type: R_PPC_REL14_BRTAKEN}, {Offset: 16, Symbol: ahead,"
         " Type: R_PPC_REL14_BRTAKEN}, {Offset: 26, Symbol: x, Type: 106}]}\n"
         "Symbols: [{Name: ahead, Section: .text, Value: 20}, {Name: x, Section: .sdata, Value: 4},"
         " {Name: z, Section: .PPC.EMB.sdata0, Value: 8}, {Name: _start, Section: .text, Binding: STB_GLOBAL}]\n")

# Three loads of small-data pointers: two of localsym, which share one slot, and one of localsym+4, which has its own.
POINTER_SLOTS = (HEADER + "Sections:\n"
                 "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                 " Content: '386000003860000038600000'}\n"
                 "  - {Name: .sdata, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], AddressAlign: 4,"
                 " Content: '0000000000000000'}\n"
                 "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations:"
                 " [{Offset: 2, Symbol: localsym, Type: 106}, {Offset: 6, Symbol: localsym, Type: 106},"
                 " {Offset: 10, Symbol: localsym, Type: 106, Addend: 4}]}\n"
                 "Symbols: [{Name: localsym, Section: .sdata, Value: 0}, {Name: _start, Section: .text,"
                 " Binding: STB_GLOBAL}]\n")

# Kinds that an input may not carry: one without a meaning, and one that only a dynamic linker reads.
UNKNOWN = (HEADER + "Sections:\n"
           "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
           " Content: '0000000000000000'}\n"
           "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations:"
           " [{Offset: 0, Symbol: _start, Type: 38}, {Offset: 4, Symbol: _start, Type: R_PPC_COPY}]}\n"
           "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL}]\n")

# An initial-exec access whose R_PPC_TLS marks an addi, which has no form without the thread pointer.
BAD_ACCESS = (HEADER + "Sections:\n"
              "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
              " Content: '806300003863000000000000'}\n"
              "  - {Name: .tbss, Type: SHT_NOBITS, Flags: [SHF_ALLOC, SHF_WRITE, SHF_TLS], Size: 4}\n"
              "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations:"
              " [{Offset: 2, Symbol: v, Type: R_PPC_GOT_TPREL16}, {Offset: 4, Symbol: v, Type: R_PPC_TLS}]}\n"
              "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL},"
              " {Name: v, Type: STT_TLS, Section: .tbss, Binding: STB_GLOBAL}]\n")

POSITION_INDEPENDENT = ("int value = 7;\n"
                        "int get(void) { return value; }\n"
                        "int _start(void) { return get(); }\n")

INDIRECT = ("static int impl(int x) { return x * 3; }\n"
            "static void* resolve_twice(void) { return (void*)impl; }\n"
            "int twice(int) __attribute__((ifunc(\"resolve_twice\")));\n"
            "int _start(void) { return twice(2); }\n")


class PpcRelocations(SessionTest):
    def run_in(self, command):
        return subprocess.run(command, shell=True, cwd=self.directory, capture_output=True, encoding="latin-1")

    def ok(self, command):
        done = self.run_in(command)
        self.assertEqual((done.returncode, done.stderr), (0, ""), command)
        return done.stdout

    def symbols(self, name):
        return {m[2]: int(m[1], 16) for m in re.finditer(r"\d+: ([0-9a-f]+)\s+\d+ \w+\s+\w+\s+\w+\s+\w+ (\S+)",
                                                          self.ok(f"llvm-readelf -sW {name}"))}

    def words(self, name, section):
        dump = self.ok(f"llvm-readelf -x {section} {name}")
        return [int(word, 16) for line in re.findall(r"^0x[0-9a-f]+ ((?:[0-9a-f]{8} ?)+)", dump, re.M)
                for word in line.split()]

    def test_small_data_vle_and_predicted_branches(self):
        (self.directory / "k.yaml").write_text(KINDS)
        self.ok("yaml2obj k.yaml -o k.o")
        self.ok(f"{DRIVER} -o k k.o")
        symbols = self.symbols("k")
        base = symbols["_SDA_BASE_"]
        code = self.words("k", ".text")
        # The split fields get x's offset from the small-data base: A puts its high five bits in RT, D in RA.
        offset = (symbols["x"] - base) & 0xffffffff
        low, high = offset & 0xffff, offset >> 16
        self.assertEqual(code[0], ((low >> 11) & 0x1f) << 21 | (low & 0x7ff))
        self.assertEqual(code[1], ((high >> 11) & 0x1f) << 16 | (high & 0x7ff))
        # Without a base register the e_li gets z's own address, and keeps its target register.
        address = symbols["z"] & 0xffff
        self.assertEqual(code[2], 0x00a00000 | (0x70107800 if address & 0x8000 else 0x70000000) | (address & 0x7ff))
        # Taken means the bit set for a forward branch and clear for a backward one.
        self.assertEqual(code[3:5], [0x41820000 | (-12 & 0xfffc), 0x41a20004])
        # x's pointer slot lies in a small-data area that the link adds, and holds x's address.
        slot = (base + (code[6] & 0xffff) - (0x10000 if code[6] & 0x8000 else 0)) & 0xffffffff
        sdata = self.ok("llvm-readelf -SW k")
        start = int(re.search(r"\.sdata\s+PROGBITS\s+([0-9a-f]+)", sdata)[1], 16)
        self.assertEqual(self.words("k", ".sdata")[(slot - start) // 4], symbols["x"])

    def test_small_data_pointers_with_an_addend_reach_their_own_slot(self):
        (self.directory / "s.yaml").write_text(POINTER_SLOTS)
        self.ok("yaml2obj s.yaml -o s.o")
        self.ok(f"{DRIVER} -o s s.o")
        symbols = self.symbols("s")
        start = int(re.search(r"\.sdata\s+PROGBITS\s+([0-9a-f]+)", self.ok("llvm-readelf -SW s"))[1], 16)
        data = self.words("s", ".sdata")
        slots = []
        for word in self.words("s", ".text"):
            self.assertEqual(word & 0xffff0000, 0x38600000)
            slot = (symbols["_SDA_BASE_"] + (word & 0xffff) - (0x10000 if word & 0x8000 else 0)) & 0xffffffff
            slots.append(data[(slot - start) // 4])
        self.assertEqual(slots, [symbols["localsym"], symbols["localsym"], symbols["localsym"] + 4])

    def test_kinds_without_a_meaning_here_fail_the_link_and_say_why(self):
        (self.directory / "u.yaml").write_text(UNKNOWN)
        self.ok("yaml2obj u.yaml -o u.o")
        done = self.run_in(f"{DRIVER} -o u u.o")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("u.o: unknown relocation type 38 for symbol _start\n", done.stderr)
        self.assertIn("u.o: relocation R_PPC_COPY is not yet supported for symbol _start\n", done.stderr)

    def test_a_thread_local_access_that_cannot_be_rewritten_fails_the_link(self):
        (self.directory / "t.yaml").write_text(BAD_ACCESS)
        self.ok("yaml2obj t.yaml -o t.o")
        done = self.run_in(f"{DRIVER} -o t t.o")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("t.o(.text+0x4): R_PPC_TLS reloc against `v': error 7\n", done.stderr)

    def test_position_independent_code_in_a_static_program_runs_as_ld_lld_links_it(self):
        (self.directory / "p.c").write_text(POSITION_INDEPENDENT)
        self.ok("clang --target=powerpc-unknown-linux-gnu -ffreestanding -O1 -fno-inline -fpic -msecure-plt"
                " -c p.c -o p.o")
        self.ok(f"{DRIVER} -o p p.o")
        self.ok("ld.lld -o p_lld p.o")
        # get finds value's address in the GOT, which the link filled.
        listing = self.ok("llvm-objdump -d --no-show-raw-insn p")
        body = listing[listing.index("<get>:"):]
        bl = int(re.search(r"([0-9a-f]+):\s+bl 0x", body)[1], 16)
        high, low = (int(n) for n in re.search(r"addis 30, 30, (-?\d+)\s+\S+\s+addi 30, 30, (-?\d+)", body).groups())
        got_pointer = (bl + 4 + (high << 16) + low) & 0xffffffff
        entry = got_pointer + int(re.search(r"lwz 3, (-?\d+)\(30\)", body)[1])
        sections = self.ok("llvm-readelf -SW p")
        got = int(re.search(r"\.got\s+PROGBITS\s+([0-9a-f]+)", sections)[1], 16)
        self.assertEqual(self.words("p", ".got")[(entry - got) // 4], self.symbols("p")["value"])
        for name in ("p", "p_lld"):
            status, printed = self.kiv("-nx", "-batch", "-ex", "run", name)
            self.assertIn("exited with code 07]", printed, name)

    def test_a_static_program_calls_an_indirect_function_through_a_slot_that_its_resolver_fills(self):
        (self.directory / "i.c").write_text(INDIRECT)
        self.ok("clang --target=powerpc-unknown-linux-gnu -ffreestanding -O1 -fno-inline -fno-pic -c i.c -o i.o")
        self.ok(f"{DRIVER} -o i i.o")
        symbols = self.symbols("i")
        listing = self.ok("llvm-objdump -d --no-show-raw-insn i")
        call = int(re.search(r"bl 0x([0-9a-f]+) <twice>", listing)[1], 16)
        self.assertEqual(call, symbols["twice"])
        stub = listing[listing.index("<twice>:"):]
        high, low = (int(n) for n in re.search(r"lis 11, (-?\d+)\s+\S+\s+lwz 11, (-?\d+)\(11\)", stub).groups())
        relocs = self.ok("llvm-readelf -rW i")
        slot, addend = re.search(r"^([0-9a-f]{8})\s+000000f8 R_PPC_IRELATIVE\s+([0-9a-f]+)", relocs, re.M).groups()
        self.assertEqual(((high << 16) + low) & 0xffffffff, int(slot, 16))
        self.assertEqual(int(addend, 16), symbols["resolve_twice"])
        self.ok("ld.lld -o i_lld i.o")
        self.assertIn("R_PPC_IRELATIVE", self.ok("llvm-readelf -r i_lld"))

    def test_a_relocatable_link_moves_the_got2_offsets_of_plt_calls(self):
        # Two units of large-model position-independent code, each with its ".got2"; in the merged object the second
        # unit's calls name its part of the one ".got2".
        for name, prefix in (("a", "a"), ("b", "b")):
            (self.directory / f"{name}.c").write_text(f"int {prefix}_helper(int x) {{ return x + 1; }}\n"
                                                      f"int {prefix}_call(int x) {{ return {prefix}_helper(x); }}\n")
            self.ok(f"clang --target=powerpc-unknown-linux-gnu -ffreestanding -O1 -fno-inline -fPIC -msecure-plt"
                    f" -c {name}.c -o {name}.o")
        self.ok(f"{DRIVER} -r -o ab.o a.o b.o")
        first = re.search(r"\.got2\s+PROGBITS\s+[0-9a-f]+ [0-9a-f]+ ([0-9a-f]+)", self.ok("llvm-readelf -SW a.o"))
        calls = dict(re.findall(r"R_PPC_PLTREL24\s+[0-9a-f]+\s+(\w+) \+ ([0-9a-f]+)", self.ok("llvm-readelf -rW ab.o")))
        self.assertEqual(calls, {"a_helper": "8000", "b_helper": f"{0x8000 + int(first[1], 16):x}"})


if __name__ == "__main__":
    unittest.main()
