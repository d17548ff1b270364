"""The program reads the debugger's standard input: a terminal, where Ctrl-C stops it at once wherever it lands, a pipe
that also brings the debugger's commands, and a file."""
# needs: reading (clang-O0)
import os
import signal
import subprocess
import unittest

from session import KIV, PATIENCE, PROMPT, SessionTest, program

INTERRUPTED = "Program received signal SIGINT, Interrupt.\n"


class ConsoleInput(SessionTest):
    def test_an_interrupt_stops_the_program_before_or_during_its_read(self):
        terminal = self.terminal(program("reading.clang-O0"))
        terminal.type("run\n")
        for line in range(1, 21):
            # The program counts for a while between saying so and reading, so the interrupt lands just before the
            # read or during it.
            terminal.expect("ready\n")
            terminal.type("\x03")
            terminal.expect(INTERRUPTED)
            terminal.expect(PROMPT)
            # It stays stopped, wherever that was, and goes on to read what is typed next. An interrupt that lands
            # before the program has gone on ends the command instead.
            terminal.type("continue\n")
            terminal.expect("Continuing.\n")
            terminal.type("\x03")
            stop = terminal.expect(PROMPT)
            self.assertTrue(INTERRUPTED in stop or stop.endswith("Quit\n"), stop)
            terminal.type("continue\n")
            terminal.expect("Continuing.\n")
            terminal.type(f"line {line:02}\n")
            self.assertEqual(terminal.expect("read 8: "), f"line {line:02}\n")
            terminal.expect(f"line {line:02}\n")
        terminal.expect("ready\n")
        terminal.type("\x04")
        self.assertEqual(terminal.expect(PROMPT), "end 0\n[Inferior 1 (process 1001) exited normally]\n"
                         "[Inferior 1001 exited]\n")

    def test_a_signal_that_ends_the_session_while_the_program_runs_or_reads(self):
        """The session ends, the program with it, and no stop is reported: the program received no signal."""
        for ending in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=ending.name):
                terminal = self.terminal(program("reading.clang-O0"))
                terminal.type("run\n")
                terminal.expect("ready\n")
                os.kill(terminal.pid, ending)
                self.assertEqual(terminal.wait(), 0)
                self.assertEqual(terminal.unread, "[Inferior 1001 exited]\n")

    def test_a_pipe_and_a_file(self):
        ending = "ready\nend 0\n[Inferior 1 (process 1001) exited normally]\n[Inferior 1001 exited]\n"
        # The commands and the program's input come through one pipe, and each reader takes its own lines.
        status, output = self.kiv("-nx", "-q", program("reading.clang-O0"), input="run\none\ntwo\n")
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith("ready\nread 8: one\ntwo\n" + ending + "(kiv) quit\n"), output)

        (self.directory / "input").write_text("from a file\n")
        with open(self.directory / "input") as contents:
            done = subprocess.run([KIV, "-nx", "-q", "-batch", "-iex", "set debug target 0", "-ex", "run",
                                   program("reading.clang-O0")], stdin=contents, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, encoding="latin-1", cwd=self.directory,
                                  env=self.environment, timeout=PATIENCE)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.stdout.endswith("ready\nread 12: from a file\n" + ending), done.stdout)


unittest.main()
