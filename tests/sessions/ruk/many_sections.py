"""A link whose output has more sections than a symbol's section field can name: the symbol table gets its table of
extended section indices, and llvm-readelf finds each symbol's section through it."""
import re
import subprocess
import unittest

from session import BUILD, SessionTest

DRIVER = BUILD / "tests" / "ruk_link_driver"
SECTIONS = 65300


class ManySections(SessionTest):
    def run_in(self, command):
        return subprocess.run(command, shell=True, cwd=self.directory, capture_output=True, encoding="latin-1")

    def ok(self, command):
        done = self.run_in(command)
        self.assertEqual((done.returncode, done.stderr), (0, ""), command)
        return done.stdout

    def test_symbols_beyond_the_reserved_indices_name_their_section_through_the_extended_table(self):
        lines = ["\t.text", "\t.globl _start", "_start:\tblr", "early:\t.long 0"]
        for number in range(SECTIONS):
            lines += [f'\t.section n{number},"",@progbits', "\t.byte 1"]
        lines += ["last_local:\t.byte 2", "\t.globl last_global", "last_global:\t.byte 3"]
        (self.directory / "many.s").write_text("\n".join(lines) + "\n")
        self.ok("llvm-mc -triple=powerpc-unknown-linux-gnu -filetype=obj many.s -o many.o")
        self.ok(f"{DRIVER} -o many many.o")

        # Each section's index, type and link (the third field from the end).
        sections = {m[2]: (int(m[1]), m[3], int(m[4].split()[-3]))
                    for m in re.finditer(r"^\s*\[\s*(\d+)\] (\S+)\s+(.+?)\s+[0-9a-f]{8} [0-9a-f]{6,} [0-9a-f]{6,} "
                                         r"[0-9a-f]{2}( .*)$", self.ok("llvm-readelf -SW many"), re.M)}
        last, _, _ = sections[f"n{SECTIONS - 1}"]
        self.assertGreater(last, 0xff00)
        symtab, _, _ = sections[".symtab"]
        self.assertEqual(sections[".symtab_shndx"][1:], ("SYMTAB SECTION INDICES", symtab))
        symbols = {m[3]: (int(m[1], 16), m[2])
                   for m in re.finditer(r"^\s*\d+: ([0-9a-f]{8})\s+\d+\s+\w+\s+\w+\s+\w+\s+(\S+) (\S+)$",
                                        self.ok("llvm-readelf -sW many"), re.M)}
        self.assertEqual(symbols["last_local"], (1, str(last)))
        self.assertEqual(symbols["last_global"], (2, str(last)))
        self.assertEqual(symbols["early"][1], str(sections[".text"][0]))
        # Every symbol has its word in the table: the one of the null symbol is 0 as well.
        count = int(re.search(r"Symbol table '.symtab' contains (\d+) entries", self.ok("llvm-readelf -sW many"))[1])
        size = int(re.search(r"\] \.symtab_shndx\s+.+? [0-9a-f]{8} [0-9a-f]{6,} ([0-9a-f]{6,})",
                             self.ok("llvm-readelf -SW many"))[1], 16)
        self.assertEqual(size, 4 * count)


if __name__ == "__main__":
    unittest.main()
