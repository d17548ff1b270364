"""Position-independent PowerPC code linked into shared objects and into programs that use them: each word that the
link relocated is read back with llvm-objdump and checked against the GOT, PLT and dynamic relocations that
llvm-readelf shows, and against what ld.lld makes of the same objects."""
import re
import subprocess
import unittest

from session import BUILD, SessionTest

DRIVER = BUILD / "tests" / "ruk_link_driver"
PIC = "clang --target=powerpc-unknown-linux-gnu -ffreestanding -O1 -fno-inline -fpic -msecure-plt -c"
NON_PIC = "clang --target=powerpc-unknown-linux-gnu -ffreestanding -O1 -fno-inline -fno-pic -c"

LIBRARY = ("int lib_data = 5;\n"
           "int helper(int x) { return x + 1; }\n"
           "int lib_twice(int x) { return 2 * x + lib_data + helper(x); }\n"
           "int* lib_address(void) { return &lib_data; }\n")
SCRIPT = "VERS_1 { global: lib_twice; lib_data; lib_address; helper; local: *; };\n"
PROGRAM = ("int lib_twice(int);\n"
           "int* lib_address(void);\n"
           "extern int lib_data;\n"
           "int (*pointer)(int) = lib_twice;\n"
           "int _start(void) { return lib_twice(3) + lib_data + *lib_address() + pointer(1); }\n")
THREAD_LOCAL = ("__thread int tls_global = 3;\n"
                "static __thread int tls_local = 4;\n"
                "int get_global(void) { return tls_global; }\n"
                "int* get_local(void) { return &tls_local; }\n")
THREAD_PROGRAM = ("extern __thread int tls_global;\n"
                  "__thread int mine = 9;\n"
                  "int _start(void) { return tls_global + mine; }\n")


def signed16(text):
    value = int(text, 0)
    return value - 0x10000 if value >= 0x8000 else value


