"""Trace files, made here by a small writer of the format, looked at through the "tfile" target."""
# needs: counting (clang-O0)
import os
import re
import struct
import unittest

from session import SessionTest, program

HEADER = b"\x7fTRACE0\n"
END = b"\0\0\0\0"
REGISTER_BLOCK = 412  # r0 to fpscr of the 32-bit PowerPC


def hex_text(text):
    return text.encode().hex()


def source(number, address, kind, text):
    return f"tp Z{number:x}:{address:x}:{kind}:0:{len(text):x}:{hex_text(text)}"


def frame(tracepoint, *blocks):
    data = b"".join(blocks)
    return struct.pack(">hI", tracepoint, len(data)) + data


def memory(address, contents):
    return b"M" + struct.pack(">QH", address, len(contents)) + contents


def variable(number, value):
    return b"V" + struct.pack(">iq", number, value)


def registers(**values):
    """A register block with the general registers given by number and the pc."""
    block = bytearray(REGISTER_BLOCK)
    for name, value in values.items():
        offset = 384 if name == "pc" else 4 * int(name[1:])
        block[offset:offset + 4] = struct.pack(">I", value)
    return b"R" + bytes(block)


def trace_file(definitions, frames=b"", end=END):
    return HEADER + "".join(line + "\n" for line in definitions).encode() + b"\n" + frames + end


