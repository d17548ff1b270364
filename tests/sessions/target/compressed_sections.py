"""A section that the file holds compressed is never read as memory as if its bytes were plain."""
import struct
import subprocess
import unittest
import zlib

from session import SessionTest


class CompressedSections(SessionTest):
    def test_memory_of_a_section_marked_compressed_cannot_be_read(self):
        # ELF forbids compressing what is loaded; such a section's bytes are its compression header and streams.
        data = b"hello".ljust(16, b"\0")
        marked = (struct.pack(">III", 1, len(data), 4) + zlib.compress(data)).hex()
        (self.directory / "m.yaml").write_text(
            "--- !ELF\nFileHeader: {Class: ELFCLASS32, Data: ELFDATA2MSB, Type: ET_REL, Machine: EM_PPC}\n"
            "Sections:\n"
            "  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], AddressAlign: 4,"
            " Content: '4e800020'}\n"
            f"  - {{Name: .rodata, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_COMPRESSED], AddressAlign: 4,"
            f" Content: '{marked}'}}\n"
            "Symbols: [{Name: _start, Section: .text, Binding: STB_GLOBAL},"
            " {Name: msg, Section: .rodata, Binding: STB_GLOBAL}]\n")
        subprocess.run(["yaml2obj", "m.yaml", "-o", "m.o"], cwd=self.directory, check=True)
        status, printed = self.kiv("-nx", "-batch", "-ex", "x/2xw &msg", "-ex", "x/xw &_start", "m.o")
        self.assertEqual(status, 0, printed)
        self.assertIn("Cannot access memory at address 0x4\n", printed)
        self.assertNotIn("0x00000001", printed)
        self.assertRegex(printed, r"<_start>:\t0x4e800020\n")


if __name__ == "__main__":
    unittest.main()