class PpcDynamic(SessionTest):
    def run_in(self, command):
        return subprocess.run(command, shell=True, cwd=self.directory, capture_output=True, encoding="latin-1")

    def ok(self, command):
        done = self.run_in(command)
        self.assertEqual(done.returncode, 0, f"{command}: {done.stderr}")
        return done.stdout

    def compile(self, name, text, compiler):
        (self.directory / name).write_text(text)
        self.ok(f"{compiler} {name} -o {name}.o")

    def code(self, name):
        """The disassembly as (address, instruction) pairs, and the address of each function."""
        listing = self.ok(f"llvm-objdump -d --no-show-raw-insn {name}")
        lines = [(int(m[1], 16), re.sub(r"\s+", " ", m[2]).strip())
                 for m in re.finditer(r"^\s*([0-9a-f]+):\s+(.*)$", listing, re.M)]
        functions = {m[2]: int(m[1], 16) for m in re.finditer(r"^([0-9a-f]+) <([^>]+)>:", listing, re.M)}
        return lines, functions

    def function(self, lines, functions, name):
        start = functions[name]
        later = [address for address in functions.values() if address > start]
        end = min(later) if later else 1 << 32
        return [(address, text) for address, text in lines if start <= address < end]

    def relocations(self, name):
        """Each dynamic relocation as (offset, type, symbol or "")."""
        text = self.ok(f"llvm-readelf -rW {name}")
        return [(int(m[1], 16), m[2], m[3] or "")
                for m in re.finditer(r"^([0-9a-f]{8})[ \t]+[0-9a-f]+[ \t]+(R_PPC_\w+)[ \t]+(?:[0-9a-f]+[ \t]+([^ \t\n]+))?", text,
                                     re.M)]

    def sections(self, name):
        text = self.ok(f"llvm-readelf -SW {name}")
        return {m[1]: (m[2], int(m[3], 16), int(m[4], 16), int(m[5], 16))
                for m in re.finditer(r"\] (\S+)\s+(\S+)\s+([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+)", text)}

    def tag(self, name, tag):
        return int(re.search(rf"\({tag}\)\s+(0x[0-9a-f]+)", self.ok(f"llvm-readelf -d {name}"))[1], 16)

    def word(self, name, address):
        """The 32-bit word that the file holds at ADDRESS."""
        for kind, start, offset, size in self.sections(name).values():
            if kind != "NOBITS" and start and start <= address < start + size:
                data = (self.directory / name).read_bytes()
                return int.from_bytes(data[offset + address - start:offset + address - start + 4], "big")
        self.fail(f"no contents at 0x{address:x}")

    def got_pointer(self, body):
        """What r30 holds after the bcl, addis, addi that find the GOT."""
        for at, (address, text) in enumerate(body):
            if re.fullmatch(r"bl 0x[0-9a-f]+ <.*>", text) and body[at + 1][1] == "mflr 30":
                high = re.fullmatch(r"addis 30, 30, (-?\d+)", body[at + 2][1])
                low = re.fullmatch(r"addi 30, 30, (-?\d+)", body[at + 3][1])
                self.assertTrue(high and low, body)
                return (address + 4 + (int(high[1]) << 16) + int(low[1])) & 0xffffffff
        self.fail(f"no GOT pointer in {body}")

    def calls(self, body):
        """The targets of the calls, but for the one to the next instruction that finds the GOT."""
        return [int(m[1], 16) for address, text in body
                if (m := re.fullmatch(r"bl 0x([0-9a-f]+)( <.*>)?", text)) and int(m[1], 16) != address + 4]

    def slot_of_stub(self, lines, stub, got):
        """The PLT slot that a call stub at STUB loads: relative to r30 in a shared object, absolute in a program."""
        words = [text for address, text in lines if stub <= address < stub + 16]
        near = re.fullmatch(r"lwz 11, (-?\d+)\(30\)", words[0])
        if near:
            self.assertEqual(words[1:3], ["mtctr 11", "bctr"])
            return (got + int(near[1])) & 0xffffffff
        high = re.fullmatch(r"lis 11, (-?\d+)", words[0])
        low = re.fullmatch(r"lwz 11, (-?\d+)\(11\)", words[1])
        self.assertTrue(high and low, words)
        self.assertEqual(words[2:4], ["mtctr 11", "bctr"])
        return ((int(high[1]) << 16) + int(low[1])) & 0xffffffff

    def make_library(self, options=""):
        self.compile("lib.c", LIBRARY, f"{PIC} {options}")
        (self.directory / "lib.map").write_text(SCRIPT)
        self.ok(f"{DRIVER} --shared --soname libx.so --version-script lib.map -o libx.so lib.c.o")
        self.ok("ld.lld -shared --soname libx.so --version-script lib.map -o libx_lld.so lib.c.o")

    def test_position_independent_code_reaches_data_through_the_got_and_calls_through_the_plt(self):
        self.make_library()
        lines, functions = self.code("libx.so")
        relocs = self.relocations("libx.so")
        got = self.tag("libx.so", "PPC_GOT")
        body = self.function(lines, functions, "lib_twice")
        self.assertEqual(self.got_pointer(body), got)
        # The GOT word of lib_data gets its address from the dynamic linker.
        loads = [int(m[1]) for _, text in body if (m := re.fullmatch(r"lwz 4, (-?\d+)\(30\)", text))]
        self.assertEqual(len(loads), 1, body)
        self.assertIn((got + loads[0], "R_PPC_GLOB_DAT", "lib_data@@VERS_1"), relocs)
        # The call of the exported helper goes through its PLT slot, which starts at the branch table in ".glink".
        glink = self.sections("libx.so")[".glink"]
        (stub,) = self.calls(body)
        self.assertTrue(glink[1] <= stub < glink[1] + glink[3])
        slot = self.slot_of_stub(lines, stub, got)
        self.assertIn((slot, "R_PPC_JMP_SLOT", "helper@@VERS_1"), relocs)
        lazy = self.word("libx.so", slot)
        self.assertTrue(glink[1] <= lazy <= glink[1] + glink[3] - 64, hex(lazy))
        # The word at the GOT pointer is the address of ".dynamic".
        self.assertEqual(self.word("libx.so", got), self.sections("libx.so")[".dynamic"][1])
        # ld.lld places the code the same way and exports the same symbols.
        lld_lines, lld_functions = self.code("libx_lld.so")
        text, lld_text = self.sections("libx.so")[".text"][1], self.sections("libx_lld.so")[".text"][1]
        for name in ("helper", "lib_twice", "lib_address"):
            self.assertEqual(functions[name] - text, lld_functions[name] - lld_text, name)
        self.assertEqual(sorted((t, s) for _, t, s in relocs),
                         sorted((t, s) for _, t, s in self.relocations("libx_lld.so")))

    def test_a_program_calls_a_shared_object_through_call_stubs_and_copies_its_data(self):
        self.make_library()
        self.compile("main.c", PROGRAM, NON_PIC)
        self.ok(f"{DRIVER} --secure-plt -o prog main.c.o libx.so")
        lines, functions = self.code("prog")
        relocs = self.relocations("prog")
        body = self.function(lines, functions, "_start")
        (stub, other) = self.calls(body)
        self.assertIn((self.slot_of_stub(lines, stub, 0), "R_PPC_JMP_SLOT", "lib_twice@VERS_1"), relocs)
        self.assertIn((self.slot_of_stub(lines, other, 0), "R_PPC_JMP_SLOT", "lib_address@VERS_1"), relocs)
        # lib_data is read from its copy in the program, which a copy relocation fills.
        high = next(int(m[1]) for _, t in body if (m := re.fullmatch(r"lis 4, (-?\d+)", t)))
        low = next(int(m[1]) for _, t in body if (m := re.fullmatch(r"lwz 4, (-?\d+)\(4\)", t)))
        self.assertIn((((high << 16) + low) & 0xffffffff, "R_PPC_COPY", "lib_data@VERS_1"), relocs)
        # The program takes lib_twice's address, which is then its call stub's, for the program and the library.
        data = self.sections("prog")[".data"][1]
        self.assertEqual(self.word("prog", data), stub)
        self.assertRegex(self.ok("llvm-readelf --dyn-syms prog"), rf"{stub:08x}\s+0 FUNC\s+GLOBAL DEFAULT\s+UND "
                                                                 r"lib_twice@VERS_1")
        # What the loader reads: the run-time linker, the library and the version that it must have.
        interp = self.sections("prog")[".interp"]
        self.assertEqual((self.directory / "prog").read_bytes()[interp[2]:interp[2] + interp[3]],
                         b"sys:libs/runtime-linker\0")
        self.assertIn("Shared library: [libx.so]", self.ok("llvm-readelf -d prog"))
        self.assertRegex(self.ok("llvm-readelf -V prog"), r"File: libx.so\s+Cnt: 1\s+0x[0-9a-f]+:\s+Name: VERS_1")
        # The debugger names the stubs and the branch table behind them.
        status, printed = self.kiv("-nx", "-batch", "-ex", f"info symbol 0x{stub:x}", "-ex",
                                   f"info symbol 0x{self.word('prog', self.slot_of_stub(lines, stub, 0)):x}", "prog")
        self.assertIn("lib_twice@plt in section .glink\n__glink in section .glink\n", printed)
        # ld.lld asks the dynamic linker for the same, but that it relocates the pointer itself where this link
        # gives lib_twice the address of its stub.
        self.ok("ld.lld -o prog_lld main.c.o libx_lld.so")
        self.assertEqual(sorted((t, s) for _, t, s in relocs),
                         sorted((t, s) for _, t, s in self.relocations("prog_lld") if t != "R_PPC_ADDR32"))

    def test_the_old_plt_is_a_table_of_code_that_the_dynamic_linker_writes(self):
        self.make_library()
        self.compile("main.c", PROGRAM, NON_PIC)
        self.ok(f"{DRIVER} --bss-plt -o prog main.c.o libx.so")
        lines, functions = self.code("prog")
        plt = self.sections("prog")[".plt"]
        self.assertEqual((plt[0], plt[3]), ("NOBITS", 72 + 2 * 12))
        relocs = self.relocations("prog")
        first, second = self.calls(self.function(lines, functions, "_start"))
        self.assertEqual((first, second), (plt[1] + 72, plt[1] + 80))
        self.assertIn((first, "R_PPC_JMP_SLOT", "lib_twice@VERS_1"), relocs)
        self.assertIn((second, "R_PPC_JMP_SLOT", "lib_address@VERS_1"), relocs)
        self.assertEqual(self.tag("prog", "PLTGOT"), plt[1])
        self.assertNotIn("PPC_GOT", self.ok("llvm-readelf -d prog"))
        # The GOT starts with a blrl before its pointer, for code that wants to find it.
        got = self.sections("prog")[".got"][1]
        self.assertEqual((self.word("prog", got), self.word("prog", got + 4)),
                         (0x4e800021, self.sections("prog")[".dynamic"][1]))

    def test_the_call_stubs_have_a_call_frame_description(self):
        # Only the resolver moves the return address, into r0 while it finds the GOT.
        self.make_library("-funwind-tables")
        _, start, _, size = self.sections("libx.so")[".glink"]
        frames = self.ok("llvm-dwarfdump --eh-frame libx.so")
        fde = frames[frames.index(f"pc={start:08x}...{start + size:08x}"):]
        self.assertEqual(re.findall(r"DW_CFA_\w+: [^\n]*", fde)[:4],
                         [f"DW_CFA_advance_loc: {size - 56}", "DW_CFA_register: LR R0", "DW_CFA_advance_loc: 16",
                          "DW_CFA_restore_extended: LR"])

    def test_old_position_independent_code_finds_the_got_through_its_blrl(self):
        # Without R_PPC_REL16 the code calls the word before the GOT pointer, whose blrl hands the pointer back.
        self.compile("lib.c", LIBRARY, PIC.replace(" -msecure-plt", ""))
        (self.directory / "lib.map").write_text(SCRIPT)
        self.ok(f"{DRIVER} --shared --soname libx.so --version-script lib.map -o libx.so lib.c.o")
        lines, functions = self.code("libx.so")
        body = self.function(lines, functions, "lib_twice")
        blrl = next(int(m[1], 16) for _, t in body if (m := re.fullmatch(r"bl 0x([0-9a-f]+) <.*\+0x[0-9a-f]+>", t)))
        self.assertEqual(self.word("libx.so", blrl), 0x4e800021)
        got = blrl + 4
        self.assertEqual(self.word("libx.so", got), self.sections("libx.so")[".dynamic"][1])
        load = next(int(m[1]) for _, t in body if (m := re.fullmatch(r"lwz 4, (-?\d+)\(30\)", t)))
        self.assertIn((got + load, "R_PPC_GLOB_DAT", "lib_data@@VERS_1"), self.relocations("libx.so"))

    def test_thread_local_storage_of_a_shared_object_and_of_the_program_that_uses_it(self):
        self.compile("tls.c", THREAD_LOCAL, PIC)
        self.ok(f"{DRIVER} --shared --soname libt.so -o libt.so tls.c.o")
        self.ok("ld.lld -shared --soname libt.so -o libt_lld.so tls.c.o")
        lines, functions = self.code("libt.so")
        relocs = self.relocations("libt.so")
        got = self.tag("libt.so", "PPC_GOT")
        # General dynamic: r3 points at the module and offset pair of tls_global.
        body = self.function(lines, functions, "get_global")
        self.assertEqual(self.got_pointer(body), got)
        pair = next(got + int(m[1]) for _, t in body if (m := re.fullmatch(r"addi 3, 30, (-?\d+)", t)))
        self.assertIn((pair, "R_PPC_DTPMOD32", "tls_global"), relocs)
        self.assertIn((pair + 4, "R_PPC_DTPREL32", "tls_global"), relocs)
        (call,) = self.calls(body)
        self.assertIn((self.slot_of_stub(lines, call, got), "R_PPC_JMP_SLOT", "__tls_get_addr"), relocs)
        # Local dynamic: the module's own pair, and tls_local 4 bytes into the block, biased by 0x8000.
        body = self.function(lines, functions, "get_local")
        pair = next(got + int(m[1]) for _, t in body if (m := re.fullmatch(r"addi 3, 30, (-?\d+)", t)))
        self.assertIn((pair, "R_PPC_DTPMOD32", ""), relocs)
        offset = [t for _, t in body if t.startswith(("addis 3, 3,", "addi 3, 3,"))]
        self.assertEqual(offset, ["addis 3, 3, 0", "addi 3, 3, -32764"])
        lld_lines, lld_functions = self.code("libt_lld.so")
        self.assertEqual(offset, [t for _, t in self.function(lld_lines, lld_functions, "get_local")
                                  if t.startswith(("addis 3, 3,", "addi 3, 3,"))])
        self.assertEqual(sorted(t for _, t, _ in relocs), sorted(t for _, t, _ in self.relocations("libt_lld.so")))

        # A program's general-dynamic accesses become initial exec for the library's variable and local exec for
        # its own; no call of __tls_get_addr is left.
        self.compile("main.c", THREAD_PROGRAM, PIC)
        self.ok(f"{DRIVER} -o prog main.c.o libt.so")
        self.ok("ld.lld --allow-shlib-undefined -o prog_lld main.c.o libt_lld.so")
        lines, functions = self.code("prog")
        body = [t for _, t in self.function(lines, functions, "_start")]
        pointer = self.got_pointer(self.function(lines, functions, "_start"))
        entry = next(int(m[1]) for t in body if (m := re.fullmatch(r"lwz 3, (-?\d+)\(30\)", t)))
        self.assertIn(((pointer + entry) & 0xffffffff, "R_PPC_TPREL32", "tls_global"), self.relocations("prog"))
        self.assertIn("add 3, 3, 2", body)
        self.assertNotIn(".glink", self.sections("prog"))
        local_exec = body[body.index("addis 3, 2, 0"):][:2]
        self.assertEqual(local_exec, ["addis 3, 2, 0", "addi 3, 3, -28672"])
        lld_lines, lld_functions = self.code("prog_lld")
        lld_body = [t for _, t in self.function(lld_lines, lld_functions, "_start")]
        self.assertEqual(lld_body[lld_body.index("addis 3, 2, 0"):][:2], local_exec)
        self.assertIn("add 3, 3, 2", lld_body)

    def test_initial_exec_in_a_shared_object_needs_static_thread_local_storage(self):
        self.compile("ie.c", "extern __thread int v;\nint get(void) { return v; }\n",
                     PIC + " -ftls-model=initial-exec")
        self.ok(f"{DRIVER} --shared -o ie.so ie.c.o")
        self.assertRegex(self.ok("llvm-readelf -d ie.so"), r"\(FLAGS\)\s+STATIC_TLS")
        lines, functions = self.code("ie.so")
        body = self.function(lines, functions, "get")
        entry = next(int(m[1]) for _, t in body if (m := re.fullmatch(r"lwz 3, (-?\d+)\(30\)", t)))
        self.assertIn(((self.got_pointer(body) + entry) & 0xffffffff, "R_PPC_TPREL32", "v"),
                      self.relocations("ie.so"))
        self.assertIn("add 3, 3, 2", [t for _, t in body])


if __name__ == "__main__":
    unittest.main()
