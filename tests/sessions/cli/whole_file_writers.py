"""Every writer of a whole file, run by a user who is not the administrator, over each kind of file that a copy over it
would write into: one of two names, one that a symbolic link leads to, and the administrator's own that anyone may
write, in a folder of the user's. Each keeps what the copy keeps, and refuses a file that the user may not write as the
copy would. A core file that a signal interrupts leaves the file as it was."""
# needs: counting (clang-O0)
import os
import shutil
import signal
import stat
import subprocess
import threading
import unittest

from session import BUILD, KIV, SessionTest, program, writes_beside

USER = 65534
OLD = b"the file\nas it was\n"  # two lines, of which a history of one keeps the last
DRIVER = BUILD / "tests" / "ruk_link_driver"


def become_user():
    os.setgroups([])
    os.setgid(USER)
    os.setuid(USER)


def ex_words(commands):
    return [word for command in commands for word in ("-ex", command)]


# For each writer that the debugger runs: its commands for a destination, the start of what it writes there, and its
# refusal of a file that the user may not write.
COMMANDS = {
    "gcore": (["break main", "run", "gcore {}"], b"\x7fELF", "Failed to open '{}' for output (Permission denied)."),
    "dump srec": (["dump srec value {} 0x41424344"], b"S0", "Failed to open {}: Permission denied."),
    "dump": (["dump value {} 0x41424344"], b"ABCD", "{}: Permission denied."),
    "save breakpoints": (["break main", "save breakpoints {}"], b"break main\n",
                         "Unable to open file '{}' for saving (Permission denied)"),
    "maintenance print": (["maintenance print msymbols {}"], b"\nObject file", "{}: Permission denied."),
    "set logging": (["set logging file {}", "set logging overwrite on", "set logging on", "print 1",
                     "set logging off"], b"$1 = 1\n", "set logging: {}: Permission denied."),
    "save kiv-index": (["save kiv-index {folder}"], b"", "Can't open `{}' for writing (Permission denied)"),
}
WRITERS = [*COMMANDS, "history", "link"]


