"""Writes that fail: a log on a full device or past the file-size limit, and what the writers of whole files leave
behind, whether they fail or not."""
# needs: counting (clang-O0)
import os
import re
import resource
import shutil
import signal
import stat
import unittest

from session import SessionTest, program

FULL = "/dev/full"
OTHER_USER = 65534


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

    OLD = "the user's own\n"
    INDEX = "counting.clang-O0.kiv-index"

    def make_destinations(self):
        """Names that writers are given: a file that has another name too, a symbolic link to a file, and in a folder
        each, the same for the index that is saved there."""
        for folder in ("", "plain_index/", "linked_index/"):
            if folder:
                (self.directory / folder).mkdir()
        for plain, other in [("plain", "other_name"), (f"plain_index/{self.INDEX}", "index_other_name")]:
            (self.directory / plain).write_text(self.OLD)
            os.link(self.directory / plain, self.directory / other)
        for link, target in [("link", "target"), (f"linked_index/{self.INDEX}", "index_target")]:
            (self.directory / target).write_text(self.OLD)
            os.symlink(os.path.relpath(self.directory / target, (self.directory / link).parent), self.directory / link)

    def names_present(self):
        return sorted(str(path.relative_to(self.directory)) for path in self.directory.rglob("*")
                      if path.name != "commands")

    def writers(self, plain, link, plain_index, linked_index):
        """Each writer that makes a whole file, once for a plain name and once for a link; the raw dump comes last."""
        return [command for destination in (plain, link) for command in
                (f"gcore {destination}", f"save breakpoints {destination}",
                 f"dump srec memory {destination} 0x10010000 0x10011000",
                 f"maintenance print msymbols {destination}",
                 f"dump memory {destination} 0x10010000 0x10011000")] + \
               [f"save kiv-index {plain_index}", f"save kiv-index {linked_index}"]

    def test_a_writer_that_fails_leaves_every_earlier_name_as_it_was(self):
        self.make_destinations()
        before = self.names_present()
        breakpoints = [f"break counting.c:{line}" for line in range(15, 25)]
        status, output = self.run_kiv("break main", "run", *breakpoints,
                                      *self.writers("plain", "link", "plain_index", "linked_index"), "print 1",
                                      file_size=100)
        self.assertEqual(status, 0)
        # Each failure is told once, with the name and the reason, and the session goes on.
        for report in ["Failed to write corefile contents to 'plain' (File too large).",
                       "Failed to write corefile contents to 'link' (File too large).",
                       "Unable to write to file 'plain' (File too large)",
                       "Unable to write to file 'link' (File too large)",
                       "writing dump file 'plain' (File too large)", "writing dump file 'link' (File too large)",
                       f"couldn't data write to file `plain_index/{self.INDEX}' (File too large)",
                       f"couldn't data write to file `linked_index/{self.INDEX}' (File too large)"]:
            self.assertEqual(output.count(report), 1, report)
        self.assertEqual(output.count("plain: File too large."), 2)
        self.assertEqual(output.count("link: File too large."), 2)
        self.assertEqual(output.count("File too large"), 12)
        self.assertRegex(output, r"\$1 = 1\n")
        # No name lost what it held, every link is still one, and nothing that was made is left behind.
        self.assertEqual(self.names_present(), before)
        for name in ["plain", "other_name", "target", f"plain_index/{self.INDEX}", "index_other_name",
                     "index_target"]:
            self.assertEqual((self.directory / name).read_text(), self.OLD, name)
        self.assertTrue((self.directory / "link").is_symlink())
        self.assertTrue((self.directory / f"linked_index/{self.INDEX}").is_symlink())

    def test_an_append_that_fails_takes_back_what_it_added(self):
        (self.directory / "appended").write_text(self.OLD)
        os.symlink("through_link", self.directory / "dangling")
        status, output = self.run_kiv("break main", "run", "append memory appended 0x10010000 0x10011000",
                                      "append binary memory made 0x10010000 0x10011000",
                                      "append binary memory dangling 0x10010000 0x10011000",
                                      "append memory appended 0x10010000 0x10010004",
                                      "append memory dangling 0x10010000 0x10010004", "print 1", file_size=100)
        self.assertEqual(status, 0)
        self.assertIn("\nappended: File too large.\nmade: File too large.\ndangling: File too large.\n$1 = 1\n",
                      output)
        # The old file holds what it held with the small append after it; the file made for the bytes is gone, and
        # one made through a dangling link is made where the link leads.
        self.assertEqual((self.directory / "appended").read_bytes()[:len(self.OLD)], self.OLD.encode())
        self.assertEqual((self.directory / "appended").stat().st_size, len(self.OLD) + 4)
        self.assertEqual((self.directory / "through_link").stat().st_size, 4)
        self.assertTrue((self.directory / "dangling").is_symlink())
        self.assertEqual(self.names_present(), ["appended", "dangling", "through_link"])

    def test_a_finished_file_takes_the_name_and_links_survive(self):
        self.make_destinations()
        os.symlink("made_through_the_link", self.directory / "dangling")
        status, output = self.run_kiv("break main", "run", *self.writers("plain", "link", "plain_index",
                                                                          "linked_index"),
                                      "save breakpoints dangling")
        self.assertEqual(status, 0)
        self.assertNotIn("rror", output)
        # A link leads to the new file, and a file of two names is written where both of them lead.
        self.assertTrue((self.directory / "link").is_symlink())
        self.assertTrue((self.directory / f"linked_index/{self.INDEX}").is_symlink())
        self.assertEqual((self.directory / "dangling").resolve(), (self.directory / "made_through_the_link"))
        self.assertEqual((self.directory / "made_through_the_link").read_text(), "break main\n")
        self.assertEqual((self.directory / "other_name").read_bytes(), (self.directory / "plain").read_bytes())
        self.assertEqual((self.directory / "other_name").stat().st_nlink, 2)
        self.assertEqual((self.directory / "index_other_name").read_bytes(),
                         (self.directory / f"plain_index/{self.INDEX}").read_bytes())
        self.assertEqual((self.directory / "index_other_name").stat().st_nlink, 2)
        self.assertEqual((self.directory / "plain").read_bytes(), (self.directory / "target").read_bytes())
        self.assertEqual(len((self.directory / "target").read_bytes()), 0x1000)
        self.assertEqual((self.directory / f"plain_index/{self.INDEX}").read_bytes(),
                         (self.directory / "index_target").read_bytes())
        self.assertNotEqual((self.directory / "index_target").read_text(errors="replace"), self.OLD)

    def test_a_device_is_written_through_and_kept(self):
        device = self.full_device("full")
        if not device:
            self.skipTest("no device may be made here")
        (self.directory / "index").mkdir()
        os.symlink("../full", self.directory / f"index/{self.INDEX}")
        os.mkfifo(self.directory / "fifo")
        status, output = self.run_kiv("break main", "run", "gcore full", "save breakpoints full",
                                      "dump memory full 0x10010000 0x10011000", "save kiv-index index",
                                      "gcore fifo")
        self.assertEqual(output.count("No space left on device"), 4)
        self.assertIn("Failed to write corefile contents to 'full' (No space left on device).", output)
        self.assertIn("\nFailed to open 'fifo' for output (No process reads this FIFO).\n", output)
        self.assertTrue(device.is_char_device())
        self.assertTrue((self.directory / "fifo").is_fifo())
        self.assertEqual(self.names_present(), ["fifo", "full", "index", f"index/{self.INDEX}"])

    def as_another_user(self):
        """What makes the debugger run as a user who owns nothing here, where the test runs as root, who may write
        anything; the test's directory and a copy of the program named "counting" become that user's to use."""
        self.directory.chmod(0o777)
        shutil.copy(program("counting.clang-O0"), self.directory / "counting")
        (self.directory / "counting").chmod(0o755)
        if os.geteuid() != 0:
            return None
        for path in self.directory.rglob("*"):
            os.lchown(path, OTHER_USER, OTHER_USER)

        def become():
            os.setgroups([])
            os.setgid(OTHER_USER)
            os.setuid(OTHER_USER)
        return become

    def test_a_file_the_user_may_not_write_is_refused_and_kept(self):
        # His own, in a folder that he may write, but of mode 0444; the index and the history are refused alike.
        (self.directory / "index").mkdir()
        for name in ("read_only", "index/counting.kiv-index"):
            (self.directory / name).write_text(self.OLD)
        become = self.as_another_user()
        for name in ("read_only", "index/counting.kiv-index"):
            (self.directory / name).chmod(0o444)
        before = self.names_present()
        status, output = self.kiv("-nx", "-q", "-batch", *ex_words([
            "break main", "run", "gcore read_only", "save breakpoints read_only",
            "dump memory read_only 0x10010000 0x10010010", "dump srec memory read_only 0x10010000 0x10010010",
            "maintenance print msymbols read_only", "save kiv-index index"]), "counting", preexec_fn=become)
        self.assertEqual(status, 0)
        self.assertIn("Failed to open 'read_only' for output (Permission denied).\n"
                      "Unable to open file 'read_only' for saving (Permission denied)\n"
                      "read_only: Permission denied.\n"
                      "Failed to open read_only: Permission denied.\n"
                      "read_only: Permission denied.\n"
                      f"Error while writing index for `{self.directory}/counting': "
                      "Can't open `index/counting.kiv-index' for writing (Permission denied)\n", output)
        self.assertEqual(output.count("Permission denied"), 6)
        status, output = self.kiv("-nx", "-q", *ex_words(["set history filename read_only", "set history save on"]),
                                  input="echo typed\\n\n", preexec_fn=become)
        self.assertEqual((status, output), (0, "(kiv) typed\n(kiv) quit\nQuitting: read_only: Permission denied.\n"))
        self.assertEqual(self.names_present(), before)
        for name in ("read_only", "index/counting.kiv-index"):
            self.assertEqual((self.directory / name).read_text(), self.OLD, name)
            self.assertEqual((self.directory / name).stat().st_mode & 0o777, 0o444, name)

    def test_a_device_that_the_user_may_only_write_takes_every_writer(self):
        become = self.as_another_user()
        if not become:
            self.skipTest("no other user to be")
        device = self.directory / "write_only"
        try:
            os.mknod(device, stat.S_IFCHR, os.makedev(1, 3))  # a null device
        except PermissionError:
            self.skipTest("no device may be made here")
        device.chmod(0o222)
        (self.directory / "index").mkdir()
        os.symlink("../write_only", self.directory / "index/counting.kiv-index")
        status, output = self.kiv("-nx", "-q", "-batch", *ex_words([
            "break main", "run", "gcore write_only", "dump srec memory write_only 0x10010000 0x10010010",
            "dump memory write_only 0x10010000 0x10010010", "save breakpoints write_only",
            "maintenance print msymbols write_only", "save kiv-index index", "print 1"]), "counting",
            preexec_fn=become)
        self.assertEqual(status, 0)
        self.assertIn("Saved corefile write_only\n", output)
        self.assertNotIn("write_only:", output)
        self.assertNotIn("'write_only'", output)
        self.assertRegex(output, r"\$1 = 1\n")
        self.assertTrue(device.is_char_device())
        self.assertEqual(self.names_present(), ["counting", "index", "index/counting.kiv-index", "write_only"])

    def test_every_refusal_names_the_file_and_its_reason(self):
        os.mkfifo(self.directory / "fifo")
        os.symlink("loop_b", self.directory / "loop_a")
        os.symlink("loop_a", self.directory / "loop_b")
        writers = ["gcore {}", "dump memory {} 0x10010000 0x10010010", "dump srec memory {} 0x10010000 0x10010010",
                   "append memory {} 0x10010000 0x10010010", "save breakpoints {}", "save tracepoints {}",
                   "maintenance print msymbols {}", "set logging file {}", "set logging on"]
        for name, reason in [("fifo", "No process reads this FIFO"), ("loop_a", "Too many levels of symbolic links")]:
            with self.subTest(name):
                commands = [word for writer in writers for word in (writer.format(name), r"echo ==\n")]
                status, output = self.run_kiv("break main", "run", "trace 31", r"echo ==\n", *commands)
                # One line for each writer but the one that only names the log's file.
                reports = output.split("==\n")[1:-1]
                self.assertEqual(len(reports), len(writers), output)
                for writer, report in zip(writers, reports):
                    if writer.startswith("set logging file"):
                        self.assertEqual(report, "")
                        continue
                    self.assertRegex(report, rf"\A[^\n]*\b{name}\b[^\n]*\({reason}\)|\b{name}: {reason}\.\n\Z",
                                     writer)
                    self.assertEqual(report.count("\n"), 1, writer)
                self.assertTrue((self.directory / "fifo").is_fifo())
                self.assertEqual(self.names_present(), ["fifo", "loop_a", "loop_b"])

    def test_a_history_file_that_cannot_be_written_is_reported(self):
        os.symlink("loop_b", self.directory / "loop_a")
        os.symlink("loop_a", self.directory / "loop_b")
        for name, reason in [("no/such/folder", "No such file or directory"),
                             ("loop_a", "Too many levels of symbolic links")]:
            with self.subTest(name):
                self.assertEqual(self.kiv("-nx", "-q", *ex_words([f"set history filename {name}",
                                                                   "set history save on"]),
                                          input="echo typed\\n\n"),
                                 (0, f"(kiv) typed\n(kiv) quit\nQuitting: {name}: {reason}.\n"))

    def test_a_history_that_does_not_fit_leaves_the_one_before_it(self):
        # Under a limit that the debugger may not raise, and which the earlier history is already beyond: with a
        # second name it would be written in place, where what it held could not all be put back.
        earlier = "".join(f"command {n}\n" for n in range(7))
        for other_name in (False, True):
            with self.subTest(other_name=other_name):
                (self.directory / "hist").write_text(earlier)
                if other_name:
                    os.link(self.directory / "hist", self.directory / "hist2")
                status, output = self.kiv("-nx", "-q", *ex_words(["set history filename hist",
                                                                   "set history save on"]),
                                          input="echo typed\\n\n",
                                          preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (10, 10)))
                self.assertEqual((status, output),
                                 (0, "(kiv) typed\n(kiv) quit\nQuitting: hist: File too large.\n"))
                self.assertEqual((self.directory / "hist").read_text(), earlier)
                self.assertEqual(self.names_present(), ["hist", "hist2"] if other_name else ["hist"])
                self.assertEqual((self.directory / "hist").stat().st_nlink, 2 if other_name else 1)

    def test_a_history_sent_to_a_null_device_is_written_through(self):
        device = self.directory / "null"
        try:
            os.mknod(device, stat.S_IFCHR | 0o666, os.makedev(1, 3))
        except PermissionError:
            self.skipTest("no device may be made here")
        self.assertEqual(self.kiv("-nx", "-q", *ex_words(["set history filename null", "set history save on"]),
                                  input="echo typed\\n\n"), (0, "(kiv) typed\n(kiv) quit\n"))
        self.assertTrue(device.is_char_device())
        self.assertEqual(self.names_present(), ["null"])

    def test_a_history_file_that_is_not_a_regular_file_is_neither_read_nor_written(self):
        os.mkfifo(self.directory / "fifo")
        for variables, commands, output in [
            ({"KIVHISTFILE": str(self.directory / "fifo")}, [], ""),
            ({}, ["set history filename fifo", "set history save on"], "Quitting: fifo: No process reads this FIFO.\n"),
        ]:
            with self.subTest(variables=variables, commands=commands):
                # A FIFO that nobody writes to would keep the start or the end waiting for ever.
                self.assertEqual(self.kiv("-nx", "-q", *ex_words(commands), input="echo typed\\n\n",
                                          variables=variables), (0, f"(kiv) typed\n(kiv) quit\n{output}"))
                self.assertTrue((self.directory / "fifo").is_fifo())


if __name__ == "__main__":
    unittest.main()
