"""However the same debug information is packaged, the session must be the same."""
# needs: dwarf_optimized (gcc-O2 clang-O2)
# needs: dwarf_locations (clang-O0)
# needs: dwarf_classes (clang-O0)
# needs: dwarf_types (clang-O0 gcc-O0 gcc-O0-dwarf2)
# needs: dropped_inlines (clang-O0)
import os
import pathlib
import random
import re
import struct
import subprocess
import unittest

from session import BUILD, SOURCES, SessionTest, bounded_memory, program

CLASSES = ["info line ns::C::kind", "ptype ns::C", "ptype ns::Box<short, 2>", "print box", "break ns::C::m", "run",
           "backtrace", "print *this", "print ns::C::ON", "up", "info locals", "print hidden", "list main,+1"]
OPTIMIZED = ["break stop", "run", "backtrace", "continue", "up", "info locals", "continue 3", "backtrace", "up 2",
             "info locals"]
LOOKUPS = ["print sink", "ptype struct pair", "info line places.c:15", "info line *use_pointers", "info functions ^use_",
           "info types pair", "info variables ^sink$", "complete list pla", "complete break use_", "list"]


class DwarfTest(SessionTest):
    def tool(self, *words, **options):
        return subprocess.run(words, cwd=self.directory, check=True, stdout=subprocess.PIPE, text=True, **options).stdout

    def compile(self, output, source, *flags):
        """Links the program from the source, or the folder of sources, and the run-time."""
        source = SOURCES / source
        objects = []
        for unit in sorted(source.iterdir()) if source.is_dir() else [source]:
            objects.append(f"{output}-{unit.stem}.o")
            self.tool("clang", "--target=powerpc-unknown-eabi", f"-I{SOURCES}/runtime", "-fno-exceptions", "-fno-builtin",
                      "-fstandalone-debug", "-gdwarf-4", *flags, "-c", unit, "-o", objects[-1])
        runtime = sorted((BUILD / "tests/programs/objects/runtime").glob("*.o"))
        self.tool("ld.lld", "-static", *objects, "--start-lib", *runtime, "--end-lib", "-o", output)
        return output

    def sections(self, path):
        return re.findall(r"^ +\d+ (\S+)", self.tool("llvm-objdump", "-h", path), re.M)

    def session(self, path, commands, *options):
        words = [word for command in commands for word in ("-ex", command)]
        status, output = self.kiv("-nx", "-batch", *options, *words, path)
        self.assertIn(status, (0, 1), output)
        return output

    def assert_same_session(self, plain, other, commands, *options):
        expected = self.session(plain, commands)
        self.assertNotRegex(expected, "No symbol|not defined|No stack")
        self.assertEqual(expected, self.session(other, commands, *options))

    def with_index(self, path):
        self.assertEqual("", self.session(path, ["save kiv-index ."]))
        index = pathlib.Path(path).name + ".kiv-index"
        self.tool("llvm-objcopy", f"--add-section=.kiv_index={index}", path, "indexed")
        return "indexed"


