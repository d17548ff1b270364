"""A line-number program whose header is damaged loses its lines, with a complaint, and nothing else."""
# needs: recursion (clang-O0 gcc-O0)
import re
import subprocess
import unittest

from session import SessionTest, program


def section_place(path, name):
    sections = subprocess.run(["llvm-readelf", "-S", path], check=True, stdout=subprocess.PIPE, text=True).stdout
    offset, size = re.search(rf"\] {re.escape(name)} +\w+ +\w+ +(\w+) +(\w+)", sections).groups()
    return int(offset, 16), int(size, 16)


class DamagedLineHeaderTest(SessionTest):
    def test_opcode_base_past_the_header(self):
        # The opcode base is the 16th byte of a 32-bit header of version 2 to 4. At 255 it asks for 254 operand
        # counts: more than the first unit's line program holds in one build, fewer in the other.
        for build in ("clang-O0", "gcc-O0"):
            with self.subTest(build=build):
                image = bytearray(open(program(f"recursion.{build}"), "rb").read())
                line, _ = section_place(program(f"recursion.{build}"), ".debug_line")
                image[line + 15] = 255
                damaged = self.directory / f"damaged.{build}"
                damaged.write_bytes(image)
                status, output = self.kiv("-nx", "-batch", "-ex", "set complaints 10", "-ex", f"file {damaged}",
                                          "-ex", "print fib", "-ex", "info line fib", "-ex", "print 6 * 7")
                self.assertEqual(0, status, output)
                self.assertRegex(output, r"\$1 = \{int \(int\)\} 0x[0-9a-f]+ <fib>\n")
                self.assertIn("$2 = 42\n", output)


if __name__ == "__main__":
    unittest.main()
