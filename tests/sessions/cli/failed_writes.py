"""Writes that fail: a log on a full device or past the file-size limit, and what a failed writer leaves behind."""
# needs: counting (clang-O0)
import os
import re
import resource
import signal
import stat
import unittest

from session import SessionTest, program

FULL = "/dev/full"


def ex_words(commands):
    return [word for command in commands for word in ("-ex", command)]


def full_device_present():
    try:
        return stat.S_ISCHR(os.stat(FULL).st_mode)
    except FileNotFoundError:
        return False


class FailedWrites(SessionTest):
    def run_kiv(self, *commands, file_size=None, signal_ignored=False):
        """Runs the commands in batch mode on the test program, under a limit to the size of the files it writes,
        and maybe with the signal of that limit ignored from the start."""
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
            if signal_ignored:
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        return self.kiv("-nx", "-q", "-batch", *ex_words(commands), program("counting.clang-O0"),
                        preexec_fn=limit if file_size else None)

    @unittest.skipUnless(full_device_present(), "no full device")
    def test_a_log_that_fails_is_reported_once_on_a_line_of_its_own(self):
        # A command that writes without flushing, and closes the log or ends the session before anything else does.
        (self.directory / "commands").write_text("define lookup_then_stop\ninfo line main\nset logging off\nend\n"
                                                 "define lookup_then_quit\ninfo line main\nquit\nend\n")
        log_on = ["source commands", f"set logging file {FULL}", "set logging on"]
        redirected = ["source commands", f"set logging file {FULL}", "set logging redirect on", "set logging on"]
        stopped = f"warning: Logging to {FULL} stopped: No space left on device\n"
        # What went only to the log, and may not have reached it, comes to the screen after the report.
        line = 'Line 30 of "counting.c" starts at address 0x1001022c <main> and ends at 0x10010244 <main+24>.\n'
        for commands, output in [
            ([*log_on, "print 1", "print 2"], f"$1 = 1\n{stopped}$2 = 2\n"),
            ([*log_on, "print 1", "set logging off", "print 2"], f"$1 = 1\n{stopped}$2 = 2\n"),
            ([*redirected, "print 1", "print 2"], f"{stopped}$1 = 1\n$2 = 2\n"),
            ([*redirected, "lookup_then_stop", r"echo after\n"], f"{stopped}{line}after\n"),
            ([*redirected, "lookup_then_quit", r"echo never\n"], f"{stopped}{line}"),
        ]:
            with self.subTest(commands):
                self.assertEqual(self.run_kiv(*commands), (0, output))

    @unittest.skipUnless(full_device_present(), "no full device")
    def test_the_newline_put_in_early_is_forgotten_at_the_prompt(self):
        # The report ends the line that the command left open; the newline that the next command begins with, after
        # the prompt and the line typed there, is that command's own.
        terminal = self.terminal()
        stopped = f"warning: Logging to {FULL} stopped: No space left on device\n"
        for line, output in [(f"set logging file {FULL}", ""), ("set logging on", f"Copying output to {FULL}.\n"),
                             ("echo open", f"open\n{stopped}"), (r"echo \nafter\n", "\nafter\n")]:
            self.assertEqual(terminal.command(line), output)

    def test_a_log_over_the_file_size_limit_stops_and_the_session_goes_on(self):
        status, output = self.run_kiv("set logging file big.log", "set logging on", "info functions", "print 1",
                                      "print 2", file_size=1024)
        self.assertEqual(status, 0)
        self.assertEqual(output.count("stopped"), 1)
        self.assertRegex(output, r"(?m)^warning: Logging to big\.log stopped: File too large$")
        self.assertRegex(output, r"(?m)^\$1 = 1\n(.*\n)?\$2 = 2\n\Z")
        self.assertEqual((self.directory / "big.log").stat().st_size, 1024)
        # Redirected, the listing that the log could not take comes to the screen whole.
        status, output = self.run_kiv("set logging file big.log", "set logging redirect on", "set logging on",
                                      "info functions", "print 1", file_size=1024)
        self.assertEqual(status, 0)
        self.assertEqual(output.count("stopped"), 1)
        self.assertEqual(output.replace("warning: Logging to big.log stopped: File too large\n", ""),
                         self.run_kiv("info functions", "print 1")[1])
        # The commands that the shell runs still meet the limit as the signal's default has it.
        status, output = self.run_kiv("shell head -c 2000 /dev/zero > out", file_size=1024)
        self.assertRegex(output, r"\nhead -c 2000 /dev/zero > out exited with status 153\n\Z")
        # Ignored from the start, the signal stays ignored for them too: their write fails instead.
        status, output = self.run_kiv("shell head -c 2000 /dev/zero > out", file_size=1024, signal_ignored=True)
        self.assertRegex(output, r"File too large\n.*exited with status 1\n\Z")

    def test_a_failed_core_file_removes_only_the_regular_file_that_it_wrote(self):
        (self.directory / "kept").write_text("the user's own\n")
        (self.directory / "link").symlink_to("kept")
        os.mkfifo(self.directory / "fifo")
        device = self.full_device("full")
        stopped = ["break main", "run"]
        if device:
            status, output = self.run_kiv(*stopped, "gcore full")
            self.assertIn("Failed to write corefile contents (No space left on device).", output)
            self.assertTrue(device.is_char_device())
        # Past the limit the core file cannot be finished: what the command made is removed. A symbolic link is
        # replaced rather than written through, so that the file it leads to keeps what it held.
        status, output = self.run_kiv(*stopped, "gcore core", "gcore link", "gcore fifo", file_size=4096,
                                      signal_ignored=True)
        self.assertEqual(len(re.findall(r"(?m)^Failed to write corefile contents \(File too large\)\.$", output)), 2)
        self.assertIn("\nfifo: Invalid argument.\n", output)
        self.assertFalse((self.directory / "core").exists())
        self.assertEqual((self.directory / "kept").read_text(), "the user's own\n")
        self.assertFalse(os.path.lexists(self.directory / "link"))
        self.assertTrue((self.directory / "fifo").is_fifo())

    def test_a_history_file_that_is_not_a_regular_file_is_neither_read_nor_written(self):
        os.mkfifo(self.directory / "fifo")
        for variables, commands, output in [
            ({"KIVHISTFILE": str(self.directory / "fifo")}, [], ""),
            ({}, ["set history filename fifo", "set history save on"], "Quitting: fifo: Invalid argument.\n"),
        ]:
            with self.subTest(variables=variables, commands=commands):
                # A FIFO that nobody writes to would keep the start or the end waiting for ever.
                self.assertEqual(self.kiv("-nx", "-q", *ex_words(commands), input="echo typed\\n\n",
                                          variables=variables), (0, f"(kiv) typed\n(kiv) quit\n{output}"))
                self.assertTrue((self.directory / "fifo").is_fifo())


if __name__ == "__main__":
    unittest.main()