class TraceFiles(SessionTest):
    def setUp(self):
        super().setUp()
        self.program = program("counting.clang-O0")
        printed = self.session("print &total", "print &pairs", "info line f")
        self.total = int(re.search(r"0x([0-9a-f]+) <total>", printed)[1], 16)
        self.pairs = int(re.search(r"0x([0-9a-f]+) <pairs>", printed)[1], 16)
        self.f = int(re.search(r"and ends at 0x([0-9a-f]+)", printed)[1], 16)

    def session(self, *commands):
        return self.kiv("-nx", "-batch", self.program, *(word for command in commands for word in ("-ex", command)))[1]

    def write(self, name, contents):
        (self.directory / name).write_bytes(contents)

    def definitions(self, status="0;tstop:0;tframes:3"):
        return ["R 19c", f"status {status}", f"tsv 1:5:0:{hex_text('hits')}",
                f"tp T1:{self.f:x}:E:0:0", source(1, self.f, "at", "f"), f"tp V1:{self.f:x}:3:40"]

    def three_frames(self):
        return (frame(1, memory(self.total, struct.pack(">i", 10)), variable(1, 7)) +
                frame(1, memory(self.total, struct.pack(">i", 20)), registers(r3=42, pc=self.f)) +
                frame(1, memory(self.pairs, struct.pack(">iiii", 1, 2, 3, 4))))

    def test_frames_are_found_and_their_data_shown(self):
        self.write("t.tf", trace_file(self.definitions(), self.three_frames()))
        printed = self.session("target tfile t.tf", "tstatus", "tfind start", "print total", "print $hits",
                               "info tvariables", "tfind", "print total", "print $r3", "tfind", "print pairs",
                               "print total", "tfind", "print $trace_frame", "tfind none", "print $trace_frame")
        self.assertIn(f"Created tracepoint 1 for target's tracepoint 1 at 0x{self.f:x}.\n", printed)
        self.assertIn("Using a trace file.\n", printed)
        self.assertIn("Found trace frame 0, tracepoint 1\n", printed)
        self.assertIn("$1 = 10\n$2 = 7\n", printed)
        self.assertRegex(printed, r"\$hits +5 +7 *\n")
        self.assertIn("Found trace frame 1, tracepoint 1\n", printed)
        self.assertIn("$3 = 20\n$4 = 42\n", printed)
        self.assertIn("$5 = {{first = 1, second = 2}, {first = 3, second = 4}}\n", printed)
        # Frame 2 did not collect total, and data is not read-only: it cannot be had.
        self.assertIn("$6 = <unavailable>\n", printed)
        # Outside a terminal, looking past the end leaves the trace frames, so that a script can tell.
        self.assertIn("No trace frame found\n$7 = -1\nNo longer looking at any trace frame\n$8 = -1\n", printed)

    def test_the_selected_frame_is_described_by_convenience_variables(self):
        self.write("t.tf", trace_file(self.definitions(), self.three_frames()))
        printed = self.session("target tfile t.tf", "tfind line counting.c:15", "print $trace_line",
                               "print $trace_func", "print $trace_file", "print $tracepoint",
                               'interpreter-exec mi "-trace-find line counting.c:15"', "tfind none",
                               "print $trace_line", "print $trace_func")
        self.assertIn('Found trace frame 0, tracepoint 1\n$1 = 15\n$2 = "f"\n$3 = "counting.c"\n$4 = 1\n', printed)
        self.assertIn('^done,found="1",tracepoint="1",traceframe="1"', printed)
        self.assertIn("No longer looking at any trace frame\n$5 = -1\n$6 = void\n", printed)

    def test_tdump_prints_what_the_actions_collected(self):
        definitions = self.definitions() + [source(1, self.f, "cmd", "collect total"), source(1, self.f, "cmd", "end")]
        self.write("t.tf", trace_file(definitions, self.three_frames()))
        printed = self.session("target tfile t.tf", "tfind 1", "tdump", "info tracepoints")
        self.assertIn("Data collected at tracepoint 1, trace frame 1:\ntotal = 20\n", printed)
        self.assertIn("collect total\n", printed)

    def test_searches_move_forward_from_the_selected_frame(self):
        self.write("t.tf", trace_file(self.definitions(), self.three_frames()))
        printed = self.session("target tfile t.tf", "tfind tracepoint 1", "tfind tracepoint 1",
                               "tfind tracepoint 1", f"tfind pc 0x{self.f:x}", "tfind start",
                               f"tfind range 0x{self.f:x}, 0x{self.f + 4:x}", f"tfind outside 0x{self.f:x}")
        found = re.findall(r"Found trace frame (\d+)", printed)
        self.assertEqual(found, ["0", "1", "2", "0", "1"])
        self.assertEqual(printed.count("Target failed to find requested trace frame."), 0)

    def test_a_frame_number_is_the_one_given(self):
        # Cut down to an int, these would name frames 1 and 0.
        self.write("t.tf", trace_file(self.definitions(), self.three_frames()))
        printed = self.session("target tfile t.tf", "tfind 4294967297", "print $trace_frame", "tfind -4294967296",
                               "print $trace_frame")
        self.assertNotIn("Found trace frame", printed)
        self.assertIn("No trace frame found\n$1 = -1\ninvalid input (-4294967296 is less than zero)\n$2 = -1\n", printed)

    def test_a_tracepoint_is_found_by_the_debugger_s_number_whatever_the_file_calls_it(self):
        # The file's tracepoints 3, 2 and 1 become the debugger's 1, 2 and 3; frame k comes from the file's k + 1.
        lines = ["R 19c", "status 0;tstop:0;tframes:3"]
        for number in (1, 2, 3):
            address = self.f + 4 * number
            lines += [f"tp T{number}:{address:x}:E:0:0", source(number, address, "at", f"*0x{address:x}")]
        frames = frame(1, variable(1, 1)) + frame(2, variable(1, 2)) + frame(3, variable(1, 3))
        self.write("t.tf", trace_file(lines, frames))
        mi = lambda command: f'interpreter-exec mi "{command}"'
        # A number that no tracepoint number can be, however it would be cut down, names none.
        printed = self.session("target tfile t.tf", "tfind tracepoint 3", "tfind tracepoint 1", "tfind start",
                               "tfind tracepoint 2", "tfind tracepoint", "tfind none", "tfind tracepoint 4294967297",
                               "tfind tracepoint -8589934591", mi("-trace-find tracepoint-number 3"),
                               mi("-trace-find tracepoint-number 1"), mi("-trace-find tracepoint-number 4294967297"),
                               mi("-trace-find tracepoint-number 9223372036854775807"))
        self.assertIn("Created tracepoint 1 for target's tracepoint 3", printed)
        found = re.findall(r"Found trace frame (\d+), tracepoint (\d+)|(No trace frame found)", printed)
        self.assertEqual(found, [("0", "3", ""), ("2", "1", ""), ("0", "3", ""), ("1", "2", ""),
                                 ("", "", "No trace frame found"), ("", "", "No trace frame found"),
                                 ("", "", "No trace frame found")])
        mi_found = re.findall(r'\^done,found="(\d)"(?:,tracepoint="(\d+)",traceframe="(\d+)")?', printed)
        self.assertEqual(mi_found, [("1", "3", "0"), ("1", "1", "2"), ("0", "", ""), ("0", "", "")])

    def test_a_frame_of_a_tracepoint_that_the_file_does_not_define(self):
        # The file defines its tracepoint 9 alone, which becomes the debugger's 1; its first frame is of the file's
        # tracepoint 1. That frame is no frame of the debugger's tracepoint 1: neither its actions, nor its place, nor
        # its further frames belong to it.
        place = self.f + 4
        lines = ["R 19c", "status 0;tstop:0;tframes:3", f"tp T9:{place:x}:E:0:0", source(9, place, "at", f"*0x{place:x}"),
                 source(9, place, "cmd", "collect pairs"), source(9, place, "cmd", "end")]
        frames = (frame(1, memory(self.total, struct.pack(">i", 10))) +
                  frame(9, memory(self.pairs, struct.pack(">iiii", 1, 2, 3, 4))) +
                  frame(1, memory(self.total, struct.pack(">i", 20))))
        self.write("t.tf", trace_file(lines, frames))
        printed = self.session("target tfile t.tf", "tfind start", "tdump", "print $pc", "tfind tracepoint",
                               "print total", "tfind 1", "tdump", "print $pc")
        self.assertIn("Created tracepoint 1 for target's tracepoint 9", printed)
        self.assertIn("Found trace frame 0, tracepoint 1\n", printed)
        self.assertIn("No known tracepoint matches 'current' tracepoint #1.\n", printed)
        self.assertNotIn("Data collected at tracepoint 1, trace frame 0", printed)
        self.assertIn("$1 = (void (*)()) <unavailable>\n", printed)
        # The next frame of the file's tracepoint 1 is frame 2.
        self.assertIn("Found trace frame 2, tracepoint 1\n$2 = 20\n", printed)
        self.assertIn("Data collected at tracepoint 1, trace frame 1:\npairs = {{first = 1, second = 2}, "
                      "{first = 3, second = 4}}\n", printed)
        self.assertIn(f"(void (*)()) 0x{place:x} <f+", printed)

    def test_a_file_saved_while_the_run_went_on(self):
        self.write("t.tf", trace_file(self.definitions(status="1;tframes:3;tsize:1000;tfree:250"), self.three_frames()))
        printed = self.session("target tfile t.tf", "tfind start", "tfind -", "print $trace_frame",
                               "interpreter-exec mi -trace-status")
        self.assertIn("Found trace frame 0, tracepoint 1\nNo longer looking at any trace frame\n$1 = -1\n", printed)
        self.assertIn('^done,supported="file",running="1",frames="3",buffer-size="4096",buffer-free="592"', printed)

    def test_tstatus_tells_what_the_file_says_of_its_run(self):
        status = ("0;tstop:" + hex_text("done") + ":0;tframes:3;tcreated:4;tfree:100;tsize:400;disconn:1;circular:1;"
                  "username:" + hex_text("ann") + ";notes:" + hex_text("first try") + ";starttime:f4240;stoptime:1e8480")
        self.write("t.tf", trace_file(self.definitions(status=status), self.three_frames()))
        printed = self.session("target tfile t.tf", "tstatus", "tfind start", "tstatus")
        described = ("Using a trace file.\nTrace stopped by a tstop command (done).\n"
                     "Buffer contains 3 trace frames (of 4 created total).\n"
                     "Trace buffer has 256 bytes of 1024 bytes free (75% full).\n"
                     "Trace will continue if KIV disconnects.\nTrace buffer is circular.\nTrace user is ann.\n"
                     "Trace notes: first try.\n{looking}Trace started at 1.000000 secs, stopped 1.000000 secs later.\n")
        self.assertIn(described.format(looking="Not looking at any trace frame.\n"), printed)
        self.assertIn(described.format(looking="Looking at trace frame 0, tracepoint 1.\n"), printed)

    def test_tstatus_tells_any_times_that_the_file_holds(self):
        # Times the 64 bits of which say that they come before the epoch, and a stop that comes before the start.
        cases = {
            "starttime:ffffffffffffffff": "Trace started at -0.000001 secs.\n",
            "starttime:8000000000000000;stoptime:1":
                "Trace started at -9223372036854.775808 secs, stopped 9223372036854.775809 secs later.\n",
            "starttime:1e8480;stoptime:f4240": "Trace started at 2.000000 secs, stopped -1.000000 secs later.\n",
        }
        for times, described in cases.items():
            with self.subTest(times=times):
                self.write("t.tf", trace_file(self.definitions(status="0;tstop:0;tframes:3;" + times),
                                              self.three_frames()))
                printed = self.session("target tfile t.tf", "tstatus")
                self.assertIn(described, printed)

    def test_numbers_that_do_not_fit_a_definition_are_refused(self):
        cases = {
            f"tp Tffffffffffffffffff:{self.f:x}:E:0:0": "Tracepoint number out of range",
            f"tp T80000000:{self.f:x}:E:0:0": "Tracepoint number out of range",
            "tp T1:ffffffffffffffff:E:0:0": "Tracepoint address out of range",
            f"tp T1:1{self.f:08x}:E:0:0": "Tracepoint address out of range",
            "tsv 100000000:5:0:" + hex_text("hits"): "Trace state variable number out of range",
            # A register block size that would be cut down to the size of the registers.
            "R 1000000019c": "Register block size out of range",
            # Counts that would be cut down to other counts.
            f"tp T1:{self.f:x}:E:ffffffffff:0": "Tracepoint step count out of range",
            f"tp T1:{self.f:x}:E:0:100000003": "Tracepoint pass count out of range",
            # Fields without a digit, which would be read as 0 and the rest of the line misread.
            f"tp T-1:{self.f:x}:E:0:0": "Tracepoint number missing",
            "tp T1": "Tracepoint address missing",
            "tp T1:-10:E:0:0": "Tracepoint address missing",
            f"tp T1:{self.f:x}:E": "Tracepoint step count missing",
            f"tp T1:{self.f:x}:E:0": "Tracepoint pass count missing",
        }
        for line, message in cases.items():
            with self.subTest(line=line):
                self.write("bad.tf", trace_file(["R 19c", "status 0;tstop:0;tframes:3", line], self.three_frames()))
                printed = self.session("target tfile bad.tf", "info tracepoints", "tfind start", "print 1 + 1")
                self.assertIn(f"{message} in definition '{line.split(' ', 1)[1]}'\n", printed)
                self.assertIn("No tracepoints.\n", printed)
                self.assertNotIn("Found trace frame", printed)
                self.assertIn("$1 = 2\n", printed)
        # Hits that no count holds, alone or added to those of another status, are refused too.
        for statuses in [["80000000:0"], ["7fffffff:0", "1:0"]]:
            with self.subTest(statuses=statuses):
                lines = [f"tp T1:{self.f:x}:E:0:0"] + [f"tp V1:{self.f:x}:{status}" for status in statuses]
                self.write("bad.tf", trace_file(["R 19c", "status 0;tstop:0;tframes:3"] + lines, self.three_frames()))
                printed = self.session("target tfile bad.tf", "info tracepoints", "print 1 + 1")
                self.assertIn(f"Tracepoint hit count out of range in status '{statuses[-1]}'\n", printed)
                self.assertNotIn("already hit", printed)
                self.assertIn("$1 = 2\n", printed)
        # Leading zeros are no part of the size of a number.
        self.write("t.tf", trace_file(["R 19c", "status 0;tstop:0;tframes:3",
                                       f"tp T0000000000000000000001:{self.f:x}:E:0:0"], self.three_frames()))
        printed = self.session("target tfile t.tf", "tfind start")
        self.assertIn(f"Created tracepoint 1 for target's tracepoint 1 at 0x{self.f:x}.\n", printed)
        self.assertIn("Found trace frame 0, tracepoint 1\n", printed)

    def test_numbers_that_do_not_fit_the_status_are_refused(self):
        # Each would be cut down to 1, 3, 1024 or another tracepoint's number.
        cases = {
            "tpasscount:100000001": ("Stopping tracepoint number", "100000001"),
            "terror:" + hex_text("x") + ":100000001": ("Stopping tracepoint number", "100000001"),
            "tstop:0;tframes:100000003": ("Trace frame count", "100000003"),
            "tstop:0;tcreated:ffffffffffffffffff": ("Created trace frame count", "ffffffffffffffffff"),
            "tstop:0;tsize:100000400": ("Trace buffer size", "100000400"),
            "tstop:0;tfree:80000000": ("Free trace buffer size", "80000000"),
        }
        for status, (what, number) in cases.items():
            with self.subTest(status=status):
                self.write("bad.tf", trace_file(self.definitions(status="0;" + status), self.three_frames()))
                printed = self.session("target tfile bad.tf", "tstatus", "print 1 + 1")
                self.assertIn(f"{what} out of range in status '{number}'\n", printed)
                self.assertNotIn("Trace stopped", printed)
                self.assertIn("$1 = 2\n", printed)

    def test_bad_files_are_refused_and_the_session_goes_on(self):
        cases = {
            b"TTRACE0\n\n" + END: "File is not a valid trace file.",
            trace_file(["status 0;tnotrun:0"]): "No register block size recorded in trace file",
            trace_file(["R 19c", "status 0;tnotrun"]): "Malformed trace status, at tnotrun",
            HEADER + b"R 19c\n": "Premature end of file while reading trace file",
            trace_file(["R 19c", "status 0;tstop:0;tframes:1"], frame(1, b"Q"), b""):
                "Unknown block type 'Q' (0x51) in trace frame",
            trace_file(["R 19c", "status 0;tstop:0;tframes:1"], struct.pack(">hI", 1, 40) + b"M", b""):
                "Premature end of file while reading trace file",
        }
        for contents, message in cases.items():
            with self.subTest(message=message):
                self.write("bad.tf", contents)
                printed = self.session("target tfile bad.tf", "tfind 0", "tfind pc 0", "tfind none",
                                       "print 1 + 1")
                self.assertIn(message, printed)
                self.assertIn("$1 = 2\n", printed)

    def test_definition_lines_are_read_up_to_64_kib(self):
        # With its line feed, the longest line takes 64 KiB.
        for length, message in ((65535, "Found trace frame 0, tracepoint 1\n"),
                                (65536, "Excessively long lines in trace file")):
            with self.subTest(length=length):
                self.write("long.tf", trace_file([*self.definitions(), "x" * length], self.three_frames()))
                printed = self.session("target tfile long.tf", "tfind 0")
                self.assertIn(message, printed)

    def test_a_block_that_runs_past_its_frame_is_damage(self):
        claims_eight = b"M" + struct.pack(">QH", self.total, 8) + struct.pack(">i", 10)
        sound = frame(1, memory(self.total, struct.pack(">i", 20)))
        cases = {
            # The next frame's header would be taken for the rest of the memory.
            "M": ("R 19c", frame(1, claims_eight)),
            # Such register blocks would take gigabytes.
            "R": ("R ffffffff", frame(1, registers(r3=42, pc=self.f))),
            "R ": ("R 80000000", frame(1, registers(r3=42, pc=self.f))),
        }
        for name, (size, damaged) in cases.items():
            with self.subTest(size=size):
                self.write("bad.tf", trace_file([size, "status 0;tstop:0;tframes:2"] + self.definitions()[2:],
                                                damaged + sound))
                printed = self.session("target tfile bad.tf", "tfind 0", "x/2xw &total", "tfind 1",
                                       "print total", "print 1 + 1")
                damage = f"Trace frame 0 is damaged: its '{name[0]}' block runs past the end of the frame\n"
                self.assertIn("warning: " + damage, printed)
                self.assertIn("0x100221e8 <total>:\t" + damage, printed)
                self.assertNotIn("0x00010000", printed)
                # The damaged frame can be left.
                self.assertIn("Found trace frame 1, tracepoint 1\n$1 = 20\n$2 = 2\n", printed)

    def test_a_frame_that_runs_past_the_end_of_the_file_is_damage(self):
        # The last frame says that it holds 4 GiB, and the file ends after one byte of it: the frame is damaged, and
        # every other command, and the other frames, are as they were.
        sound = frame(1, memory(self.total, struct.pack(">i", 10)))
        self.write("bad.tf", trace_file(self.definitions(), sound + struct.pack(">hI", 1, 0xffffffff) + b"M", b""))
        printed = self.session("target tfile bad.tf", "tfind 1", "print 1 + 1", "print total", "tfind 0",
                               "print total", "echo survived\\n")
        self.assertIn("Found trace frame 1, tracepoint 1\n", printed)
        self.assertIn("Trace frame 1 is damaged: its 'M' block runs past the end of the frame\n", printed)
        self.assertIn("$1 = 2\n", printed)
        self.assertIn("Found trace frame 0, tracepoint 1\n$2 = 10\nsurvived\n", printed)
        self.assertNotIn("Premature end of file", printed)

    def test_a_register_block_may_hold_more_than_the_registers(self):
        block = registers(r3=42, pc=self.f) + bytes(range(1, 9))
        self.write("t.tf", trace_file(["R 1a4", "status 0;tstop:0;tframes:1"] + self.definitions()[2:],
                                      frame(1, block, memory(self.total, struct.pack(">i", 30)))))
        printed = self.session("target tfile t.tf", "tfind 0", "print $r3", "print $pc", "print total")
        self.assertIn(f"$1 = 42\n$2 = (void (*)()) 0x{self.f:x} <f+24>\n$3 = 30\n", printed)

    def test_frames_without_a_pc_can_be_selected_and_left(self):
        definitions = (["R 19c", "status 0;tstop:0;tframes:2", f"tp T1:{self.f:x}:E:1:0", source(1, self.f, "at", "f")]
                       + [source(1, self.f, "cmd", line) for line in ["while-stepping 1", "collect total", "end",
                                                                       "end"]])
        self.write("t.tf", trace_file(definitions, frame(1, memory(self.total, struct.pack(">i", 10))) +
                                      frame(1, memory(self.total, struct.pack(">i", 20)))))
        commands = ["target tfile t.tf", "tfind 0", "tfind 1", "print $trace_frame", "print total", "tfind -",
                    "tfind", "tfind start", "print $trace_frame", "tfind pc", "tfind none", "print $trace_frame"]
        printed = self.kiv("-nx", "-q", self.program, input="".join(line + "\n" for line in commands))[1]
        self.assertIn("warning: Tracepoint 1 does while-stepping, cannot infer $pc\n", printed)
        self.assertEqual(re.findall(r"Found trace frame (\d+)", printed), ["0", "1", "0", "1", "0"])
        self.assertIn("$1 = 1\n", printed)
        self.assertIn("$2 = 20\n", printed)
        self.assertIn("$3 = 0\n", printed)
        self.assertIn("#0  <unavailable> in ?? ()\n", printed)
        # Only what needs the pc says that there is none.
        self.assertEqual(printed.count("not available"), 1, printed)
        self.assertIn("PC register is not available\n", printed)
        self.assertIn("No longer looking at any trace frame\n", printed)
        self.assertIn("$4 = -1\n", printed)

    def test_a_file_without_frames(self):
        self.write("t.tf", trace_file(["R 19c", "status 0;tnotrun:0", "what is this"]))
        printed = self.session("target tfile t.tf", "tfind", "tstatus", "info target")
        self.assertIn('warning: Ignoring trace file definition "what is this"', printed)
        self.assertIn("warning: No traceframes present in this file.", printed)
        self.assertIn("No trace frame found\n", printed)
        self.assertIn("Looking at a trace file.", printed)

    def test_a_file_that_has_no_status_line(self):
        self.write("t.tf", trace_file(["R 19c"], self.three_frames()))
        printed = self.session("target tfile t.tf", "interpreter-exec mi -trace-status",
                               "interpreter-exec mi \"-trace-find frame-number 0\"", "tstatus")
        self.assertIn('^done,supported="file",buffer-free="0",disconnected="0"', printed)
        self.assertIn('^done,found="1",tracepoint="1",traceframe="0"', printed)

    def test_machine_interface_commands(self):
        mi = lambda command: f'interpreter-exec mi "{command}"'
        printed = self.session(mi("-trace-define-variable $count 10"), mi("-trace-list-variables"),
                               mi("-trace-define-variable 5"), mi("-trace-list-variables x"), mi("-trace-find"),
                               mi("-trace-find bogus"), mi("-trace-find pc-inside-range 0x100"),
                               mi("-trace-save -x file"), mi("-trace-status"), mi("-trace-stop"),
                               mi("-trace-find tracepoint-number abc"), mi("-trace-find tracepoint-number 1x"),
                               mi("-trace-find frame-number -"), mi("-trace-find frame-number 1.5"))
        self.assertIn('variable={name="$count",initial="10"}', printed)
        for message in ["Invalid name of trace variable", "-trace-list-variables: no arguments allowed",
                        "trace selection mode is required", "Invalid mode 'bogus'", "Start and end PC are required",
                        "Invalid option: -x", 'supported="0"',
                        '^error,msg="tracepoint number argument \\"abc\\" is not a number."',
                        '^error,msg="tracepoint number argument \\"1x\\" is not a number."',
                        '^error,msg="frame number argument \\"-\\" is not a number."',
                        '^error,msg="frame number argument \\"1.5\\" is not a number."']:
            self.assertIn(message, printed)

    def test_closing_the_file_forgets_it(self):
        self.write("t.tf", trace_file(self.definitions(), self.three_frames()))
        printed = self.session("target tfile t.tf", "tstatus", "tfind start", "tfind none", "target exec", "tstatus")
        self.assertTrue(printed.endswith("Trace can not be run on this target.\n"), printed)

    def test_tsave_leaves_an_old_file_alone_when_there_is_nothing_to_save(self):
        self.write("t.tf", trace_file(self.definitions(), self.three_frames()))
        before = (self.directory / "t.tf").read_bytes()
        printed = self.session("target tfile t.tf", "tsave t.tf", "tsave -x t.tf", "tsave")
        self.assertEqual((self.directory / "t.tf").read_bytes(), before)
        self.assertIn("unknown option `-x'", printed)
        self.assertIn("Argument required (file in which to save trace data).", printed)

    def test_tsave_from_a_trace_file_says_that_it_cannot_before_it_opens_anything(self):
        # A trace file holds no trace buffer to save, which is known before a FIFO's reader or a device is sent a part
        # of a file, or a file is made; a FIFO that nobody reads is the same.
        self.write("t.tf", trace_file(self.definitions(), self.three_frames()))
        fifo, unread = self.directory / "fifo", self.directory / "unread"
        os.mkfifo(fifo)
        os.mkfifo(unread)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        try:
            device = self.full_device("full")
            names = ["fifo", "new.tf", *(["full"] if device else [])]
            printed = self.session("target tfile t.tf", *(f"tsave {name}" for name in names), "tsave unread")
            self.assertEqual(os.read(reader, 100), b"")
        finally:
            os.close(reader)
        self.assertEqual(printed.count("You can't do that when your target is `tfile'\n"), len(names) + 1, printed)
        self.assertTrue(fifo.is_fifo() and unread.is_fifo())
        self.assertFalse((self.directory / "new.tf").exists())
        if device:
            self.assertTrue(device.is_char_device())

if __name__ == "__main__":
    unittest.main()
