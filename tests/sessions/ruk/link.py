"""Programs that the object-file library links, run under the debugger beside the same objects linked by ld.lld."""
import os
import re
import resource
import struct
import subprocess
import unittest
import zlib

from session import BUILD, SOURCES, SessionTest, bounded_memory, without_refusal_notices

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

# Two units that each have strings of their own in the debugging information.
SPLIT_UNITS = {
    "first.c": "int second(int n);\n"
               "int first(int n)\n"
               "{\n"
               "    return second(n) + 1;\n"
               "}\n"
               "int _start(void) { return first(2); }\n",
    "second.c": "int second(int n)\n"
                "{\n"
                "    int doubled = n * 2;\n"
                "    return doubled;\n"
                "}\n",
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


# Two units that share an inline function, a template instance and an inline variable: each is a COMDAT group of
# both objects, and the functions' groups hold their relocations too.
GROUPS = {
    "a.cpp": "int counter = 5;\n"
             "inline int shared_value = 7;\n"
             "inline int twice(int n) { return 2 * n + counter; }\n"
             "template <typename T> T triple(T n) { return 3 * n + shared_value; }\n"
             "int first(int n) { return twice(n) + triple(n) + 1; }\n",
    "b.cpp": '#include "runtime.h"\n'
             "inline int shared_value = 7;\n"
             "extern int counter;\n"
             "inline int twice(int n) { return 2 * n + counter; }\n"
             "template <typename T> T triple(T n) { return 3 * n + shared_value; }\n"
             "int first(int);\n"
             'int main() { printf("%d %d %d %d\\n", first(3), twice(4), triple(5), shared_value); return 3; }\n',
}
GROUP_SIGNATURES = {"_Z5twicei", "_Z6tripleIiET_S0_", "shared_value"}


def elf_sections(image):
    """Each section header of a big-endian ELF32 file: its index, name, header offset and ten fields."""
    table, = struct.unpack_from(">I", image, 0x20)
    count, names_index = struct.unpack_from(">HH", image, 0x30)
    headers = [struct.unpack_from(">10I", image, table + 40 * i) for i in range(count)]
    names = headers[names_index][4]
    return [(i, image[names + h[0]:image.index(b"\0", names + h[0])].decode(), table + 40 * i, h)
            for i, h in enumerate(headers)]


def damage_groups(image, kind):
    """The first two groups of an object, damaged as KIND says."""
    sections = elf_sections(image)
    first, second = [s for s in sections if s[3][1] == 17][:2]
    member, = struct.unpack_from(">I", image, first[3][4] + 4)
    if kind == "member out of range":
        struct.pack_into(">I", image, first[3][4] + 4, len(sections) + 50)
    elif kind == "empty group":
        struct.pack_into(">I", image, first[2] + 20, 0)
    elif kind == "member of two groups":
        struct.pack_into(">I", image, second[3][4] + 4, member)
    elif kind == "group in a group":
        struct.pack_into(">I", image, second[3][4] + 4, first[0])
    elif kind == "bad signature":
        struct.pack_into(">I", image, first[2] + 28, 0x10000)
    elif kind == "member without the group flag":
        flags_at = sections[member][2] + 8
        flags, = struct.unpack_from(">I", image, flags_at)
        struct.pack_into(">I", image, flags_at, flags & ~0x200)


def long_cie_frames(last_register, encoding=0x1B):
    """A CIE whose 60 bytes of initial instructions end with DW_CFA_undefined of LAST_REGISTER, and one FDE that is
    relocated to the code at offset 88, its addresses in ENCODING."""
    body = bytes([0, 0, 0, 0, 1]) + b"zR\0" + bytes([4, 0x7C, 0x41, 1, encoding])
    body += b"".join(bytes([7, register]) for register in range(1, 30)) + bytes([7, last_register])
    body += bytes(-(len(body) + 4) % 4)
    cie = struct.pack(">I", len(body)) + body
    fde_body = struct.pack(">III", len(cie) + 4, 0, 4) + b"\0"
    fde_body += bytes(-(len(fde_body) + 4) % 4)
    return (cie + struct.pack(">I", len(fde_body)) + fde_body).hex()


# A library with two versions of one function, a default and an older one, and a script that names the versions.
LIBRARY = {
    "lib.c": "int lib_twice(int x) { return 2 * x + 1; }\n"
             '__asm__(".symver lib_old, lib_value@VERS_1");\n'
             '__asm__(".symver lib_new, lib_value@@VERS_2");\n'
             "int lib_old(void) { return 7; }\n"
             "int lib_new(void) { return 42; }\n"
             "int lib_data = 5;\n",
}
LIBRARY_SCRIPT = "VERS_1 { global: lib_twice; lib_data; lib_value; local: *; };\nVERS_2 { } VERS_1;\n"
LIBRARY_USER = {
    "user.c": "int lib_twice(int);\n"
              "int lib_value(void);\n"
              "extern int lib_data;\n"
              "int _start(void) { return lib_twice(lib_data) + lib_value(); }\n",
}


class Link(SessionTest):
    def run_in(self, command):
        return subprocess.run(command, shell=True, cwd=self.directory, capture_output=True, encoding="latin-1")

    def run_in_memory(self, command, mebibytes):
        """run_in, with no more than MEBIBYTES of memory for the command."""
        variables, prepare = bounded_memory(os.environ, mebibytes)
        done = subprocess.run(command, shell=True, cwd=self.directory, capture_output=True, encoding="latin-1",
                              env=os.environ | variables, preexec_fn=prepare)
        done.stderr = without_refusal_notices(done.stderr)
        return done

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

    def yaml_object(self, name, body, options=""):
        (self.directory / f"{name}.yaml").write_text(
            "--- !ELF\nFileHeader: {Class: ELFCLASS32, Machine: EM_PPC, Type: ET_REL, Data: ELFDATA2MSB}\n" + body)
        done = self.run_in(f"yaml2obj {options} {name}.yaml -o {name}")
        self.assertEqual(done.returncode, 0, done.stderr)

    def dynamic_view(self, name):
        """What a shared object tells the dynamic linker: its tags, its dynamic symbols with versions and places, and
        its version definitions."""
        done = self.run_in(f"llvm-readelf -W -d --dyn-syms -V -S --hash-symbols {name}")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        text = done.stdout
        starts = {m[1]: int(m[2], 16) for m in re.finditer(r"\] (\S+)\s+\S+\s+([0-9a-f]+)", text)}
        by_index = {int(m[1]): m[2] for m in re.finditer(r"\[\s*(\d+)\] (\S+)", text)}
        tags = set(re.findall(r"0x[0-9a-f]+ \((\w+)\)", text))
        dynsym = text[text.index("Symbol table '.dynsym'"):text.index("Version symbols")]
        symbols = set()
        for m in re.finditer(r"\d+: ([0-9a-f]+)\s+(\d+) (\w+)\s+GLOBAL\s+\w+\s+(\d+|ABS) (\S+)", dynsym):
            section = "ABS" if m[4] == "ABS" else by_index[int(m[4])]
            symbols.add((m[5], m[3], m[2], section, int(m[1], 16) - starts.get(section, 0)))
        definitions = re.findall(r"Flags: (\w+)\s+Index: (\d+)\s+Cnt: \d+\s+Name: (\S+)", text)
        return tags, symbols, definitions, text

    def test_versioned_shared_object_reads_back_as_the_one_that_ld_lld_makes(self):
        self.make(LIBRARY, CLANG.replace("-gdwarf-4", "-fPIC"))
        (self.directory / "lib.map").write_text(LIBRARY_SCRIPT)
        options = "--soname liblib.so --version-script lib.map"
        ours = self.run_in(f"{DRIVER} --shared {options} -o liblib.so lib.c.o")
        self.assertEqual((ours.returncode, ours.stderr), (0, ""))
        lld = self.run_in(f"ld.lld -shared --hash-style=sysv {options} -o liblib_lld.so lib.c.o")
        self.assertEqual(lld.returncode, 0, lld.stderr)

        tags, symbols, definitions, text = self.dynamic_view("liblib.so")
        lld_tags, lld_symbols, lld_definitions, _ = self.dynamic_view("liblib_lld.so")
        self.assertIn("DYN (Shared object file)", self.run_in("llvm-readelf -h liblib.so").stdout)
        self.assertIn("Library soname: [liblib.so]", text)
        self.assertEqual(tags, lld_tags - {"PPC_GOT"})
        self.assertEqual(definitions, lld_definitions)
        # Each version's name is also an absolute symbol of the library, which ld.lld leaves out.
        self.assertEqual({s for s in symbols if not s[0].startswith("VERS_")}, lld_symbols)
        self.assertIn("lib_value@VERS_1", text)
        self.assertIn("lib_value@@VERS_2", text)
        self.assertRegex(text, r"Index: 3\s+Cnt: 2\s+Name: VERS_2\s+0x[0-9a-f]+: Parent 1: VERS_1")
        # Every dynamic symbol is reached through ".hash" and the chains end.
        hashed = re.findall(r"^\s+\d+\s+\d+: [0-9a-f]+ .* (\S+)$", text[text.index("Symbol table of .hash"):],
                            re.M)
        self.assertEqual(sorted(hashed), sorted(s[0] for s in symbols))

    def test_a_version_script_binds_common_symbols_as_it_binds_definitions(self):
        (self.directory / "lib.s").write_text(".text\n.globl foo\n.type foo,@function\nfoo: blr\n"
                                              ".data\n.globl dd\ndd: .long 1\n.comm cmn,4,4\n")
        done = self.run_in("llvm-mc -triple=powerpc-unknown-linux -filetype=obj lib.s -o lib.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        for script, exported in (("V1 { global: foo; local: *; };", {"foo@@V1"}),
                                 ("V1 { global: foo; cmn; local: *; };", {"foo@@V1", "cmn@@V1"})):
            with self.subTest(script):
                (self.directory / "lib.map").write_text(script + "\n")
                ours = self.run_in(f"{DRIVER} --shared --version-script lib.map -o ours.so lib.o")
                self.assertEqual((ours.returncode, ours.stderr), (0, ""))
                lld = self.run_in("ld.lld -shared --version-script lib.map -o lld.so lib.o")
                self.assertEqual(lld.returncode, 0, lld.stderr)
                # The version's own name is an absolute symbol of ours, which ld.lld leaves out.
                symbols = {s for s in self.dynamic_view("ours.so")[1] if s[0] != "V1@@V1"}
                self.assertEqual({s[0] for s in symbols}, exported)
                self.assertEqual(symbols, self.dynamic_view("lld.so")[1])

    def test_a_definition_named_as_a_version_is_kept(self):
        # The library defines a function of its version's name, which the script exports or hides: where the version's
        # name is otherwise an absolute symbol, the function stands, exported as ld.lld exports it, or not at all.
        (self.directory / "lib.c").write_text("int V1(void) { return 30; }\nint fa(void) { return 1; }\n")
        done = self.run_in(f"{CLANG.replace('-gdwarf-4', '-fPIC')} lib.c -o lib.o")
        self.assertEqual(done.returncode, 0, done.stderr)
        for script in "V1 { global: fa; V1; local: *; };", "V1 { global: fa; local: *; };":
            with self.subTest(script):
                (self.directory / "lib.map").write_text(script + "\n")
                ours = self.run_in(f"{DRIVER} --shared --version-script lib.map -o ours.so lib.o")
                self.assertEqual((ours.returncode, ours.stderr), (0, ""))
                lld = self.run_in("ld.lld -shared --version-script lib.map -o lld.so lib.o")
                self.assertEqual(lld.returncode, 0, lld.stderr)
                _, symbols, definitions, _ = self.dynamic_view("ours.so")
                self.assertEqual(symbols, self.dynamic_view("lld.so")[1])
                self.assertEqual([name for _, _, name in definitions], ["ours.so", "V1"])
        # A program whose own script names a version V1 calls the library's V1, which its version's name must not
        # take the place of: the call would go to the absolute address 0.
        (self.directory / "user.c").write_text("int V1(void);\nint _start(void) { return V1(); }\n")
        (self.directory / "user.map").write_text("V1 { global: _start; local: *; };\n")
        (self.directory / "lib.map").write_text("V1 { global: fa; V1; local: *; };\n")
        done = self.run_in(f"{CLANG} user.c -o user.o && {DRIVER} --shared --version-script lib.map -o lib.so lib.o")
        self.assertEqual(done.returncode, 0, done.stderr)
        for linker, name in ((DRIVER, "by_ruk"), ("ld.lld -e _start", "by_lld")):
            done = self.run_in(f"{linker} --version-script user.map -o {name} user.o lib.so")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        relocations = {name: re.findall(r"R_PPC_\w+\s+[0-9a-f]+\s+\S+", self.run_in(f"llvm-readelf -rW {name}").stdout)
                       for name in ("by_ruk", "by_lld")}
        self.assertEqual(relocations["by_ruk"], relocations["by_lld"])
        self.assertNotRegex(self.run_in("llvm-readelf --dyn-syms by_ruk").stdout, r"ABS V1@@V1")

    def test_program_linked_against_a_versioned_shared_object_needs_what_ld_lld_finds(self):
        self.make(LIBRARY, CLANG.replace("-gdwarf-4", "-fPIC"))
        self.make(LIBRARY_USER, CLANG)
        (self.directory / "lib.map").write_text(LIBRARY_SCRIPT)
        made = self.run_in(f"{DRIVER} --shared --soname liblib.so --version-script lib.map -o liblib.so lib.c.o")
        self.assertEqual((made.returncode, made.stderr), (0, ""))
        ours = self.run_in(f"{DRIVER} -o by_ruk user.c.o liblib.so")
        self.assertEqual((ours.returncode, ours.stderr), (0, ""))
        lld = self.run_in("ld.lld -e _start -o by_lld user.c.o liblib.so")
        self.assertEqual(lld.returncode, 0, lld.stderr)

        def view(name):
            done = self.run_in(f"llvm-readelf -W -l -d -r --dyn-syms -V {name}")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            text = done.stdout
            # Which index each needed version gets is the linker's choice; the names with them are not.
            needs = (re.findall(r"File: (\S+)", text), sorted(re.findall(r"Name: (\S+)\s+Flags: \w+\s+Version", text)))
            relocations = sorted(re.findall(r"^[0-9a-f]{8}\s+[0-9a-f]+ (R_PPC_\w+)\s+[0-9a-f]+\s+(\S+)", text, re.M))
            dynsym = text[text.index("Symbol table '.dynsym'"):text.index("Version symbols")]
            symbols = sorted(re.findall(r"\d+: [0-9a-f]+\s+\d+ (\w+)\s+GLOBAL\s+\w+\s+\S+ (\S+)", dynsym))
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(\S+)\]", text)
            return needed, needs, relocations, symbols, text

        needed, needs, relocations, symbols, text = view("by_ruk")
        self.assertEqual((needed, needs, relocations, symbols), view("by_lld")[:4])
        # The library may come first, as it may for ld.lld.
        for linker, name in ((DRIVER, "by_ruk_first"), ("ld.lld -e _start", "by_lld_first")):
            done = self.run_in(f"{linker} -o {name} liblib.so user.c.o")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            self.assertEqual(view(name)[:4], view("by_lld")[:4])
        # The program may have versions of the same names as the library's: each version's own symbol is then the
        # program's, which ld.lld leaves out.
        for linker, name in ((DRIVER, "by_ruk_versions"), ("ld.lld -e _start", "by_lld_versions")):
            done = self.run_in(f"{linker} --version-script lib.map -o {name} user.c.o liblib.so")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        ours, theirs = view("by_ruk_versions"), view("by_lld_versions")
        self.assertEqual(ours[:3], theirs[:3])
        self.assertEqual([s for s in ours[3] if s not in (("OBJECT", "VERS_1@@VERS_1"), ("OBJECT", "VERS_2@@VERS_2"))],
                         theirs[3])
        self.assertIn(("OBJECT", "VERS_2@@VERS_2"), ours[3])
        self.assertEqual(needed, ["liblib.so"])
        self.assertIn(("R_PPC_COPY", "lib_data@VERS_1"), relocations)
        self.assertIn(("FUNC", "lib_value@VERS_2"), symbols)
        self.assertIn("[Requesting program interpreter: sys:libs/runtime-linker]", text)
        self.assertIn("EXEC (Executable file)", self.run_in("llvm-readelf -h by_ruk").stdout)

        # The debugger names the call stubs of the newer PLT layout.
        secure = self.run_in(f"{DRIVER} --secure-plt -o by_ruk_secure user.c.o liblib.so")
        self.assertEqual((secure.returncode, secure.stderr), (0, ""))
        printed = self.kiv("-nx", "-batch", "-ex", "disassemble _start", "-ex", "info symbol __glink",
                           "by_ruk_secure")[1]
        self.assertRegex(printed, r"bl\s+0x[0-9a-f]+ <lib_twice@plt>")
        self.assertIn("__glink in section .glink", printed)

        # A reference may name its version, the default one included.
        (self.directory / "versions.c").write_text(
            'int old_value(void);\n__asm__(".symver old_value, lib_value@VERS_1");\n'
            'int new_value(void);\n__asm__(".symver new_value, lib_value@VERS_2");\n'
            "int _start(void) { return old_value() + new_value(); }\n")
        self.assertEqual(self.run_in(f"{CLANG} versions.c -o versions.o").returncode, 0)
        ours = self.run_in(f"{DRIVER} -o by_ruk versions.o liblib.so")
        self.assertEqual((ours.returncode, ours.stderr), (0, ""))
        lld = self.run_in("ld.lld -e _start -o by_lld versions.o liblib.so")
        self.assertEqual(lld.returncode, 0, lld.stderr)
        self.assertEqual(view("by_ruk")[:4], view("by_lld")[:4])
        self.assertIn(("FUNC", "lib_value@VERS_1"), view("by_ruk")[3])

    def test_a_library_linked_as_needed_stays_only_when_something_needs_it(self):
        self.make(LIBRARY | {"unused.c": "int unused_function(void) { return 3; }\n"},
                  CLANG.replace("-gdwarf-4", "-fPIC"))
        self.make(LIBRARY_USER, CLANG)
        (self.directory / "lib.map").write_text(LIBRARY_SCRIPT)
        for library, options in (("liblib.so", "--version-script lib.map"), ("libunused.so", "")):
            source = "lib.c.o" if library == "liblib.so" else "unused.c.o"
            made = self.run_in(f"{DRIVER} --shared --soname {library} {options} -o {library} {source}")
            self.assertEqual((made.returncode, made.stderr), (0, ""))

        def needed(linker, name):
            done = self.run_in(f"{linker} -o {name} user.c.o --as-needed libunused.so liblib.so")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            dynamic = self.run_in(f"llvm-readelf -W -d --dyn-syms {name}").stdout
            return re.findall(r"Shared library: \[(\S+)\]", dynamic), "unused_function" in dynamic

        self.assertEqual(needed(DRIVER, "by_ruk"), (["liblib.so"], False))
        self.assertEqual(needed("ld.lld -e _start", "by_lld"), (["liblib.so"], False))
        # A plain definition in an earlier library wins over the default version of a later one.
        (self.directory / "plain.c").write_text("int lib_twice(int x) { return x; }\n")
        done = self.run_in(f"{CLANG.replace('-gdwarf-4', '-fPIC')} plain.c -o plain.o && "
                           f"{DRIVER} --shared --soname libplain.so -o libplain.so plain.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        for linker, name in ((DRIVER, "by_ruk"), ("ld.lld -e _start", "by_lld")):
            done = self.run_in(f"{linker} -o {name} user.c.o libplain.so liblib.so")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        symbols = [re.findall(r"GLOBAL\s+\w+\s+\S+ (\S+)", self.run_in(f"llvm-readelf --dyn-syms {name}").stdout)
                   for name in ("by_ruk", "by_lld")]
        self.assertIn("lib_twice", symbols[0])
        self.assertEqual(sorted(symbols[0]), sorted(symbols[1]))

        done = self.run_in(f"{DRIVER} -o both user.c.o libunused.so liblib.so")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(re.findall(r"Shared library: \[(\S+)\]", self.run_in("llvm-readelf -d both").stdout),
                         ["libunused.so", "liblib.so"])

    def relocations(self, name, symbols):
        """Each kept relocation of the code and data against one of SYMBOLS: its kind and symbol, in the order of
        the places they patch. Where the two linkers put sections, and so which section symbol a local reference
        names, is theirs to choose."""
        done = self.run_in(f"llvm-readelf -rW {name}")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        found = []
        for table in re.split(r"Relocation section '", done.stdout)[1:]:
            if table.startswith(".rela.debug"):
                continue
            found += re.findall(r"^([0-9a-f]{8})\s+[0-9a-f]+ (R_PPC_\w+)\s+[0-9a-f]+\s+(\S+)", table, re.M)
        return [(kind, symbol) for _, kind, symbol in sorted(found) if symbol in symbols]

    def test_program_that_keeps_its_relocations_runs_where_it_is_moved_to(self):
        self.make(PROGRAM, CLANG)
        self.assertEqual(self.run_in("llvm-ar rcs extra.a member.c.o unneeded.c.o").returncode, 0)
        self.link_both("main.c.o callee.c.o extra.a runtime.a", "--emit-relocs")
        self.assertIn("hello from a linked program: 25 42\n[Inferior 1 (process 1001) exited with code 06]",
                      self.run_program("by_ruk"))
        self.assertEqual(self.run_program("by_ruk"), self.run_program("by_lld"))
        own = {"main", "callee", "counter", "member_value", "greeting", "printf"}
        kept = self.relocations("by_ruk", own)
        self.assertIn(("R_PPC_REL24", "callee"), kept)
        self.assertEqual(sorted(kept), sorted(self.relocations("by_lld", own)))

    def test_relocatable_link_makes_an_object_that_ld_lld_links(self):
        self.make(PROGRAM, CLANG)
        ours = self.run_in(f"{DRIVER} -r -o combined.o main.c.o callee.c.o member.c.o")
        self.assertEqual((ours.returncode, ours.stderr), (0, ""))
        theirs = self.run_in("ld.lld -r -o combined_lld.o main.c.o callee.c.o member.c.o")
        self.assertEqual(theirs.returncode, 0, theirs.stderr)
        self.assertIn("REL (Relocatable file)", self.run_in("llvm-readelf -h combined.o").stdout)
        own = {"main", "callee", "counter", "member_value", "greeting", "printf"}
        self.assertEqual(self.relocations("combined.o", own), self.relocations("combined_lld.o", own))
        self.assertIn(("R_PPC_REL24", "member_value"), self.relocations("combined.o", own))
        for name in ("combined.o", "combined_lld.o"):
            done = self.run_in(f"ld.lld -static -u malloc {name} runtime.a -o {name}.run")
            self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("hello from a linked program: 25 42", self.run_program("combined.o.run"))
        self.assertEqual(self.run_program("combined.o.run"), self.run_program("combined_lld.o.run"))

    def test_debug_information_keeps_its_strings_through_relocatable_and_relocation_keeping_links(self):
        # The second unit has strings of its own, which its merged ".debug_str" keeps behind the first unit's.
        self.make(SPLIT_UNITS, "clang --target=powerpc-unknown-eabi -ffreestanding -gdwarf-4 -O0 -c")
        done = self.run_in(f"{DRIVER} -r -o joined.o first.c.o second.c.o && {DRIVER} -o joined joined.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        names = re.findall(r"DW_TAG_compile_unit\n(?:\s+DW_AT_\w+\s+\(.*\)\n)*?\s+DW_AT_name\s+\(\"([^\"]*)\"\)",
                           self.run_in("llvm-dwarfdump --debug-info joined.o").stdout)
        self.assertEqual(names, ["first.c", "second.c"])
        printed = self.kiv("-nx", "-batch", "-ex", "break second", "-ex", "info scope second", "joined")[1]
        self.assertRegex(printed, r"Breakpoint 1 at 0x[0-9a-f]+: file second\.c, line 3\.")
        self.assertIn("Symbol doubled is a variable", printed)

        # A final link that keeps its relocations: each one against ".debug_str" says what the linked word holds.
        done = self.run_in(f"{DRIVER} --emit-relocs -o kept first.c.o second.c.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        info = bytes.fromhex("".join(
            "".join(m[1].split()) for m in re.finditer(r"^0x[0-9a-f]+ ((?:[0-9a-f]{1,8} ){1,4})",
                                                       self.run_in("llvm-readelf -x .debug_info kept").stdout, re.M)))
        table = self.run_in("llvm-readelf -rW kept").stdout
        table = table[table.index("'.rela.debug_info'"):]
        table = table[:table.index("\n\n")] if "\n\n" in table else table
        against_strings = re.findall(r"^([0-9a-f]{8})\s+[0-9a-f]+ R_PPC_ADDR32\s+[0-9a-f]+\s+\.debug_str \+ ([0-9a-f]+)",
                                     table, re.M)
        self.assertGreater(len(against_strings), 10)
        for offset, addend in against_strings:
            self.assertEqual(struct.unpack_from(">I", info, int(offset, 16))[0], int(addend, 16), offset)

    def test_sections_of_mergeable_strings_stay_mergeable_as_ld_lld_keeps_them(self):
        # An output section is mergeable, with its entry size, when all that is put into it is alike; constant data
        # that is not mergeable, put into ".rodata" beside strings, makes that section plain.
        self.make({"strings.c": 'const char* greet(void) { return "hello"; }\n',
                   "plain.c": "const int table[2] = {1, 2};\nint _start(void) { return table[1]; }\n",
                   "other.c": "int other(int n) { return n + 1; }\n"},
                  "clang --target=powerpc-unknown-eabi -ffreestanding -gdwarf-4 -O0 -c")

        def sections(name):
            listing = self.run_in(f"llvm-readelf -SW {name}").stdout
            return {m[1]: (m[3], m[2]) for m in re.finditer(
                r"\]\s(\S+)\s+\S+\s+[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ ([0-9a-f]+)\s+([A-Za-z]*)\s", listing)}

        for options, inputs in (("-r", "strings.c.o other.c.o"), ("-r", "strings.c.o plain.c.o"),
                                ("", "strings.c.o plain.c.o")):
            with self.subTest(options=options, inputs=inputs):
                ours = self.run_in(f"{DRIVER} {options} -o ours {inputs}")
                self.assertEqual((ours.returncode, ours.stderr), (0, ""))
                theirs = self.run_in(f"ld.lld {options} -o theirs {inputs}")
                self.assertEqual(theirs.returncode, 0, theirs.stderr)
                mine, lld = sections("ours"), sections("theirs")
                self.assertEqual(mine[".debug_str"], ("MS", "01"))
                self.assertEqual(mine[".debug_str"], lld[".debug_str"])
                alone = "plain" not in inputs
                self.assertEqual(mine[".rodata"][0], "AMS" if alone else "A")
                if alone:  # ld.lld keeps the input's name in a relocatable link
                    self.assertEqual(mine[".rodata"], lld[".rodata.str1.1"])

    def test_a_mergeable_section_that_holds_no_whole_number_of_its_entities_is_linked_as_it_stands(self):
        # An entity size beyond the section's size, so large that the size and it pass 32 bits, or one that leaves a
        # part of an entity at the end: merging would read beyond the bytes or drop some of them.
        content = "68656c6c6f00776f726c6400"
        for flags, entsize in (("SHF_MERGE, SHF_STRINGS", 0xffffff80), ("SHF_MERGE, SHF_STRINGS", 0x10000),
                               ("SHF_MERGE", 16), ("SHF_MERGE", 8), ("SHF_MERGE, SHF_STRINGS", 8)):
            self.yaml_object("odd.o", "Sections:\n"
                             "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                             " Content: '4e800020'}\n"
                             f"  - {{Name: .rodata.odd, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, {flags}],"
                             f" EntSize: {entsize:#x}, AddressAlign: 1, Content: '{content}'}}\n"
                             "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL}]\n")
            for options in ("", "-r"):
                with self.subTest(flags=flags, entsize=entsize, options=options):
                    done = self.run_in(f"{DRIVER} {options} -o by_ruk odd.o")
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    self.assertIn("68656c6c 6f00776f 726c6400", self.readelf("-x", ".rodata"))

    def test_constants_that_other_inputs_hold_too_are_kept_once(self):
        # Each object has 8-byte constants to merge and a word in ".data" with the address of each. An input all of
        # whose constants an earlier one holds takes no room of its own, and its words point at the earlier copies.
        same, other = "1122334455667788", "99aabbccddeeff00"
        for inputs, kept in (({"a": [same], "b": [same], "c": [same]}, [same]),
                             ({"a": [same], "b": [same], "c": [other, same]}, [same, other])):
            for name, constants in inputs.items():
                text = '\t.section .rodata.cst8,"aM",@progbits,8\n\t.p2align 3\n'
                text += "".join(f".L{i}:\n\t.quad 0x{value}\n" for i, value in enumerate(constants))
                text += "\t.data\n" + "".join(f"\t.long .L{i}\n" for i in range(len(constants)))
                if name == "a":
                    text += "\t.text\n\t.globl _start\n_start:\n\tblr\n"
                (self.directory / f"{name}.s").write_text(text)
                done = self.run_in(f"llvm-mc -triple=powerpc-unknown-linux -filetype=obj {name}.s -o {name}.o")
                self.assertEqual(done.returncode, 0, done.stderr)
            for options in ("", "-r"):
                with self.subTest(inputs=inputs, options=options):
                    done = self.run_in(f"{DRIVER} {options} -o by_ruk a.o b.o c.o")
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    name, start, size = re.search(r" (\.rodata\S*)\s+PROGBITS\s+([0-9a-f]+) [0-9a-f]+ ([0-9a-f]+)",
                                                  self.readelf("-SW")).groups()
                    self.assertEqual(int(size, 16), 8 * len(kept))
                    listing = self.readelf("-x", name)
                    self.assertEqual("".join("".join(m[1].split()) for m in re.finditer(
                        r"^0x[0-9a-f]+ ((?:[0-9a-f]{1,8} ){1,4})", listing, re.M)), "".join(kept))
                    if options:
                        continue
                    words = [int(start, 16) + 8 * kept.index(value) for constants in inputs.values()
                             for value in constants]
                    self.assertIn(" ".join(f"{word:08x}" for word in words), self.readelf("-x", ".data"))

    def test_compressed_debug_sections_are_linked_inflated(self):
        # Both units in one object whose debugging sections a tool compressed, in the older form named ".zdebug_*"
        # and in the form that the section header marks; and the units as the compiler writes them compressed.
        # Their relocations apply to the inflated bytes.
        self.make(SPLIT_UNITS, "clang --target=powerpc-unknown-eabi -ffreestanding -gdwarf-4 -O0 -c")
        for name in SPLIT_UNITS:
            done = self.run_in(f"clang --target=powerpc-unknown-eabi -ffreestanding -gdwarf-4 -O0 -gz -c {name}"
                               f" -o {name}.gz.o")
            self.assertEqual(done.returncode, 0, done.stderr)
        done = self.run_in(f"{DRIVER} -r -o joined.o first.c.o second.c.o && "
                           "llvm-objcopy --compress-debug-sections=zlib-gnu joined.o joined_gnu.o && "
                           "llvm-objcopy --compress-debug-sections=zlib joined.o joined_zlib.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn(".zdebug_info", self.run_in("llvm-readelf -SW joined_gnu.o").stdout)
        for marked in "joined_zlib.o", "first.c.gz.o":
            self.assertRegex(self.run_in(f"llvm-readelf -SW {marked}").stdout, r"\.debug_info .* C ")

        def dwarf(name):
            done = self.run_in(f"llvm-dwarfdump --debug-info --debug-line {name}")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
            return done.stdout.split("\n", 1)[1]  # after the file's name
        for inputs in "joined_gnu.o", "joined_zlib.o", "first.c.gz.o second.c.gz.o":
            for options in ("", "-r"):
                with self.subTest(inputs=inputs, options=options):
                    done = self.run_in(f"{DRIVER} {options} -o linked {inputs}")
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                    sections = self.run_in("llvm-readelf -SW linked").stdout
                    self.assertIn(" .debug_info ", sections)
                    self.assertNotIn(".zdebug", sections)
                    self.assertNotRegex(sections, r"\.debug_\w+ .* [A-Z]*C[A-Z]* ")
                    if options:
                        lld = self.run_in(f"ld.lld -r -o by_lld {inputs}")
                        self.assertEqual(lld.returncode, 0, lld.stderr)
                        self.assertEqual(dwarf("linked"), dwarf("by_lld"))
                    printed = self.kiv("-nx", "-batch", "-ex", "break second", "-ex", "info scope second", "linked")[1]
                    self.assertRegex(printed, r"Breakpoint 1 at 0x[0-9a-f]+: file second\.c, line 3\.")
                    self.assertIn("Symbol doubled is a variable", printed)

        # A kind of compression that cannot be inflated here refuses the input, and says which section it is; so
        # do an alignment that ELF does not allow and a size that the stream does not fill, however small. Each
        # says so once, though every format that reads the file as ELF finds the same fault.
        for word, value, message in ((0, 2, "section .debug_info is compressed in a kind (2) that cannot be inflated"),
                                     (8, 3, "unable to initialize decompress status for section .debug_info"),
                                     (4, 0, "unable to initialize decompress status for section .debug_info"),
                                     (4, 0x7fffffff, "unable to get decompressed section .debug_info"),
                                     (4, 0x2000, "unable to get decompressed section .debug_info")):
            image = bytearray((self.directory / "joined_zlib.o").read_bytes())
            info = next(s for s in elf_sections(image) if s[1] == ".debug_info")
            struct.pack_into(">I", image, info[3][4] + word, value)
            (self.directory / "refused.o").write_bytes(image)
            done = self.run_in(f"{DRIVER} -r -o linked refused.o")
            self.assertNotEqual(done.returncode, 0)
            self.assertEqual(done.stderr.count(f"refused.o: {message}\n"), 1, done.stderr)
        # A section that inflates to nothing is no fault.
        empty = (struct.pack(">III", 1, 0, 1) + zlib.compress(b"")).hex()
        self.yaml_object("empty.o", "Sections:\n  - {Name: .debug_str, Type: SHT_PROGBITS, Flags: [SHF_COMPRESSED],"
                         f" AddressAlign: 4, Content: '{empty}'}}\n")
        done = self.run_in(f"{DRIVER} -r -o linked empty.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertRegex(self.run_in("llvm-readelf -SW linked").stdout, r"\.debug_str +PROGBITS +0+ [0-9a-f]+ 0+ ")

    def test_a_compressed_section_that_claims_more_than_there_is_room_for(self):
        # 1.5 GB, which 1.5 MB of streams could make, in 1 GB of memory: the link is refused by the section's name.
        claim = 1500 << 20
        contents = struct.pack(">III", 1, claim, 1) + zlib.compress(b"\0" * 64) + bytes(claim // 1000)
        self.yaml_object("claims.o", "Sections:\n  - {Name: .debug_info, Type: SHT_PROGBITS, Flags: [SHF_COMPRESSED],"
                         " AddressAlign: 1, Content: '00'}\n")
        image = bytearray((self.directory / "claims.o").read_bytes())
        header = next(s for s in elf_sections(image) if s[1] == ".debug_info")[2]
        struct.pack_into(">II", image, header + 16, len(image), len(contents))
        (self.directory / "claims.o").write_bytes(image + contents)
        for options in ("", "-r"):
            with self.subTest(options=options):
                done = self.run_in_memory(f"{DRIVER} {options} -o linked claims.o", 1024)
                self.assertNotEqual(done.returncode, 0)
                self.assertRegex(done.stderr, r"^RUK: claims.o: unable to get decompressed section \.debug_info\n"
                                              r".*Memory exhausted\n$")
        # In the older form the size has 64 bits, and one of 4 GiB and more is no smaller size.
        streams = zlib.compress(b"\1" * 64)
        self.yaml_object("high.o", "Sections:\n  - {Name: .zdebug_info, Type: SHT_PROGBITS, AddressAlign: 1,"
                         f" Content: '{(b'ZLIB' + struct.pack('>Q', (1 << 32) + 64) + streams).hex()}'}}\n")
        done = self.run_in(f"{DRIVER} -r -o linked high.o")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("high.o: unable to initialize decompress status for section .zdebug_info\n", done.stderr)

    def test_an_alignment_as_large_as_the_address_space(self):
        # Strings to merge whose alignment, in the compression header or the section header, is 2^31: the output
        # would pass what 32-bit offsets reach, which is refused, and in little memory, not written wrapped round.
        strings = b"alpha\0beta\0"
        marked = (struct.pack(">III", 1, len(strings), 0x80000000) + zlib.compress(strings)).hex()
        for name, flags, content in (("marked.o", "SHF_MERGE, SHF_STRINGS, SHF_COMPRESSED", marked),
                                     ("aligned.o", "SHF_MERGE, SHF_STRINGS", strings.hex())):
            self.yaml_object(name, f"Sections:\n  - {{Name: .debug_str, Type: SHT_PROGBITS, Flags: [{flags}],"
                             f" EntSize: 1, AddressAlign: 1, Content: '{content}'}}\n")
            image = bytearray((self.directory / name).read_bytes())
            header = next(s for s in elf_sections(image) if s[1] == ".debug_str")[2]
            if "COMPRESSED" not in flags:
                struct.pack_into(">I", image, header + 32, 0x80000000)
            (self.directory / name).write_bytes(image)
            for options in ("", "-r"):
                with self.subTest(name=name, options=options):
                    done = self.run_in_memory(f"{DRIVER} {options} -o linked {name}", 1024)
                    self.assertNotEqual(done.returncode, 0)
                    self.assertRegex(done.stderr, r"^RUK: linked: the output would take 4294967\d+ bytes, more "
                                                  r"than a 32-bit file's offsets reach\n.*File too big\n$")

    def test_relocations_of_stabs_follow_the_entries_that_a_relocatable_link_keeps(self):
        # Both objects include one header file; the second's copy gives way to an exclusion entry, and its unit
        # header to the first's. Each relocates the value of a symbol inside the header file and of its function.
        for name, function in (("a", "f"), ("b", "g")):
            self.yaml_object(f"{name}.o", "Sections:\n"
                             "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                             " Content: '4e8000204e800020'}\n"
                             "  - {Name: .stab, Type: SHT_PROGBITS, AddressAlign: 4, EntSize: 12,"
                             f" Content: '{header_file_stabs(name + '.c', function)[0]}'}}\n"
                             "  - {Name: .stabstr, Type: SHT_STRTAB,"
                             f" Content: '{header_file_stabs(name + '.c', function)[1]}'}}\n"
                             "  - {Name: .rela.stab, Type: SHT_RELA, Info: .stab, Link: .symtab, Relocations:"
                             f" [{{Offset: 32, Symbol: {function}, Type: R_PPC_ADDR32}},"
                             f" {{Offset: 56, Symbol: {function}, Type: R_PPC_ADDR32}}]}}\n"
                             f"Symbols: [{{Name: {function}, Type: STT_FUNC, Section: .text, Value: 4,"
                             " Binding: STB_GLOBAL}]\n")
        done = self.run_in(f"{DRIVER} -r -o joined.o a.o b.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        stabs = bytes.fromhex("".join(
            "".join(m[1].split()) for m in re.finditer(r"^0x[0-9a-f]+ ((?:[0-9a-f]{1,8} ){1,4})",
                                                       self.run_in("llvm-readelf -x .stab joined.o").stdout, re.M)))
        types = [stabs[at + 4] for at in range(0, len(stabs), 12)]
        # The unit header, the header file's entries, a's function, b's exclusion entry and its function.
        self.assertEqual(types, [0, 0x82, 0x80, 0xa2, 0x24, 0xc2, 0x24])
        relocations = re.findall(r"^([0-9a-f]{8})[ \t]+[0-9a-f]+ (R_PPC_\w+)(?:[ \t]+[0-9a-f]+[ \t]+(\w+))?",
                                 self.run_in("llvm-readelf -rW joined.o").stdout, re.M)
        # b's relocation in the header file went with its entry, leaving a null one where b's entries begin.
        self.assertEqual(relocations, [("00000020", "R_PPC_ADDR32", "f"), ("00000038", "R_PPC_ADDR32", "f"),
                                       ("0000003c", "R_PPC_NONE", ""), ("00000050", "R_PPC_ADDR32", "g")])

    def groups(self, name):
        """Each group of an object: its signature, its kind and its members other than relocations, whose place in
        a relocatable output is the linker's choice."""
        done = self.run_in(f"llvm-readelf -g -W {name}")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        found = []
        for m in re.finditer(r"(\w+) group section \[\s*\d+\] `([^']+)' \[([^\]]+)\] contains \d+ sections:\n"
                             r"\s+\[Index\]\s+Name\n((?:\s+\[\s*\d+\]\s+\S+\n)*)", done.stdout):
            members = tuple(n for n in re.findall(r"\]\s+(\S+)", m[4]) if not n.startswith(".rel"))
            found.append((m[3], m[1], m[2], members))
        return sorted(found)

    def group_member_flags(self, name):
        """The flags of every section that a group lists, by name."""
        sections = self.run_in(f"llvm-readelf -SW {name}").stdout
        flags = {m[1]: m[2] for m in re.finditer(r"\] (\S+)\s+\w+\s+[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ [0-9a-f]+ "
                                                 r"(\w*)\s", sections)}
        return {member: flags[member] for group in self.groups(name) for member in group[3]}

    def test_relocatable_link_keeps_one_group_per_signature(self):
        self.make(GROUPS, CLANG_CXX + " -std=c++17")
        objects = "a.cpp.o b.cpp.o"
        ours = self.run_in(f"{DRIVER} -r -o combined.o {objects}")
        self.assertEqual((ours.returncode, ours.stderr), (0, ""))
        lld = self.run_in(f"ld.lld -r -o combined_lld.o {objects}")
        self.assertEqual(lld.returncode, 0, lld.stderr)

        groups = self.groups("combined.o")
        self.assertEqual(groups, [("_Z5twicei", "COMDAT", ".group", (".text._Z5twicei",)),
                                  ("_Z6tripleIiET_S0_", "COMDAT", ".group", (".text._Z6tripleIiET_S0_",)),
                                  ("shared_value", "COMDAT", ".group", (".data.shared_value",))])
        self.assertEqual(groups, self.groups("combined_lld.o"))
        self.assertEqual(self.group_member_flags("combined.o"), self.group_member_flags("combined_lld.o"))
        self.assertEqual(set(self.group_member_flags("combined.o").values()), {"AXG", "WAG"})
        # Each signature is the one weak definition that the kept member holds.
        symbols = self.symbols("combined.o")
        for group in groups:
            self.assertEqual(symbols[group[0]][0], group[3][0])
            self.assertEqual(symbols[group[0]][3], "WEAK")
        self.assertEqual(self.run_in("llvm-readelf -sW combined.o").stdout.count(" _Z5twicei\n"), 1)

        # The object links as the inputs do, by either linker, and a program that has both keeps one copy.
        for linker, name in (("ld.lld -static -u malloc", "by_lld"), (DRIVER, "by_ruk")):
            done = self.run_in(f"{linker} -o {name} combined.o runtime.a")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        direct = self.run_in(f"ld.lld -static -u malloc -o direct {objects} runtime.a")
        self.assertEqual(direct.returncode, 0, direct.stderr)
        self.assertIn("28 13 22 7\n[Inferior 1 (process 1001) exited with code 03]", self.run_program("direct"))
        for name in ("by_lld", "by_ruk"):
            self.assertEqual(self.run_program(name), self.run_program("direct"))

        def code_size():
            return int(re.search(r" \.text\s+PROGBITS\s+[0-9a-f]+ [0-9a-f]+ ([0-9a-f]+)", self.readelf("-SW"))[1], 16)
        once = code_size()
        done = self.run_in(f"{DRIVER} -o by_ruk {objects} runtime.a")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.run_program("by_ruk"), self.run_program("direct"))
        table = self.readelf("-sW")
        for signature in GROUP_SIGNATURES:
            self.assertEqual(len(re.findall(rf" {signature}$", table, re.M)), 1, signature)
        self.assertIn("There are no section groups", self.readelf("-g"))
        # The discarded copies leave no bytes behind: the code is that of the object with one copy of each.
        self.assertEqual(code_size(), once)

        # The groups of ld.lld's object list their relocations as well; they go with the members they relocate.
        done = self.run_in(f"{DRIVER} -r -o again.o combined_lld.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.groups("again.o"), groups)

    def test_a_group_and_a_link_once_section_with_the_same_symbols_are_one(self):
        start = ("  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                 " Content: '4e800020'}\n")
        self.yaml_object("once.o", "Sections:\n" + start +
                         "  - {Name: .gnu.linkonce.t.foo, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR],"
                         " AddressAlign: 4, Content: '386000014e800020'}\n"
                         "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL},"
                         " {Name: foo, Type: STT_FUNC, Section: .gnu.linkonce.t.foo, Binding: STB_WEAK}]\n")
        self.yaml_object("group.o", "Sections:\n"
                         "  - {Name: .group, Type: SHT_GROUP, Link: .symtab, Info: foo,"
                         " Members: [{SectionOrType: GRP_COMDAT}, {SectionOrType: .text.foo}]}\n"
                         "  - {Name: .text.foo, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR, SHF_GROUP],"
                         " AddressAlign: 4, Content: '386000024e800020'}\n"
                         "Symbols: [{Name: foo, Type: STT_FUNC, Section: .text.foo, Binding: STB_WEAK}]\n")
        # Whichever comes first is kept.
        for inputs, kept, gone in (("once.o group.o", "38600001", "38600002"),
                                   ("group.o once.o", "38600002", "38600001")):
            with self.subTest(inputs):
                done = self.run_in(f"{DRIVER} -o by_ruk {inputs}")
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                code = self.readelf("-x", ".text")
                self.assertIn(kept, code)
                self.assertNotIn(gone, code)
                self.assertEqual(len(re.findall(r" foo$", self.readelf("-sW"), re.M)), 1)
                done = self.run_in(f"{DRIVER} -r -o combined.o {inputs}")
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                self.assertEqual([group[0] for group in self.groups("combined.o")],
                                 ["foo"] if inputs.startswith("group") else [])

    def test_damaged_groups_fail_the_link_with_a_reason(self):
        self.make(GROUPS, CLANG_CXX + " -std=c++17")
        cases = [("member out of range", "invalid SHT_GROUP entry"),
                 ("empty group", "group section `.group' has a size of 0x0 and entries of 0x4 bytes"),
                 ("member of two groups", "section `.text._Z5twicei' in group [.group] is a group member already"),
                 ("group in a group", "section `.group' in group [.group] is a group member already"),
                 ("bad signature", "group section `.group' names no symbol of the symbol table")]
        for kind, message in cases:
            with self.subTest(kind):
                image = bytearray((self.directory / "a.cpp.o").read_bytes())
                damage_groups(image, kind)
                (self.directory / "damaged.o").write_bytes(image)
                for options in ("", "-r"):
                    done = self.run_in(f"{DRIVER} {options} -o out damaged.o b.cpp.o runtime.a")
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn(message, done.stderr)
                    self.assertIn("damaged.o: File format not recognized", done.stderr)
        # A member that the group lists but that does not say it is one is linked as a section of its own, but a
        # relocatable output cannot make the group of it.
        image = bytearray((self.directory / "a.cpp.o").read_bytes())
        damage_groups(image, "member without the group flag")
        (self.directory / "damaged.o").write_bytes(image)
        done = self.run_in(f"{DRIVER} -o out damaged.o b.cpp.o runtime.a")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        done = self.run_in(f"{DRIVER} -r -o out damaged.o b.cpp.o")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("out: group section `.group' does not hold its members", done.stderr)

    def test_start_and_stop_symbols_keep_their_section_from_collection(self):
        # The section comes before the code that refers to it, so the walk from the roots has passed it already.
        self.yaml_object("a.o", "Sections:\n"
                         "  - {Name: mine, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], AddressAlign: 4,"
                         " Content: '2a2a2a2a'}\n"
                         "  - {Name: unused, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Content: '01010101'}\n"
                         "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                         " Content: '0000000000000000'}\n"
                         "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations:"
                         " [{Offset: 0, Symbol: __start_mine, Type: R_PPC_ADDR32},"
                         " {Offset: 4, Symbol: __stop_mine, Type: R_PPC_ADDR32}]}\n"
                         "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL},"
                         " {Name: __start_mine, Binding: STB_GLOBAL}, {Name: __stop_mine, Binding: STB_GLOBAL}]\n")
        done = self.run_in(f"{DRIVER} --gc-sections -o by_ruk a.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        sections = self.readelf("-SW")
        self.assertNotIn(" unused ", sections)
        mine = int(re.search(r" mine\s+PROGBITS\s+([0-9a-f]+)", sections)[1], 16)
        text = self.readelf("-x", ".text")
        self.assertIn(f"{mine:08x} {mine + 4:08x}", text)

    def test_sections_in_link_order_follow_the_code_that_they_describe(self):
        code = ("  - {Name: .text.a, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                " Content: '4e800020'}\n"
                "  - {Name: .text.b, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                " Content: '4e800020'}\n")
        # The first table describes the code that comes second.
        self.yaml_object("a.o", "Sections:\n" + code +
                         "  - {Name: .rodata.a, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_LINK_ORDER], Link: .text.b,"
                         " AddressAlign: 4, Content: 'bbbbbbbb'}\n"
                         "  - {Name: .rodata.b, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_LINK_ORDER], Link: .text.a,"
                         " AddressAlign: 4, Content: 'aaaaaaaa'}\n"
                         "Symbols: [{Name: _start, Section: .text.a, Binding: STB_GLOBAL}]\n")
        done = self.run_in(f"{DRIVER} -o by_ruk a.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        done = self.run_in("ld.lld -o by_lld a.o")
        self.assertEqual(done.returncode, 0, done.stderr)
        for name in ("by_ruk", "by_lld"):
            self.assertRegex(self.run_in(f"llvm-readelf -x .rodata {name}").stdout, r"aaaaaaaa bbbbbbbb")

        self.yaml_object("b.o", "Sections:\n" + code +
                         "  - {Name: .rodata.a, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_LINK_ORDER], Link: .text.b,"
                         " AddressAlign: 4, Content: 'bbbbbbbb'}\n"
                         "  - {Name: .rodata.b, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], AddressAlign: 4,"
                         " Content: 'cccccccc'}\n"
                         "Symbols: [{Name: _start, Section: .text.a, Binding: STB_GLOBAL}]\n")
        done = self.run_in(f"{DRIVER} -o by_ruk b.o")
        self.assertEqual(done.returncode, 1)
        self.assertIn(".rodata has both ordered [`.rodata.a' in b.o] and unordered [`.rodata.b' in b.o] sections",
                      done.stderr)

    def test_an_alignment_that_is_no_power_of_two_fails_the_link(self):
        self.yaml_object("a.o", "Sections:\n"
                         "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                         " Content: '4e800020'}\n"
                         "  - {Name: .debug_info, Type: SHT_PROGBITS, ShAddrAlign: 0x7fffffff, Content: '00'}\n"
                         "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL}]\n")
        old = self.directory / "by_ruk"
        old.write_text("the user's own\n")
        old.chmod(0o640)
        done = self.run_in(f"{DRIVER} -o by_ruk a.o")
        self.assertEqual(done.returncode, 1)
        self.assertIn("a.o: section `.debug_info' has an alignment of 2147483647, which is not a power of two",
                      done.stderr)
        # The file that had the output's name keeps what it held, and its mode: it was never made a program.
        self.assertEqual(old.read_text(), "the user's own\n")
        self.assertEqual(old.stat().st_mode & 0o7777, 0o640)

    def test_cies_longer_than_what_is_compared_are_never_merged(self):
        for name, register, function in (("a.o", 30, "_start"), ("b.o", 31, "other")):
            self.yaml_object(name, "Sections:\n"
                             "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                             " Content: '4e800020'}\n"
                             "  - {Name: .eh_frame, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], AddressAlign: 4,"
                             f" Content: '{long_cie_frames(register)}'}}\n"
                             "  - {Name: .rela.eh_frame, Type: SHT_RELA, Info: .eh_frame, Link: .symtab, Relocations:"
                             f" [{{Offset: 88, Symbol: {function}, Type: R_PPC_REL32}}]}}\n"
                             f"Symbols: [{{Name: {function}, Section: .text, Binding: STB_GLOBAL}}]\n")
        done = self.run_in(f"{DRIVER} --eh-frame-hdr -o by_ruk a.o b.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        frames = self.run_in("llvm-dwarfdump --eh-frame by_ruk").stdout
        self.assertEqual(frames.count(" CIE"), 2, frames)
        self.assertEqual(frames.count(" FDE "), 2, frames)

    def test_only_the_last_input_keeps_its_frame_terminator(self):
        # Each input ends its frames with a zero length, which a reader takes for the end of the whole section.
        for name, register, function in (("a.o", 30, "_start"), ("b.o", 31, "other")):
            self.yaml_object(name, "Sections:\n"
                             "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                             " Content: '4e800020'}\n"
                             "  - {Name: .eh_frame, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], AddressAlign: 4,"
                             f" Content: '{long_cie_frames(register)}00000000'}}\n"
                             "  - {Name: .rela.eh_frame, Type: SHT_RELA, Info: .eh_frame, Link: .symtab, Relocations:"
                             f" [{{Offset: 88, Symbol: {function}, Type: R_PPC_REL32}}]}}\n"
                             f"Symbols: [{{Name: {function}, Section: .text, Binding: STB_GLOBAL}}]\n")
        # An input whose frames are only their terminator, as the last one of a link has, ends nothing before the end.
        self.yaml_object("ends.o", "Sections:\n"
                         "  - {Name: .eh_frame, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], AddressAlign: 4,"
                         " Content: '00000000'}\n")
        for options in "", "--eh-frame-hdr", "--gc-sections --eh-frame-hdr":
            with self.subTest(options=options):
                done = self.run_in(f"{DRIVER} {options} --entry _start -o by_ruk ends.o a.o ends.o b.o")
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                frames = self.run_in("llvm-dwarfdump --eh-frame by_ruk").stdout
                entries = re.findall(r"^[0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} (CIE|FDE)|^[0-9a-f]{8} (ZERO) terminator",
                                     frames, re.MULTILINE)
                kinds = [cie_or_fde or zero for cie_or_fde, zero in entries]
                expected = ["CIE", "FDE", "CIE", "FDE", "ZERO"]
                if "gc" in options:
                    expected = ["CIE", "FDE", "ZERO"]  # nothing calls the code of b.o
                self.assertEqual(kinds, expected, frames)

    def test_frames_that_cannot_be_edited_are_told_of_only_to_a_link_that_asks_for_their_table(self):
        # A shared library's frames are never part of the output, with or without the collection of sections; a
        # regular object's that cannot be read matter only to a link that asked for their search table.
        (self.directory / "lib.c").write_text("int lib_value(int x) { return x + 1; }\n")
        done = self.run_in("clang --target=powerpc-unknown-linux-gnu -ffreestanding -O1 -fPIC -funwind-tables"
                           f" -c lib.c -o lib.o && {DRIVER} --shared -o liblib.so lib.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn(".eh_frame", self.run_in("llvm-readelf -SW liblib.so").stdout)
        code = ("Sections:\n  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                " Content: '4e800020'}\n")
        symbols = "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL}, {Name: lib_value, Binding: STB_GLOBAL}]\n"
        self.yaml_object("user.o", code + symbols)
        # The CIE says that it is longer than the section.
        self.yaml_object("broken.o", code + "  - {Name: .eh_frame, Type: SHT_PROGBITS, Flags: [SHF_ALLOC],"
                         " AddressAlign: 4, Content: '000000400000000001'}\n" + symbols)
        for inputs, told in (("user.o liblib.so", ""), ("liblib.so user.o", ""),
                             ("broken.o liblib.so", "error in broken.o(.eh_frame); no .eh_frame_hdr table will be "
                                                    "created.\n")):
            for options in "", "--gc-sections", "--eh-frame-hdr", "--gc-sections --eh-frame-hdr":
                with self.subTest(inputs=inputs, options=options):
                    done = self.run_in(f"{DRIVER} {options} -o by_ruk {inputs}")
                    self.assertEqual((done.returncode, done.stderr), (0, told if "hdr" in options else ""))
                    if not told:
                        lld = self.run_in(f"ld.lld {options} -o by_lld {inputs}")
                        self.assertEqual((lld.returncode, lld.stderr), (0, ""))

    def test_data_relative_frame_addresses_are_taken_from_the_global_offset_table(self):
        # DW_EH_PE_datarel | DW_EH_PE_sdata4: no PowerPC convention says where such addresses start.
        self.yaml_object("a.o", "Sections:\n"
                         "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                         " Content: '4e800020'}\n"
                         "  - {Name: .eh_frame, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], AddressAlign: 4,"
                         f" Content: '{long_cie_frames(30, 0x3B)}'}}\n"
                         "  - {Name: .rela.eh_frame, Type: SHT_RELA, Info: .eh_frame, Link: .symtab, Relocations:"
                         " [{Offset: 88, Symbol: _start, Type: R_PPC_ADDR32}]}\n"
                         "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL}]\n")
        done = self.run_in(f"{DRIVER} --eh-frame-hdr -o by_ruk a.o")
        self.assertEqual((done.returncode, done.stderr), (0, "DW_EH_PE_datarel unspecified for this architecture.\n"))

    def test_a_symbol_named_by_an_expression_takes_its_value(self):
        self.yaml_object("a.o", "Sections:\n"
                         "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                         " Content: '0000000000000000'}\n"
                         "  - {Name: .data, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], AddressAlign: 4,"
                         " Content: '00000000'}\n"
                         "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations:"
                         " [{Offset: 0, Symbol: '+:S5:.data:#4', Type: R_PPC_ADDR32},"
                         " {Offset: 4, Symbol: '-:.:S5:.text', Type: R_PPC_ADDR32}]}\n"
                         "Symbols: [{Name: '+:S5:.data:#4', Type: 8}, {Name: '-:.:S5:.text', Type: 8},"
                         " {Name: _start, Section: .text, Binding: STB_GLOBAL}]\n")
        done = self.run_in(f"{DRIVER} -o by_ruk a.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        data = int(re.search(r" \.data\s+PROGBITS\s+([0-9a-f]+)", self.readelf("-SW"))[1], 16)
        self.assertIn(f"{data + 4:08x} 00000004", self.readelf("-x", ".text"))

        # A local symbol of merged strings names the copy that the link kept, which is the first input's.
        strings = "{Name: .rodata.str1.1, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_MERGE, SHF_STRINGS], EntSize: 1,"
        self.yaml_object("first.o", "Sections:\n"
                         "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                         " Content: '4e800020'}\n"
                         f"  - {strings} Content: '61626300'}}\n"
                         "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL}]\n")
        self.yaml_object("second.o", "Sections:\n"
                         "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
                         " Content: '00000000'}\n"
                         f"  - {strings} Content: '78797a0061626300'}}\n"
                         "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations:"
                         " [{Offset: 0, Symbol: 's1:s', Type: R_PPC_ADDR32}]}\n"
                         "Symbols: [{Name: s, Section: .rodata.str1.1, Value: 4}, {Name: 's1:s', Type: 8}]\n")
        done = self.run_in(f"{DRIVER} -o by_ruk first.o second.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        rodata = int(re.search(r" \.rodata\s+PROGBITS\s+([0-9a-f]+)", self.readelf("-SW"))[1], 16)
        self.assertIn(f"{rodata:08x} 61626300 78797a00", self.readelf("-x", ".rodata"))
        self.assertIn(f"4e800020 {rodata:08x}", self.readelf("-x", ".text"))

    def test_the_output_says_what_its_inputs_agree_on_of_their_conventions(self):
        """Each input's attributes are merged into the output's, which is written once rather than copied."""
        for name, attributes in (("a.s", ".gnu_attribute 4, 1\n"), ("b.s", ".gnu_attribute 4, 1\n.gnu_attribute 8, 2\n")):
            (self.directory / name).write_text(attributes + ".text\n.globl _start\n_start:\nblr\n" * (name == "a.s"))
            done = self.run_in(f"llvm-mc -triple=powerpc-unknown-eabi -filetype=obj {name} -o {name}.o")
            self.assertEqual((done.returncode, done.stderr), (0, ""))
        done = self.run_in(f"{DRIVER} -o by_ruk a.s.o b.s.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        # "A", then the vendor "gnu": hard float (tag 4 = 1) and the AltiVec vector ABI (tag 8 = 2).
        self.assertIn("\n0x00000000 41000000 11676e75 00010000 00090401 A....gnu........\n"
                      "0x00000010 0802                                ..\n",
                      self.readelf("-x", ".gnu.attributes"))

        # Attributes that all have their defaults say nothing, and the output has no section for them.
        (self.directory / "c.s").write_text(".gnu_attribute 4, 0\n.text\n.globl _start\n_start:\nblr\n")
        done = self.run_in("llvm-mc -triple=powerpc-unknown-eabi -filetype=obj c.s -o c.s.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn(".gnu.attributes", self.run_in("llvm-readelf -SW c.s.o").stdout)
        for options in ("", "-r"):
            with self.subTest(options):
                done = self.run_in(f"{DRIVER} {options} -o by_ruk c.s.o")
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                sections = self.readelf("-SW")
                self.assertIn(" .text ", sections)
                self.assertNotIn(".gnu.attributes", sections)

    def test_a_linked_output_keeps_hidden_definitions_local_as_ld_lld_does(self):
        (self.directory / "h.c").write_text(
            '__attribute__((visibility("hidden"))) int hidden_value = 3;\n'
            '__attribute__((visibility("hidden"))) int hidden_function(void) { return hidden_value; }\n'
            '__attribute__((visibility("internal"))) int internal_value = 5;\n'
            '__attribute__((visibility("protected"))) int protected_value = 4;\n'
            "int _start(void) { return hidden_function() + internal_value + protected_value; }\n")
        done = self.run_in("clang --target=powerpc-unknown-linux-gnu -ffreestanding -O1 -fpic -c h.c -o h.o")
        self.assertEqual(done.returncode, 0, done.stderr)

        def bindings(name):
            table = self.run_in(f"llvm-readelf -sW {name}").stdout
            table = table[table.index("'.symtab'"):]
            return {m[2]: m[1] for m in re.finditer(r"\d+: [0-9a-f]+\s+\d+ \w+\s+(\w+)\s+\w+\s+\S+ (\w+)$", table, re.M)
                    if m[2].endswith(("_value", "_function", "_start"))}
        for options, local in (("", True), ("--shared", True), ("-r", False)):
            with self.subTest(options=options):
                for linker, name in ((DRIVER, "by_ruk"), ("ld.lld", "by_lld")):
                    done = self.run_in(f"{linker} {options} -o {name} h.o")
                    self.assertEqual((done.returncode, done.stderr), (0, ""))
                hidden = "LOCAL" if local else "GLOBAL"
                self.assertEqual(bindings("by_ruk"), {"hidden_value": hidden, "hidden_function": hidden,
                                                      "internal_value": hidden, "protected_value": "GLOBAL",
                                                      "_start": "GLOBAL"})
                self.assertEqual(bindings("by_ruk"), bindings("by_lld"))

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

    def test_an_output_over_the_file_size_limit_fails_and_leaves_the_old_one(self):
        self.make(PROGRAM, CLANG)
        (self.directory / "by_ruk").write_text("an earlier output\n")
        limited = subprocess.run(
            [DRIVER, "-o", "by_ruk", "main.c.o", "callee.c.o", "member.c.o", "runtime.a"], cwd=self.directory,
            capture_output=True, encoding="latin-1",
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096)))
        self.assertEqual(limited.returncode, 1, limited.stderr)
        self.assertIn("File too large", limited.stderr)
        self.assertEqual((self.directory / "by_ruk").read_text(), "an earlier output\n")
        self.assertEqual(sorted(path.name for path in self.directory.glob("by_ruk*")), ["by_ruk"])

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

    def test_calls_beyond_the_reach_of_a_branch_go_through_trampolines(self):
        # 40 MB of code between the caller and the callee, and between the start code and main.
        self.make(FAR, CLANG)
        self.yaml_object("pad.o", "Sections: [{Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR],"
                         " AddressAlign: 4, Size: 0x2800000}]\n", "--max-size=0")
        self.link_both("main.c.o pad.o far.c.o runtime.a")
        self.assertEqual(self.run_program("by_ruk"), self.run_program("by_lld"))
        self.assertIn("far away: 43\n[Inferior 1 (process 1001) exited with code 03]", self.run_program("by_ruk"))

        # main's call goes to a trampoline of four words right after main.c.o's code, which loads the callee's
        # address into the count register.
        ours = self.symbols("by_ruk")
        text = int(re.search(r"\.text\s+PROGBITS\s+([0-9a-f]+)", self.readelf("-SW"))[1], 16)
        far = text + ours["far_function"][1]
        code = self.run_in(f"llvm-objdump -d --no-show-raw-insn by_ruk --start-address=0x{text:x}"
                           f" --stop-address=0x{text + 0x200:x}").stdout
        call = re.search(r"bl\s+0x([0-9a-f]+)", code[code.index("<main>:"):])
        self.assertTrue(call, code)
        stub = int(call[1], 16)
        words = struct.unpack_from(">4I", (self.directory / "by_ruk").read_bytes(),
                                   stub - text + int(re.search(r"\.text\s+PROGBITS\s+[0-9a-f]+ ([0-9a-f]+)",
                                                               self.readelf("-SW"))[1], 16))
        high, low = (far + 0x8000) >> 16, far & 0xffff
        self.assertEqual(words, (0x3d800000 | high, 0x398c0000 | low, 0x7d8903a6, 0x4e800420))

    def test_thread_local_accesses_of_a_static_program_become_local_exec(self):
        # General dynamic against a local symbol, local dynamic with its DTP-relative offsets, and initial exec
        # with the indexed access that R_PPC_TLS marks.
        self.yaml_object("t.o", TLS_ACCESSES)
        self.link_both("t.o")
        def start_code(name):
            listing = self.run_in(f"llvm-objdump -d --no-show-raw-insn {name}").stdout
            return [re.sub(r"^\s*[0-9a-f]+:\s*", "", line)
                    for line in listing[listing.index("<_start>:"):].splitlines()[1:10]]
        code = start_code("by_ruk")
        self.assertEqual(code, ["addis 3, 2, 0", "addi 3, 3, -28668", "addis 3, 2, 0", "addi 3, 3, 4096",
                                "addis 3, 3, 0", "addi 4, 3, -32764", "addis 4, 2, 0", "addi 4, 4, -28672", "blr"])
        # ld.lld rewrites the same sequences into the same words.
        self.assertEqual(start_code("by_lld"), code)

    def test_small_data_is_reached_from_the_base_registers(self):
        # x lies 4 bytes into ".sdata", y 4 bytes before the end of ".sbss", z at the start of ".sdata2"; each
        # area's base symbol is 32 KB past its start.
        self.yaml_object("s.o", small_data_object("sdata"))
        done = self.run_in(f"{DRIVER} -o by_ruk s.o")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        listing = self.run_in("llvm-objdump -d --no-show-raw-insn by_ruk").stdout
        code = [re.sub(r"^\s*[0-9a-f]+:\s*", "", line)
                for line in listing[listing.index("<_start>:"):].splitlines()[1:4]]
        self.assertEqual(code, ["addi 3, 3, -32764", "lwz 3, -32756(13)", "lwz 3, -32768(2)"])

        # Outside the small-data sections, the 21-bit form has no register to use.
        self.yaml_object("d.o", small_data_object("data"))
        done = self.run_in(f"{DRIVER} -o by_ruk d.o")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("d.o: the target (y) of a R_PPC_EMB_SDA21 relocation is in the wrong output section (.bss)",
                      done.stderr)


def header_file_stabs(unit, function):
    """The ".stab" and ".stabstr" contents of a unit that includes "h.h", which defines one type, and then
    describes FUNCTION: a unit header, N_BINCL, N_LSYM, N_EINCL and N_FUN, whose values are 0."""
    strings = b"\0" + unit.encode() + b"\0h.h\0x:t(0,1)=r\0" + function.encode() + b":F(0,1)\0"
    header_file = len(unit) + 2
    entries = [(1, 0, 4, len(strings)), (header_file, 0x82, 0, 0), (header_file + 4, 0x80, 0, 0), (0, 0xa2, 0, 0),
               (header_file + 15, 0x24, 0, 0)]
    return b"".join(struct.pack(">IBBHI", name, kind, 0, description, value)
                    for name, kind, description, value in entries).hex(), strings.hex()


def small_data_object(area):
    """Three small-data accesses: R_PPC_SDAREL16 of x, and R_PPC_EMB_SDA21 of y + 4 and of z. AREA names the
    section that holds y."""
    return ("Sections:\n"
            "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
            " Content: '3863000080600000806000004e800020'}\n"
            "  - {Name: .sdata, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], AddressAlign: 4,"
            " Content: '0000000100000002'}\n"
            f"  - {{Name: .{area.replace('sdata', 'sbss').replace('data', 'bss')}, Type: SHT_NOBITS,"
            " Flags: [SHF_ALLOC, SHF_WRITE], AddressAlign: 4, Size: 8}\n"
            "  - {Name: .sdata2, Type: SHT_PROGBITS, Flags: [SHF_ALLOC], AddressAlign: 4, Content: '00000003'}\n"
            "  - {Name: .rela.text, Type: SHT_RELA, Info: .text, Link: .symtab, Relocations: ["
            "{Offset: 0x2, Symbol: x, Type: 32}, {Offset: 0x4, Symbol: y, Type: 109, Addend: 4},"
            " {Offset: 0x8, Symbol: z, Type: 109}]}\n"
            "Symbols: [{Name: x, Type: STT_OBJECT, Section: .sdata, Value: 4},"
            " {Name: _start, Type: STT_FUNC, Section: .text, Binding: STB_GLOBAL},"
            f" {{Name: y, Type: STT_OBJECT, Section: .{area.replace('sdata', 'sbss').replace('data', 'bss')},"
            " Binding: STB_GLOBAL},"
            " {Name: z, Type: STT_OBJECT, Section: .sdata2, Binding: STB_GLOBAL},"
            " {Name: _SDA_BASE_, Binding: STB_GLOBAL}, {Name: _SDA2_BASE_, Binding: STB_GLOBAL}]\n")


TLS_ACCESSES = """Sections:
  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,
     Content: "387d000048000001387d0000480000013c63000038830000809d00007c8412144e800020"}
  - {Name: .tdata, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE, SHF_TLS], AddressAlign: 4,
     Content: "0000000500000009"}
  - Name: .rela.text
    Type: SHT_RELA
    Info: .text
    Link: .symtab
    Relocations:
      - {Offset: 0x2, Symbol: mine, Type: R_PPC_GOT_TLSGD16}
      - {Offset: 0x4, Symbol: mine, Type: R_PPC_TLSGD}
      - {Offset: 0x4, Symbol: __tls_get_addr, Type: R_PPC_PLTREL24}
      - {Offset: 0xa, Symbol: mine, Type: R_PPC_GOT_TLSLD16}
      - {Offset: 0xc, Symbol: mine, Type: R_PPC_TLSLD}
      - {Offset: 0xc, Symbol: __tls_get_addr, Type: R_PPC_PLTREL24}
      - {Offset: 0x12, Symbol: mine, Type: R_PPC_DTPREL16_HA}
      - {Offset: 0x16, Symbol: mine, Type: R_PPC_DTPREL16_LO}
      - {Offset: 0x1a, Symbol: counter, Type: R_PPC_GOT_TPREL16}
      - {Offset: 0x1c, Symbol: counter, Type: R_PPC_TLS}
Symbols:
  - {Name: mine, Type: STT_TLS, Section: .tdata, Value: 4}
  - {Name: _start, Type: STT_FUNC, Section: .text, Binding: STB_GLOBAL}
  - {Name: counter, Type: STT_TLS, Section: .tdata, Binding: STB_GLOBAL}
  - {Name: __tls_get_addr, Binding: STB_GLOBAL}
"""


FAR = {
    "main.c": '#include "runtime.h"\n'
              "int far_function(int);\n"
              "int main(void)\n"
              "{\n"
              '    printf("far away: %d\\n", far_function(42));\n'
              "    return 3;\n"
              "}\n",
    "far.c": "int far_function(int n) { return n + 1; }\n",
}


if __name__ == "__main__":
    unittest.main()
