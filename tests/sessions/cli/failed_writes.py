"""Writes that fail: a log on a full device or past the file-size limit, and what a failed writer leaves behind."""
# needs: counting (clang-O0)
import os
import resource
import stat
import subprocess
import unittest

from session import KIV, PATIENCE, SessionTest, program

FULL = "/dev/full"


def full_device_present():
    try:
        return stat.S_ISCHR(os.stat(FULL).st_mode)
    except FileNotFoundError:
        return False


class FailedWrites(SessionTest):
    def run_kiv(self, *commands, file_size=None):
        """Runs the commands in batch mode on the test program, under a limit to the size of the files it writes."""
        arguments = [KIV, "-nx", "-q", "-batch", "-iex", "set debug target 0"]
        for command in commands:
            arguments += ["-ex", command]
        limit = (lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))) if file_size else None
        done = subprocess.run([*arguments, program("counting.clang-O0")], cwd=self.directory, env=self.environment,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, encoding="latin-1",
                              timeout=PATIENCE, preexec_fn=limit)
        return done.returncode, done.stdout.replace("[New inferior 0]\n", "", 1)

    @unittest.skipUnless(full_device_present(), "no full device")
    def test_a_log_that_fails_is_reported_once_on_a_line_of_its_own(self):
        # A command that writes without flushing, and closes the log or ends the session before anything else does.
        (self.directory / "commands").write_text("define lookup_then_stop\ninfo line main\nset logging off\nend\n"
                                                 "define lookup_then_quit\ninfo line main\nquit\nend\n")
        log_on = ["source commands", f"set logging file {FULL}", "set logging on"]
        redirected = ["source commands", f"set logging file {FULL}", "set logging redirect on", "set logging on"]
        stopped = f"warning: Logging to {FULL} stopped: No space left on device\n"
        for commands, output in [
            ([*log_on, "print 1", "print 2"], f"$1 = 1\n{stopped}$2 = 2\n"),
            ([*log_on, "print 1", "set logging off", "print 2"], f"$1 = 1\n{stopped}$2 = 2\n"),
            ([*redirected, "lookup_then_stop", r"echo after\n"], f"{stopped}after\n"),
            ([*redirected, "lookup_then_quit", r"echo never\n"], stopped),
        ]:
            with self.subTest(commands):
                self.assertEqual(self.run_kiv(*commands), (0, output))

    def test_a_log_over_the_file_size_limit_stops_and_the_session_goes_on(self):
        status, output = self.run_kiv("set logging file big.log", "set logging on", "info functions", "print 1",
                                      "print 2", file_size=1024)
        self.assertEqual(status, 0)
        self.assertEqual(output.count("stopped"), 1)
        self.assertRegex(output, r"(?m)^warning: Logging to big\.log stopped: File too large$")
        self.assertRegex(output, r"(?m)^\$1 = 1\n(.*\n)?\$2 = 2\n\Z")
        self.assertEqual((self.directory / "big.log").stat().st_size, 1024)
        # The commands that the shell runs still meet the limit as the signal's default has it.
        status, output = self.run_kiv("shell head -c 2000 /dev/zero > out", file_size=1024)
        self.assertRegex(output, r"\nhead -c 2000 /dev/zero > out exited with status 153\n\Z")


if __name__ == "__main__":
    unittest.main()
