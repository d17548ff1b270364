"""Execution logs replayed over a core file of "counting" stopped in g: logs written here by a small writer of the
format, and the empty log of a core file that has none."""
# needs: counting (clang-O0)
import re
import struct
import unittest

from session import SessionTest, program

MAGIC = struct.pack(">I", 0x20091016)
PC = 64  # the register number of the pc
SIGALRM, SIGSEGV = 14, 11


def register(number, value):
    return struct.pack(">BI", 1, number) + struct.pack(">I", value)


def memory(address, contents):
    return struct.pack(">BIQ", 2, len(contents), address) + contents


def end(number, signal=0):
    return struct.pack(">BII", 0, signal, number)


class RecordLogs(SessionTest):
    def setUp(self):
        super().setUp()
        self.program = program("counting.clang-O0")
        printed = self.session("break g", "run", "gcore core", "print $pc", "print &total")
        self.pc = int(re.search(r"\$1 = \(void \(\*\)\(\)\) 0x([0-9a-f]+)", printed)[1], 16)
        self.total = int(re.search(r"0x([0-9a-f]+) <total>", printed)[1], 16)
        self.core = (self.directory / "core").read_bytes()

    def session(self, *commands):
        return self.kiv("-nx", "-batch", self.program, *(word for command in commands for word in ("-ex", command)))[1]

    def write_log(self, name, log):
        """The core file with the log in a segment of its own, whose program header comes first."""
        image = bytearray(self.core)
        count = struct.unpack_from(">H", image, 44)[0]
        headers = image[52:52 + 32 * count]
        log = MAGIC + log
        at = len(image) + len(log)
        image += log + struct.pack(">8I", 0, len(image), 0, 0, len(log), 0, 4, 1) + headers
        struct.pack_into(">I", image, 28, at)
        struct.pack_into(">H", image, 44, count + 1)
        (self.directory / name).write_bytes(image)

    def steps(self, count, signals={}):
        """A log of instructions that each move the pc on by 4, the second of which stores 7 in total, and after
        which the program was resumed with the signals given by instruction number."""
        log = b""
        for number in range(1, count + 1):
            log += register(PC, self.pc + 4 * number)
            if number == 2:
                log += memory(self.total, struct.pack(">i", 7))
            log += end(number, signals.get(number, 0))
        return log

    def test_stepping_forward_at_the_end_of_the_history_stops(self):
        printed = self.session("core-file core", "record", "stepi", "next", "info record", "print 1 + 1")
        self.assertEqual(printed.count("\nNo more reverse-execution history.\n"), 2, printed)
        self.assertIn("No instructions have been logged.\n", printed)
        self.assertIn("$1 = 2\n", printed)

        self.write_log("log", self.steps(4))
        printed = self.session("record restore log", "record goto 3", "watch total", "continue", "print $pc",
                               "stepi", "info record")
        self.assertIn("Go forward to insn number 3\n", printed)
        self.assertRegex(printed, r"\nNo more reverse-execution history\.\n[^$]*\n\$1 = \(void \(\*\)\(\)\) 0x%x " %
                         (self.pc + 16))
        self.assertEqual(printed.count("\nNo more reverse-execution history.\n"), 2, printed)
        self.assertIn("Highest recorded instruction number is 4.\n", printed)

    def test_signals_that_do_not_stop_leave_the_replay_going_to_the_end(self):
        self.write_log("log", self.steps(3, {1: SIGALRM, 3: SIGALRM}))
        printed = self.session("record restore log", "continue", "print $pc", "continue", "print total")
        self.assertIn("\nNo more reverse-execution history.\n", printed)
        self.assertIn("$1 = (void (*)()) 0x%x " % (self.pc + 12), printed)
        self.assertIn("$2 = 7\n", printed)

    def test_a_recorded_signal_stops_the_replay(self):
        self.write_log("log", self.steps(4, {3: SIGSEGV}))
        printed = self.session("record restore log", "continue", "print $pc")
        self.assertIn("\nProgram received signal SIGSEGV, Segmentation fault.\n", printed)
        self.assertIn("$1 = (void (*)()) 0x%x " % (self.pc + 12), printed)

    def test_a_signal_outside_the_known_ones_is_a_bad_entry(self):
        for signal in [151, 200, 0xffff, 0x40000000, 0xffffffff]:
            with self.subTest(signal=signal):
                self.write_log("log", self.steps(2, {2: signal}))
                printed = self.session("record restore log", "stepi", "stepi", "info record", "print 1 + 1")
                self.assertIn("Bad entry type in core file %s/log.\n" % self.directory, printed)
                self.assertNotIn("Unknown signal", printed)
                self.assertIn("No instructions have been logged.\n", printed)
                self.assertIn("$1 = 2\n", printed)

    def test_with_target_async_on_a_replay_goes_on_in_the_background(self):
        self.write_log("log", self.steps(4, {3: SIGSEGV}))
        terminal = self.terminal(self.program)
        self.assertEqual(terminal.command("continue &"), "The program is not being run.\n")
        terminal.command("record restore log")
        self.assertEqual(terminal.command("continue &"), "Asynchronous execution not supported on this target.\n")
        terminal.command("record stop")
        terminal.command("set target-async on")
        terminal.command("record restore log")
        self.assertEqual(terminal.command("continue &"), "Continuing.\n")
        terminal.expect("\nProgram received signal SIGSEGV, Segmentation fault.\n")
        self.assertIn("$1 = (void (*)()) 0x%x " % (self.pc + 12), terminal.command("print $pc"))
        # In the foreground too the replay is the event that the loop waits for.
        self.assertIn("0x%x\t24\t" % (self.pc + 8), terminal.command("reverse-stepi"))
        self.assertIn("\nProgram received signal SIGSEGV, Segmentation fault.\n", terminal.command("continue"))
        self.assertIn("Current instruction number is 3.\n", terminal.command("info record"))

    def test_the_trace_of_a_restore_names_the_magic_number_once(self):
        self.write_log("log", self.steps(1))
        printed = self.session("set debug record 1", "record restore log")
        self.assertIn("  Reading 4-byte magic cookie RECORD_FILE_MAGIC (0x20091016)\n", printed)


if __name__ == "__main__":
    unittest.main()