@unittest.skipUnless(os.geteuid() == 0, "the files are other users'")
class WholeFileWriters(SessionTest):
    def setUp(self):
        super().setUp()
        shutil.copy(program("counting.clang-O0"), self.directory / "counting")
        (self.directory / "start.c").write_text("int _start(void) { return 0; }\n")
        subprocess.run(["clang", "--target=powerpc-unknown-eabi", "-ffreestanding", "-gdwarf-4", "-O0", "-c",
                        "start.c", "-o", "start.o"], cwd=self.directory, check=True)
        # The folder is the user's own.
        for path in (self.directory, *self.directory.iterdir()):
            os.chown(path, USER, USER)
        self.directory.chmod(0o755)

    def names_present(self):
        return sorted(str(path.relative_to(self.directory)) for path in self.directory.rglob("*"))

    def make(self, name, owner=USER, mode=0o644):
        path = self.directory / name
        path.parent.mkdir(exist_ok=True)
        os.chown(path.parent, USER, USER)
        path.write_bytes(OLD)
        os.chown(path, owner, owner)
        path.chmod(mode)
        return path

    def write(self, writer, name):
        """Runs the writer on the file NAME as the user: its exit status, what it printed, what it prints to refuse
        the file, and what the start of the file becomes."""
        if writer == "history":
            status, output = self.kiv("-nx", "-q", *ex_words([f"set history filename {name}", "set history save on"]),
                                      input="echo typed\\n\n", variables={"HISTSIZE": "1"}, preexec_fn=become_user)
            return status, output, f"Quitting: {name}: Permission denied.", b"as it was\n"
        if writer == "link":
            done = subprocess.run([DRIVER, "-o", name, "start.o"], cwd=self.directory, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, encoding="latin-1", preexec_fn=become_user)
            return done.returncode, done.stdout, f"ruk_link_driver: {name}: Permission denied", b"\x7fELF"
        commands, start, refusal = COMMANDS[writer]
        folder = os.path.dirname(name)
        status, output = self.kiv("-nx", "-q", "-batch",
                                  *ex_words(command.format(name, folder=folder) for command in commands), "counting",
                                  preexec_fn=become_user)
        return status, output, refusal.format(name), start

    def destination(self, writer, case):
        """The index is written under a name of its own in the folder that it is given."""
        if writer == "save kiv-index":
            return f"{case}_index/counting.kiv-index"
        return f"{case}.{writer.replace(' ', '_')}"

    def written(self, path, output, start):
        contents = path.read_bytes()
        self.assertNotEqual(contents, OLD, output)
        self.assertTrue(contents.startswith(start), contents[:40])
        return contents

    def test_each_writer_keeps_what_a_copy_keeps_and_refuses_what_it_refuses(self):
        for writer in WRITERS:
            with self.subTest(writer):
                # A file with another name, the file that a link leads to, the administrator's file that anyone may
                # write, and a file of the user's own that nobody may write.
                linked = self.destination(writer, "linked")
                os.link(self.make(linked), self.directory / f"{linked}.other")
                symbolic = self.destination(writer, "symbolic")
                self.make(f"{symbolic}.target")
                os.symlink(os.path.basename(f"{symbolic}.target"), self.directory / symbolic)
                administrators = self.destination(writer, "administrators")
                self.make(administrators, owner=0, mode=0o666)
                unwritable = self.destination(writer, "unwritable")
                self.make(unwritable, mode=0o444)
                # What a link leads to is made anew, which the link then leads to.
                inodes = {name: (self.directory / name).stat().st_ino for name in (linked, administrators, unwritable)}
                before = self.names_present()

                for name in (linked, symbolic, administrators):
                    status, output, refusal, start = self.write(writer, name)
                    self.assertEqual(status, 0, output)
                    self.assertNotIn("denied", output)
                    self.assertNotIn("rror", output)
                contents = self.written(self.directory / linked, output, start)
                self.assertEqual((self.directory / f"{linked}.other").read_bytes(), contents)
                self.assertEqual((self.directory / linked).stat().st_nlink, 2)
                self.assertTrue((self.directory / symbolic).is_symlink())
                self.written(self.directory / f"{symbolic}.target", output, start)
                self.written(self.directory / administrators, output, start)
                status = (self.directory / administrators).stat()
                self.assertEqual((status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode)), (0, 0, 0o666))
                for name, inode in inodes.items():
                    self.assertEqual((self.directory / name).stat().st_ino, inode, name)
                self.assertEqual((self.directory / symbolic).stat().st_uid, USER)

                status, output, refusal, _ = self.write(writer, unwritable)
                self.assertIn(refusal, output)
                self.assertEqual((self.directory / unwritable).read_bytes(), OLD)
                self.assertEqual(stat.S_IMODE((self.directory / unwritable).stat().st_mode), 0o444)
                # Nothing was left beside any of them.
                self.assertEqual(self.names_present(), before)

    def test_a_name_that_leads_to_the_session_s_own_output_writes_into_it(self):
        # The open file that the output goes to, or the pipe: written where it is, as a copy to it would write it, and
        # no file is made to take its name.
        for writer in ["gcore", "dump srec", "dump", "save breakpoints", "maintenance print"]:
            commands, start, _ = COMMANDS[writer]
            arguments = [KIV, "-nx", "-q", "-batch", "-iex", "set debug target 0", *ex_words(commands[:-1]),
                         *ex_words([commands[-1].format("/dev/stdout")]), "-ex", "print 1", "counting"]
            with self.subTest(writer, output="file"):
                log = self.directory / "log"
                with open(log, "wb") as output:
                    inode = os.fstat(output.fileno()).st_ino
                    subprocess.run(arguments, cwd=self.directory, env=self.environment, stdout=output,
                                   stderr=subprocess.STDOUT, check=True)
                # What the session wrote and flushed later may stand over the start of it.
                self.assertEqual(log.stat().st_ino, inode)
                self.assertGreaterEqual(log.stat().st_size, len(start))
                log.unlink()
                self.assertEqual(self.names_present(), ["counting", "start.c", "start.o"])
            with self.subTest(writer, output="pipe"):
                done = subprocess.run(arguments, cwd=self.directory, env=self.environment, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT)
                self.assertEqual(done.returncode, 0)
                self.assertRegex(done.stdout, rb"\$1 = 1\n")
                # A core file and an image, which are written by seeking, reach the pipe whole once they are done.
                self.assertIn(start if start != b"\nObject file" else b"Object file", done.stdout)

    def large_program(self):
        """A program whose data, and so its core file, is large enough to take a while to write."""
        (self.directory / "large.c").write_text("char data[128 << 20];\n"
                                                "int _start(void) { data[0] = 1; return data[1]; }\n")
        subprocess.run(["clang", "--target=powerpc-unknown-eabi", "-ffreestanding", "-gdwarf-4", "-O0", "-c",
                        "large.c", "-o", "large.o"], cwd=self.directory, check=True)
        subprocess.run(["ld.lld", "-static", "large.o", "-o", "large"], cwd=self.directory, check=True)
        return self.directory / "large"

    def test_a_fifo_is_written_while_it_is_read_and_a_reader_that_goes_away_ends_the_write(self):
        large = self.large_program()
        fifo = self.directory / "fifo"
        os.mkfifo(fifo)
        dump = ["-nx", "-q", "-batch", "-ex", "break _start", "-ex", "run", "-ex",
                "dump memory fifo &data[0] &data[0x100000]", "-ex", "print 1", large]
        got = []

        def read_a_little():
            with open(fifo, "rb") as reader:
                got.append(reader.read(10))
        reader = threading.Thread(target=read_a_little)
        reader.start()
        status, output = self.kiv(*dump)
        try:  # a reader still waiting for the FIFO to be opened is let go
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass
        reader.join()
        self.assertEqual((status, got), (0, [bytes(10)]))
        self.assertIn("\nfifo: Broken pipe.\n$1 = 1\n", output)
        # With nobody to read it, the writer would wait for ever.
        status, output = self.kiv(*dump)
        self.assertIn("\nfifo: No process reads this FIFO.\n$1 = 1\n", output)
        self.assertTrue(fifo.is_fifo())

    def stop_mid_write(self, process):
        """Stops the debugger once it is writing the core file, beside it or in place: true if it was still writing
        when it stopped, false if it finished first. It is stopped then unless it has already ended."""
        def beside():
            return writes_beside(process.pid, self.directory, "core", other_names=("core.other",))

        def changed_in_place():
            # Only the start is read, so that each look is quick however far the writer has gone.
            with open(self.directory / "core", "rb") as core:
                return core.read(len(OLD)) != OLD

        while process.poll() is None:
            if beside() or changed_in_place():
                os.kill(process.pid, signal.SIGSTOP)
                return beside() or (self.directory / "core").stat().st_size < self.core_size
        return False

    def test_a_core_file_that_a_signal_interrupts_leaves_the_file_as_it_was(self):
        large = self.large_program()
        commands = ["-nx", "-q", "-batch", "-ex", "break _start", "-ex", "run", "-ex", "gcore core"]
        status, _ = self.kiv(*commands, large)
        self.assertEqual(status, 0)
        self.core_size = (self.directory / "core").stat().st_size
        self.assertGreater(self.core_size, 128 << 20)
        # A signal that ends the session, or an interrupt that ends the command; written beside its name, or in place.
        for ending, other_name in [(signal.SIGTERM, False), (signal.SIGTERM, True), (signal.SIGINT, True)]:
            with self.subTest(signal=ending.name, other_name=other_name):
                names = ["core", "core.other"] if other_name else ["core"]
                for attempt in range(5):
                    (self.directory / "core").unlink()
                    self.make("core")
                    if other_name:
                        os.link(self.directory / "core", self.directory / "core.other")
                    process = subprocess.Popen([KIV, "-iex", "set debug target 0", *commands, large],
                                               cwd=self.directory, env=self.environment, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
                    caught = self.stop_mid_write(process)
                    if caught:
                        os.kill(process.pid, ending)
                    process.send_signal(signal.SIGCONT)  # nothing once it has ended
                    process.wait(timeout=60)
                    if caught:
                        break
                    if other_name:
                        (self.directory / "core.other").unlink()
                else:
                    self.fail("the core file was always written before the signal could come")
                for name in names:
                    self.assertEqual((self.directory / name).read_bytes(), OLD, name)
                self.assertEqual(sorted(entry for entry in os.listdir(self.directory) if entry.startswith("core")),
                                 names)
                if other_name:
                    (self.directory / "core.other").unlink()

if __name__ == "__main__":
    unittest.main()