class Packaging(DwarfTest):
    def test_compressed_sections(self):
        """In the older form, named ".zdebug_*", and in the form that the section header marks."""
        plain = program("dwarf_optimized.gcc-O2")
        for form, marked in ("zlib-gnu", r"\.zdebug_info .*"), ("zlib", r"\.debug_info .* C "):
            with self.subTest(form):
                self.tool("llvm-objcopy", f"--compress-debug-sections={form}", plain, form)
                self.assertRegex(self.tool("llvm-readelf", "-SW", form), marked)
                self.assert_same_session(plain, form, OPTIMIZED)

    def test_compressed_sections_of_an_unlinked_object(self):
        """Their relocations apply to the inflated bytes, as to those of any other debug section."""
        self.compile("z", "dwarf_types.c")
        self.compile("gz", "dwarf_types.c", "-gz")
        self.tool("llvm-objcopy", "--compress-debug-sections=zlib-gnu", "z-dwarf_types.o", "compressed.o")
        self.assertIn(".zdebug_info", self.sections("compressed.o"))
        self.assertRegex(self.tool("llvm-readelf", "-SW", "gz-dwarf_types.o"), r"\.debug_info .* C ")
        for compressed in "compressed.o", "gz-dwarf_types.o":
            with self.subTest(compressed):
                self.assert_same_session("z-dwarf_types.o", compressed, ["ptype main", "info scope total",
                                                                         "info line add", "info functions .",
                                                                         "ptype binary"])

    def test_compressed_sections_of_a_kind_that_cannot_be_inflated(self):
        """They are refused by name, never read as if they were plain."""
        self.tool("llvm-objcopy", "--compress-debug-sections=zlib", program("dwarf_types.clang-O0"), "marked")
        image = bytearray((self.directory / "marked").read_bytes())
        offset = int(re.search(r"\] \.debug_info +\w+ +\w+ (\w+) ", self.tool("llvm-readelf", "-SW", "marked"))[1], 16)
        struct.pack_into(">I", image, offset, 2)
        (self.directory / "unknown").write_bytes(image)
        output = self.session("unknown", ["print colour", "echo survived\\n"])
        self.assertRegex(output, r"^Dwarf Error: section \.debug_info of '.*/unknown' is compressed in a kind \(2\) "
                                 r"that cannot be inflated\n")
        self.assertNotIn("wrong version", output)
        self.assertIn("survived\n", output)

    def test_compressed_sections_that_claim_too_much_or_too_little(self):
        """A claim of 1.5 GB that the streams could make, in too little memory, and a marked section too short for
        its header: each is refused by name, and the session goes on."""
        self.tool("llvm-objcopy", "--compress-debug-sections=zlib", program("dwarf_types.clang-O0"), "marked")
        image = bytes((self.directory / "marked").read_bytes())
        table, = struct.unpack_from(">I", image, 0x20)
        count, names = struct.unpack_from(">HH", image, 0x30)
        strings = struct.unpack_from(">10I", image, table + 40 * names)[4]
        info = next(table + 40 * i for i in range(count)
                    if image[strings + struct.unpack_from(">I", image, table + 40 * i)[0]:].startswith(b".debug_info\0"))
        offset, size = struct.unpack_from(">II", image, info + 16)
        claim = 1500 << 20
        streams = image[offset + 12:offset + size]
        contents = struct.pack(">III", 1, claim, 1) + streams + bytes(claim // 1000 - len(streams))
        for name, replacement, message in (
                ("claims", contents, r"Dwarf Error: not enough memory to inflate section \.debug_info of '.*claims' "
                                     r"to 1572864000 bytes\n"),
                ("empty", b"", r"Dwarf Error: Corrupt DWARF compression header of section \.debug_info from "
                               r"'.*empty'\n")):
            with self.subTest(name):
                damaged = bytearray(image + replacement)
                struct.pack_into(">II", damaged, info + 16, len(image), len(replacement))
                (self.directory / name).write_bytes(damaged)
                variables, prepare = bounded_memory(self.environment, 1024)
                status, output = self.kiv("-nx", "-batch", "-ex", "print colour", "-ex", "echo survived\\n", name,
                                          variables=variables, preexec_fn=prepare)
                self.assertEqual(status, 0, output)
                self.assertRegex(output, message)
                self.assertNotIn("internal", output)
                self.assertIn("survived\n", output)
        # The older form's size has 64 bits: one of 4 GiB and more is no smaller size.
        self.tool("llvm-objcopy", "--compress-debug-sections=zlib-gnu", program("dwarf_types.clang-O0"), "named")
        image = bytearray((self.directory / "named").read_bytes())
        offset = int(re.search(r"\] \.zdebug_info +\w+ +\w+ (\w+) ", self.tool("llvm-readelf", "-SW", "named"))[1], 16)
        struct.pack_into(">I", image, offset + 4, 1)
        (self.directory / "named").write_bytes(image)
        output = self.session("named", ["print colour", "echo survived\\n"])
        self.assertRegex(output, r"^Dwarf Error: concluding DWARF uncompression in '.*named': 0\n")
        self.assertIn("survived\n", output)

    def test_debug_section_of_an_unlinked_object_whose_relocations_cannot_be_applied(self):
        """Read as the compiler left it, every name would be the first string of the strings section: the section is
        refused by name, plain or compressed."""
        self.compile("z", "dwarf_types.c")
        self.tool("llvm-objcopy", "--compress-debug-sections=zlib", "z-dwarf_types.o", "compressed.o")
        for name in "z-dwarf_types.o", "compressed.o":
            with self.subTest(name):
                image = bytearray((self.directory / name).read_bytes())
                table, = struct.unpack_from(">I", image, 0x20)
                count, names = struct.unpack_from(">HH", image, 0x30)
                strings = struct.unpack_from(">10I", image, table + 40 * names)[4]
                header = next(table + 40 * i for i in range(count) if image[
                    strings + struct.unpack_from(">I", image, table + 40 * i)[0]:].startswith(b".rela.debug_info\0"))
                relocations, = struct.unpack_from(">I", image, header + 16)
                struct.pack_into(">I", image, relocations, 0x100000)  # the first one's offset, far past the end
                (self.directory / "damaged.o").write_bytes(image)
                output = self.session("damaged.o", ["ptype add", "info line add", "echo survived\\n"])
                self.assertRegex(output, r"^Dwarf Error: cannot relocate section \.debug_info of '.*damaged\.o'\n")
                self.assertNotIn("clang version", output)
                self.assertIn("survived\n", output)

    def test_string_section_that_only_looks_compressed(self):
        self.compile("z", "dwarf_types.c")
        unlinked = "z-dwarf_types.o"  # in which the compiler's name is the first string, and sections need relocating
        self.tool("llvm-objcopy", "--dump-section=.debug_str=strings", unlinked)
        strings = self.directory / "strings"
        strings.write_bytes(b"ZLIB_" + strings.read_bytes()[5:])
        self.tool("llvm-objcopy", "--update-section=.debug_str=strings", unlinked)
        self.assertEqual("type = int (*)(int, int)\n", self.session(unlinked, ["ptype binary"]))

    def test_split_files(self):
        for source, commands, level in ("dwarf_classes.cpp", CLASSES, "-O0"), ("dwarf_optimized", OPTIMIZED, "-O2"):
            with self.subTest(source):
                split = self.compile("split", source, level, "-gsplit-dwarf", "-ffunction-sections")
                self.assertIn(".debug_addr", self.sections(split))
                self.assert_same_session(self.compile("whole", source, level, "-ffunction-sections"), split, commands)
        os.remove(self.directory / "split-calls.dwo")
        self.assertRegex(self.session("split", []), "CU at offset 0x0 references unknown DWO with ID [0-9a-f]{16} ")

    def test_split_file_missing_for_one_unit(self):
        """The unit whose split file is gone is left out, and nothing of the other units."""
        source = SOURCES / "dwarf_optimized"
        objects = {"calls": ["-gsplit-dwarf"], "places": []}
        for unit, flags in objects.items():
            self.tool("clang", "--target=powerpc-unknown-eabi", f"-I{SOURCES}/runtime", "-fno-builtin", "-gdwarf-4",
                      "-O2", *flags, "-c", source / f"{unit}.c", "-o", f"mixed-{unit}.o")
        runtime = sorted((BUILD / "tests/programs/objects/runtime").glob("*.o"))
        self.tool("ld.lld", "-static", "mixed-calls.o", "mixed-places.o", "--start-lib", *runtime, "--end-lib", "-o",
                  "mixed")
        indexed = self.with_index("mixed")
        os.remove(self.directory / "mixed-calls.dwo")
        for path in "mixed", indexed:
            with self.subTest(path):
                output = self.session(path, ["ptype struct pair", "info line places.c:15", "info functions ^use_",
                                             "info types ."])
                self.assertRegex(output, "CU at offset 0x0 references unknown DWO with ID [0-9a-f]{16} ")
                self.assertIn("type = struct pair {\n    int first;\n    int second;\n}\n", output)
                self.assertRegex(output, r'Line 15 of "[^"]*places\.c" starts at address')
                self.assertRegex(output, r"File [^\n]*places\.c:\nint use_pieces\(long long, int\);\n"
                                         r"int use_pointers\(int\);")
                self.assertRegex(output, r"File [^\n]*places\.c:\n(typedef .*\n)*struct pair;")

    def test_type_units(self):
        plain = self.compile("plain", "dwarf_classes.cpp")
        typed = self.compile("typed", "dwarf_classes.cpp", "-fdebug-types-section")
        self.assertIn(".debug_types", self.sections(typed))
        self.assert_same_session(plain, typed, CLASSES)
        self.assert_same_session(plain, typed, CLASSES, "-iex", "maintenance set dwarf2 max-cache-age 0")
        self.assert_same_session(plain, typed, CLASSES, "--readnow")
        self.assert_same_session(plain, self.with_index(typed), CLASSES)

    def test_references_between_units(self):
        """Inlining across units at link time leaves the abstract origins in the other unit."""
        linked = self.compile("linked", "dwarf_linked", "-O2", "-flto")
        self.assertIn("DW_FORM_ref_addr", self.tool("llvm-dwarfdump", "--show-form", linked))
        output = self.session(linked, ["break stop", "run", "backtrace", "up", "ptype point"],
                              "-iex", "maintenance set dwarf2 max-cache-age 0")
        self.assertRegex(output, r"#1 .* in visit \(point=.*\n#2  main \(\)")
        self.assertIn("type = const struct point {\n    int x;\n    int y;\n} *\n", output)

    def test_standard_macro_section(self):
        path = self.compile("macros", "dwarf_types.c", "-fdebug-macro")
        self.assertIn(".debug_macinfo", self.sections(path))
        self.assertIn("$1 = 6\n", self.session(path, ["list main", "print TWICE(LIMIT)"]))

    def test_version_5_is_refused(self):
        self.assertIn("wrong version in compilation unit header (is 5, should be 2, 3, or 4)",
                      self.session(self.compile("new", "dwarf_types.c", "-gdwarf-5"), []))

    def test_either_call_frame_section(self):
        for flag, present in ("-funwind-tables", ".eh_frame"), ("-fno-asynchronous-unwind-tables", ".debug_frame"):
            with self.subTest(present):
                path = self.compile("frames", "dwarf_optimized", "-O2", flag)
                self.tool("llvm-objcopy", *(f"-R{name}" for name in {".eh_frame", ".debug_frame"} - {present}), path)
                self.assertIn(present, self.sections(path))
                output = self.session(path, ["set debug entry-values 1", "break give_up", "run", "break stop", "continue",
                                             "set debug entry-values 0", "backtrace", "up 2", "print kept"])
                self.assertIn("tailcall: initial:", output)  # so it is not the prologue analyser at work
                self.assertRegex(output, r"#0  stop .*\n#1 .* give_up .*\n#2 .* keep .*\n#3 .* main ")
                self.assertIn("$1 = 14\n", output)


class Index(DwarfTest):
    def test_same_answers(self):
        plain = program("dwarf_optimized.gcc-O2")
        indexed = self.with_index(plain)
        self.assertIn("Number of unread CUs: 2\n", self.session(indexed, ["maintenance print statistics"]))
        for command in LOOKUPS:
            with self.subTest(command):
                self.assert_same_session(plain, indexed, [command])
        self.assert_same_session(plain, indexed, OPTIMIZED)
        self.assert_same_session(plain, plain, LOOKUPS + OPTIMIZED, "--readnow")

    def test_imported_units(self):
        plain = program("dwarf_locations.clang-O0")
        for path in plain, self.with_index(plain):
            self.assertEqual("type = double\ntype = short\n", self.session(path, ["ptype from_second", "ptype from_first"]))

    def test_parameter_lists(self):
        """A function without a linkage name goes by its parameter list, as main(): a search by pattern finds it
        before its unit is read as after, with the index too."""
        search = "info functions [^a-z_]"
        plain = program("dropped_inlines.clang-O0")
        for path in plain, self.with_index(plain):
            with self.subTest(path):
                unread = self.session(path, [search])
                self.assertIn("File b.cpp:\nint main();\n", unread)
                # The files come in the order in which their units were read.
                read = self.session(path, ["info line b.cpp:6", search]).split("\n", 1)[1]
                self.assertEqual(sorted(unread.rstrip().split("\n\n")), sorted(read.rstrip().split("\n\n")))

    def test_refusals(self):
        plain = program("dwarf_types.clang-O0")
        self.assertEqual("usage: save kiv-index DIRECTORY\n", self.session(plain, ["save kiv-index"]))
        self.assertRegex(self.session(plain, ["save kiv-index absent"]),
                         "^Error while writing index for `.*': Can't open `absent/.*.kiv-index' for writing "
                         r"\(No such file or directory\)\n$")
        self.assertRegex(self.session(self.with_index(plain), ["save kiv-index ."]),
                         "^Error while writing index for `.*': Cannot use an index to create the index\n$")
        os.mkdir(self.directory / "full")
        os.symlink("/dev/full", self.directory / "full/dwarf_types.clang-O0.kiv-index")
        self.assertIn("couldn't data write to file", self.session(plain, ["save kiv-index full"]))
        # The link was not the writer's to remove.
        self.assertTrue((self.directory / "full/dwarf_types.clang-O0.kiv-index").is_symlink())
        os.mkdir(self.directory / "fifo")
        os.mkfifo(self.directory / "fifo/dwarf_types.clang-O0.kiv-index")
        self.assertRegex(self.session(plain, ["save kiv-index fifo"]), "^Error while writing index for `.*': "
                         r"fifo/dwarf_types\.clang-O0\.kiv-index: No process reads this FIFO\.\n$")

    def test_versions(self):
        plain = program("dwarf_types.clang-O0")
        self.with_index(plain)
        index = (self.directory / "dwarf_types.clang-O0.kiv-index").read_bytes()
        allow = ["-iex", "set use-deprecated-index-sections on"]
        for version, options, warning, is_used in [(3, allow, "Skipping obsolete", False), (8, [], "", False),
                                                   (5, [], "Skipping deprecated", False), (5, allow, "", True)]:
            with self.subTest(version=version, options=options):
                (self.directory / "changed").write_bytes(struct.pack("<I", version) + index[4:])
                self.tool("llvm-objcopy", "--add-section=.kiv_index=changed", plain, "indexed")
                output = self.session("indexed", ["print colour", "maintenance print statistics"], *options)
                self.assertRegex(output, warning or r"^\$1")
                self.assertIn("$1 = BLUE\n", output)
                self.assertEqual(is_used, "unread CUs" in output)


class Lines(DwarfTest):
    def test_every_instruction_against_llvm(self):
        for name in "dwarf_classes.clang-O0", "dwarf_types.clang-O0", "dwarf_types.gcc-O0", "dwarf_types.gcc-O0-dwarf2":
            with self.subTest(name):
                path = program(name)
                addresses = ["0x" + a for a in re.findall(r"^([0-9a-f]{8}):", self.tool("llvm-objdump", "-d", path), re.M)]
                places = self.tool("llvm-symbolizer", "--no-inlines", "-f=none", "--basenames", "-e", path,
                                   input="\n".join(addresses)).split()
                known = {address: place.rsplit(":", 1)[0] for address, place in zip(addresses, places, strict=True)
                         if int(place.split(":")[1]) != 0}
                self.assertGreater(len(known), 50)
                output = self.session(path, [f"info line *{address}" for address in known])
                ours = [f"{file}:{line}" for line, file in re.findall(r'[Ll]ine (\d+) of "(.*?)"', output)]
                self.assertEqual(list(known.values()), ours)


class Damage(DwarfTest):
    def test_no_damage_ends_the_session(self):
        """KIV_DAMAGE_ROUNDS asks for a longer search."""
        commands = ["info functions", "info types", "info variables", "maintenance print symbols /dev/null", "break stop",
                    "break ns::C::m", "run", "backtrace full", "info macros", "echo survived\\n"]
        for path in program("dwarf_optimized.gcc-O2"), program("dwarf_classes.clang-O0"):
            image = (self.directory / self.with_index(path)).read_bytes()
            table = re.findall(r"\] (\.debug_\w+|\.eh_frame|\.kiv_index) +\w+ +\w+ (\w+) (\w+)",
                               self.tool("llvm-readelf", "-S", "indexed"))
            for seed in range(int(os.environ.get("KIV_DAMAGE_ROUNDS", 25))):
                chance = random.Random(seed)
                damaged = bytearray(image.replace(b".kiv_index", b".not_index") if seed % 3 else image)
                name, start, size = chance.choice(table + [row for row in table if row[0] == ".debug_info"] * 5)
                for _ in range(chance.choice([1, 1, 3, 10])):
                    damaged[int(start, 16) + chance.randrange(int(size, 16))] = chance.choice([0, 255, chance.randrange(256)])
                (self.directory / "damaged").write_bytes(damaged)
                with self.subTest(path=path, seed=seed, section=name):
                    output = self.session("damaged", commands)
                    self.assertNotIn("internal", output)
                    self.assertIn("survived\n", output)


if __name__ == "__main__":
    unittest.main()
