"""A file that the user names costs memory a piece at a time, whatever its size: a source file to list, a file to
restore into the program."""
# needs: recursion (clang-O0)
import re
import unittest

from session import SessionTest, program

LARGE = 64 << 20
SLACK = 8 << 20  # well below the size of the file
LINE = b"/* a line of a source file, as long as many are */\n"


class LargeFiles(SessionTest):
    def session(self, *commands):
        """What the debugger prints for the commands, and the most memory that it has held by then, in bytes."""
        # The shell's parent is the debugger, which has its own count since it began as a program of its own.
        _, output = self.kiv("-nx", "--batch", "-iex", "set confirm off", *(f"-ex={command}" for command in commands),
                             "-ex=shell grep VmHWM /proc/$PPID/status", program("recursion.clang-O0"))
        return output, int(re.search(r"\nVmHWM:\s*(\d+) kB\n", output)[1]) * 1024

    def list_and_restore(self, folder, size):
        """Lists the first and last lines of a source file of the program, and restores a file into memory that the
        program does not have; both files are about `size` bytes long, in `folder`."""
        (self.directory / folder).mkdir()
        lines = size // len(LINE)
        (self.directory / folder / "recursion.c").write_bytes(LINE * lines)
        with open(self.directory / folder / "image", "wb") as image:
            image.truncate(size)
        return self.session(f"directory {folder}", "list 1,2", f"list {lines - 1},{lines}", "info source",
                            "break main", "run", f"restore {folder}/image binary 0xe0000000")

    def test_list_and_restore_take_no_more_memory_for_a_large_file(self):
        _, small_peak = self.list_and_restore("small", 4096)
        large, large_peak = self.list_and_restore("large", LARGE)
        last_line = LARGE // len(LINE)

        text = LINE.decode().rstrip("\n")
        self.assertIn(f"1\t{text}\n2\t{text}\n", large)
        self.assertIn(f"\n{last_line - 1}\t{text}\n{last_line}\t{text}\n", large)
        self.assertIn(f"Contains {last_line} lines.\n", large)
        self.assertIn(f"Restoring binary file large/image into memory (0xe0000000 to 0x{0xe0000000 + LARGE:x})\n",
                      large)
        # The first failed write ends it.
        self.assertEqual(large.count("warning: restore: memory write failed"), 1, large)
        self.assertLess(large_peak - small_peak, SLACK, f"{small_peak} bytes for small files, {large_peak} for large")

    def test_lines_read_in_pieces_are_whole_lines(self):
        # The first line's carriage return is the last byte that one read of the file takes.
        lines = [b"a" * 65535 + b"\r\n", b"x\ry\n"] + [b"%d\n" % n for n in range(3, 201)]
        lines[149] = b"needle\n"
        (self.directory / "here").mkdir()
        (self.directory / "here" / "recursion.c").write_bytes(b"".join(lines) + b"end")
        output, _ = self.session("directory here", "list 1,2", "list 199,205", "list 130,131", "forward-search needle",
                                 "list 190,190", "reverse-search needle", "print $_")
        self.assertIn("\n1\t" + "a" * 65535 + "\n2\tx^My\n199\t199\n200\t200\n201\tend\n130\t130\n131\t131\n"
                      "150\tneedle\n190\t190\n150\tneedle\n$1 = 150\n", output)


unittest.main()
