"""Every writer by one rule: a FIFO that another reads is sent just what a file of that name would have held, through
a symbolic link too and when it is another user's; one that nobody reads, a folder, a socket and a block device are
refused at once; a character device is written through; and a reader that goes away fails the write, not the session.
Nothing is left beside any of them."""
# needs: counting (clang-O0)
import fcntl
import os
import select
import shutil
import signal
import socket
import stat
import subprocess
import termios
import threading
import time
import unittest

from session import BUILD, KIV, PATIENCE, SessionTest, program

USER = 65534
DRIVER = BUILD / "tests" / "ruk_link_driver"
RUNNING = ["break main", "run"]
RANGE = "&pairs[0] &pairs[2]"
LOGGED = [r"echo logged\n", "output pairs", r"echo \n"]

# For each writer that a command runs: the commands that set it up, its commands with "{}" for the name it is given,
# and where under that name it writes.
WRITERS = {
    "gcore": (RUNNING, ["gcore {}"], "{}"),
    "dump memory": ([], [f"dump memory {{}} {RANGE}"], "{}"),
    "dump value": ([], ["dump value {} pairs"], "{}"),
    "dump binary memory": ([], [f"dump binary memory {{}} {RANGE}"], "{}"),
    "dump srec memory": ([], [f"dump srec memory {{}} {RANGE}"], "{}"),
    "dump srec value": ([], ["dump srec value {} pairs"], "{}"),
    "dump ihex memory": ([], [f"dump ihex memory {{}} {RANGE}"], "{}"),
    "dump tekhex memory": ([], [f"dump tekhex memory {{}} {RANGE}"], "{}"),
    "append memory": ([], [f"append memory {{}} {RANGE}"], "{}"),
    "append binary value": ([], ["append binary value {} pairs"], "{}"),
    "save breakpoints": (["break main", "break f if i == 3"], ["save breakpoints {}"], "{}"),
    "save tracepoints": (["trace f"], ["save tracepoints {}"], "{}"),
    "maintenance print msymbols": ([], ["maintenance print msymbols {}"], "{}"),
    "maintenance print psymbols": ([], ["maintenance print psymbols {}"], "{}"),
    "maintenance print registers": (RUNNING, ["maintenance print registers {}"], "{}"),
    "maintenance print architecture": ([], ["maintenance print architecture {}"], "{}"),
    "set logging overwrite": ([], ["set logging file {}", "set logging overwrite on", "set logging on", *LOGGED,
                                   "set logging off"], "{}"),
    "set logging": ([], ["set logging file {}", "set logging redirect on", "set logging on", *LOGGED,
                         "set logging off"], "{}"),
    "save kiv-index": ([], ["save kiv-index {}"], "{}/counting.kiv-index"),
}
WHOLE_SESSION_WRITERS = ["history", "link"]


def ex_words(commands):
    return [word for command in commands for word in ("-ex", command)]


def make_socket(path):
    """A socket that nobody listens on any more: the name stays."""
    with socket.socket(socket.AF_UNIX) as bound:
        bound.bind(str(path))


def make_block_device(path):
    """A block device of a kind that is there but of a number that no disk has, so that nothing could be written to it
    even if it were opened."""
    os.mknod(path, stat.S_IFBLK | 0o666, os.makedev(7, 0xfffff))


def become_user():
    os.setgroups([])
    os.setgid(USER)
    os.setuid(USER)


class FifoReader:
    """Reads a FIFO in a thread of its own, all of it or the first few bytes, from the moment a writer opens it.

    The FIFO is open for reading before the writer starts, however late the thread runs: a writer that finds no
    reader is refused. Until a writer has come, the kernel reports neither data nor a hang-up on it."""

    def __init__(self, path, only=None):
        self.path, self.got = path, []
        fifo = os.open(path, os.O_RDONLY | os.O_NONBLOCK)

        def read():
            got = b""
            try:
                while only is None or len(got) < only:
                    select.select([fifo], [], [], PATIENCE)
                    try:
                        chunk = os.read(fifo, (only - len(got)) if only else 65536)
                    except BlockingIOError:
                        continue
                    if not chunk:
                        break
                    got += chunk
            finally:
                os.close(fifo)
                self.got.append(got)
        self.thread = threading.Thread(target=read)
        self.thread.start()

    def finish(self):
        """What it read, empty if nothing ever wrote to the FIFO, whose reader is then let go."""
        try:
            os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass
        self.thread.join(PATIENCE)
        assert not self.thread.is_alive()
        return self.got[0]


class WritersOnFifos(SessionTest):
    def setUp(self):
        super().setUp()
        self.directory.chmod(0o755)
        shutil.copy(program("counting.clang-O0"), self.directory / "counting")
        (self.directory / ".kiv_history").write_text("command 1\ncommand 2\n")
        self.make_folders()

    def make_folders(self):
        """The two folders, empty: one for the files written, one for the FIFOs."""
        for folder in ("files", "fifos"):
            shutil.rmtree(self.directory / folder, ignore_errors=True)
            (self.directory / folder).mkdir()

    def names_present(self):
        return sorted(str(path.relative_to(self.directory)) for path in self.directory.rglob("*"))

    def place(self, writer, folder, name="out"):
        """Where the writer writes, given NAME in FOLDER; a folder that the name must be is made, FOLDER's owner's."""
        _, _, where = WRITERS.get(writer, ([], [], "{}"))
        path = self.directory / folder / where.format(name)
        if not path.parent.exists():
            path.parent.mkdir()
            owner = (self.directory / folder).stat()
            os.chown(path.parent, owner.st_uid, owner.st_gid)
        return path

    def went_on(self, writer, output):
        if writer != "link":
            self.assertIn("$1 = 1\n", output)

    def run_writer(self, writer, name, user=None, file_first=True):
        """Runs the writer, first on "out" in files/ when FILE_FIRST, then on NAME in fifos/, and then "print 1": the
        exit status and what it printed."""
        preexec = become_user if user else None
        if writer == "history":
            # What the start read from the history of the session's folder is saved under the name given later.
            outputs = []
            for path in (["files/out"] if file_first else []) + [f"fifos/{name}"]:
                outputs.append(self.kiv("-nx", "-q", input=f"set history filename {path}\nset history save on\n"
                                        "print 1\n", preexec_fn=preexec))
            return outputs[-1][0], "".join(output for _, output in outputs)
        if writer == "link":
            outputs = []
            for path in (["files/out"] if file_first else []) + [f"fifos/{name}"]:
                done = subprocess.run([DRIVER, "-o", path, "start.o"], cwd=self.directory, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, encoding="latin-1", timeout=PATIENCE,
                                      preexec_fn=preexec)
                outputs.append((done.returncode, done.stdout))
            return outputs[-1][0], "".join(output for _, output in outputs)
        setup, commands, _ = WRITERS[writer]
        # The same name in either folder, for an image and a log may hold the name that they were given.
        steps = [*setup]
        if file_first:
            steps += ["cd files", *(command.format("out") for command in commands), "cd .."]
        steps += ["cd fifos", *(command.format(name) for command in commands), "cd ..", "print 1"]
        return self.kiv("-nx", "-q", "-batch", *ex_words(steps), "counting", preexec_fn=preexec)

    def compile_start(self):
        (self.directory / "start.c").write_text("int _start(void) { return 0; }\n")
        subprocess.run(["clang", "--target=powerpc-unknown-eabi", "-ffreestanding", "-gdwarf-4", "-O0", "-c",
                        "start.c", "-o", "start.o"], cwd=self.directory, check=True)

    def test_a_fifo_that_another_reads_is_sent_what_a_file_would_hold(self):
        self.compile_start()
        for writer in [*WRITERS, *WHOLE_SESSION_WRITERS]:
            # The FIFO itself; a symbolic link to it, which stays a link; the administrator's FIFO that anyone may
            # write, written by another user, who may make nothing in its folder.
            for case in ("fifo", "link", "another user's"):
                with self.subTest(writer, case=case):
                    user = case == "another user's"
                    if user and os.geteuid() != 0:
                        self.skipTest("the FIFO is the administrator's")
                    self.make_folders()
                    if user:
                        os.chown(self.directory / "files", USER, USER)
                    fifo = self.place(writer, "fifos")
                    if case == "link":
                        os.symlink("target", fifo)
                        fifo = fifo.with_name("target")
                    os.mkfifo(fifo)
                    fifo.chmod(0o666)
                    written = self.place(writer, "files")
                    before = self.names_present()
                    reader = FifoReader(fifo)
                    status, output = self.run_writer(writer, "out", user=user)
                    sent = reader.finish()
                    self.assertEqual(status, 0, output)
                    self.went_on(writer, output)
                    for word in ("rror", "nvalid", "denied", "Failed", "Unable", "pipe"):
                        self.assertNotIn(word, output)
                    self.assertTrue(written.read_bytes())
                    self.assertEqual(sent, written.read_bytes())
                    self.assertTrue(fifo.is_fifo())
                    if case == "link":
                        self.assertTrue(self.place(writer, "fifos").is_symlink())
                    written.unlink()
                    self.assertEqual(self.names_present(), before)

    def test_a_fifo_that_nobody_reads_a_folder_a_socket_and_a_block_device_are_refused_at_once(self):
        self.compile_start()
        for kind, reason, make in [("fifo", "No process reads this FIFO", os.mkfifo), ("folder", "Is a directory", os.mkdir),
                                   ("socket", "Invalid argument", make_socket),
                                   ("block device", "Invalid argument", make_block_device)]:
            for writer in [*WRITERS, *WHOLE_SESSION_WRITERS]:
                with self.subTest(writer, kind=kind):
                    self.make_folders()
                    try:
                        make(self.place(writer, "fifos"))
                    except PermissionError:
                        self.skipTest("no device may be made here")
                    before = self.names_present()
                    status, output = self.run_writer(writer, "out", file_first=False)
                    self.assertEqual(status, 1 if writer == "link" else 0, output)
                    self.assertIn(reason, output)
                    self.went_on(writer, output)
                    self.assertEqual(self.names_present(), before)

    def test_a_writer_that_knows_that_it_will_fail_opens_nothing(self):
        fifo = self.directory / "fifo"
        os.mkfifo(fifo)
        for command, refusal in [
            ("gcore fifo", "You can't do that without a process to debug."),
            ("dump memory fifo &pairs[1] &pairs[0]", "Invalid memory address range (start >= end)."),
            ("dump srec value fifo no_such_variable", 'No symbol "no_such_variable" in current context.'),
            ("append value fifo no_such_variable", 'No symbol "no_such_variable" in current context.'),
            ("save breakpoints fifo", "warning: Nothing to save."),
            ("maintenance print msymbols fifo no_such_file", "no_such_file: No such file or directory."),
        ]:
            with self.subTest(command):
                # A reader that does not wait: it is told of a hang-up once a writer has opened the FIFO and closed it.
                reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
                try:
                    status, output = self.kiv("-nx", "-q", "-batch", "-ex", command, "-ex", "print 1", "counting")
                    watch = select.poll()
                    watch.register(reader, select.POLLIN)
                    self.assertEqual(watch.poll(0), [])
                finally:
                    os.close(reader)
                self.assertEqual((status, output), (0, f"{refusal}\n$1 = 1\n"))

    def test_a_character_device_is_written_through(self):
        self.compile_start()
        try:
            os.mknod(self.directory / "fifos" / "null", 0o20666, os.makedev(1, 3))
        except PermissionError:
            self.skipTest("no device may be made here")
        for writer in [*(writer for writer in WRITERS if writer != "save kiv-index"), *WHOLE_SESSION_WRITERS]:
            with self.subTest(writer):
                status, output = self.run_writer(writer, "null", file_first=False)
                self.assertEqual(status, 0, output)
                for word in ("rror", "nvalid", "Failed", "Unable"):
                    self.assertNotIn(word, output)
                self.went_on(writer, output)
                self.assertTrue((self.directory / "fifos" / "null").is_char_device())
                self.assertEqual(self.names_present(), [".kiv_history", "counting", "fifos", "fifos/null", "files",
                                                        "start.c", "start.o"])

    def make_large_program(self):
        """A program whose data, and so its core file and dumps, and whose listing of symbols are more than a FIFO
        holds."""
        functions = "".join(f"void function_{n}(void) {{}}\n" for n in range(4000))
        (self.directory / "large.c").write_text(functions + "char data[8 << 20];\n"
                                                "int _start(void) { data[0] = 1; return data[1]; }\n")
        subprocess.run(["clang", "--target=powerpc-unknown-eabi", "-ffreestanding", "-gdwarf-4", "-O0", "-c",
                        "large.c", "-o", "large.o"], cwd=self.directory, check=True)
        subprocess.run(["ld.lld", "-static", "large.o", "-o", "large"], cwd=self.directory, check=True)

    def wait_until_full(self, reader):
        """The writer waits once the FIFO holds all that it can."""
        capacity = fcntl.fcntl(reader, fcntl.F_GETPIPE_SZ)
        deadline = time.monotonic() + PATIENCE
        while int.from_bytes(fcntl.ioctl(reader, termios.FIONREAD, bytes(4)), "little") < capacity:
            self.assertLess(time.monotonic(), deadline, "the writer never filled the FIFO")
            time.sleep(0.05)

    def end_while_it_waits(self, fifo, ending, *arguments, input_file=None, variables=None):
        """Starts kiv with ARGUMENTS, reading its commands from INPUT_FILE if one is given, and sends it the signal
        ENDING once its writer waits, having filled FIFO, which is open for reading but never read: the exit status
        and what it printed."""
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        process = None
        try:
            with open(input_file) if input_file else open(os.devnull) as commands:
                process = subprocess.Popen(
                    [KIV, "-nx", "-q", "-iex", "set debug target 0", *arguments], cwd=self.directory,
                    env=self.environment | (variables or {}), stdin=commands, stdout=subprocess.PIPE,
                    stderr=subprocess.STDOUT, encoding="latin-1")
            self.wait_until_full(reader)
            process.send_signal(ending)
            output, _ = process.communicate(timeout=PATIENCE)
        finally:
            if process and process.poll() is None:
                process.kill()
                process.wait()
            os.close(reader)
        return process.returncode, output

    def test_a_write_that_waits_for_a_reader_that_does_not_read_ends_at_an_interrupt(self):
        self.make_large_program()
        large = "&data[0] &data[0x100000]"
        logged = ["set logging file fifo", "set logging redirect on", "set logging on", "x/65536xw &data"]
        for commands, ending, went_on in [
            ([f"dump memory fifo {large}"], signal.SIGINT, "Quit\n$1 = 1\n"),
            (["gcore fifo"], signal.SIGINT, "Quit\n$1 = 1\n"),
            ([f"append memory fifo {large}"], signal.SIGINT, "Quit\n$1 = 1\n"),
            (logged, signal.SIGINT, "warning: Logging to fifo stopped: Interrupted system call\n"),
            ([f"dump memory fifo {large}"], signal.SIGTERM, None),
            (["maintenance print msymbols fifo"], signal.SIGINT, "Quit\n$1 = 1\n"),
            (["maintenance print msymbols fifo"], signal.SIGTERM, None),
        ]:
            with self.subTest(commands[0], signal=ending.name):
                fifo = self.directory / "fifo"
                fifo.unlink(missing_ok=True)  # a case that failed before may have left it
                os.mkfifo(fifo)
                _, output = self.end_while_it_waits(
                    fifo, ending, *ex_words(["break _start", "run", *commands, "print 1"]), "large")
                if went_on:
                    self.assertIn(went_on, output)
                    self.assertIn("$1 = 1\n", output)
                else:
                    self.assertNotIn("$1 = 1", output)
                self.assertTrue(fifo.is_fifo())
                fifo.unlink()
                self.assertEqual(self.names_present(), [".kiv_history", "counting", "fifos", "files", "large",
                                                        "large.c", "large.o"])

    def test_a_history_that_waits_for_a_reader_that_does_not_read_ends_with_the_session(self):
        """The history is saved as the session ends, whose end an interrupt or a signal that ends the session does
        not begin again: the write ends, as a quit, and so does the session."""
        (self.directory / ".kiv_history").write_text("".join(f"echo {n}\n" for n in range(20000)))
        (self.directory / "commands").write_text("set history filename fifo\nset history save on\n")
        fifo = self.directory / "fifo"
        for ending in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=ending.name):
                os.mkfifo(fifo)
                ended = self.end_while_it_waits(fifo, ending, input_file=self.directory / "commands",
                                                variables={"HISTSIZE": "20000"})
                self.assertEqual(ended, (0, "[New inferior 0]\n(kiv) (kiv) (kiv) quit\nQuitting: Quit\n"))
                self.assertTrue(fifo.is_fifo())
                fifo.unlink()
                self.assertEqual(self.names_present(), [".kiv_history", "commands", "counting", "fifos", "files"])

    def test_a_reader_that_goes_away_fails_the_write_and_the_session_goes_on(self):
        self.make_large_program()
        large = "&data[0] &data[0x100000]"
        for commands, failure in [
            (["gcore fifo"], "Failed to write corefile contents to 'fifo' (Broken pipe)."),
            ([f"dump memory fifo {large}"], "fifo: Broken pipe."),
            ([f"dump srec memory fifo {large}"], "writing dump file 'fifo' (Broken pipe)"),
            ([f"append memory fifo {large}"], "fifo: Broken pipe."),
            (["set logging file fifo", "set logging redirect on", "set logging on", "x/65536xw &data",
              "set logging off"], "warning: Logging to fifo stopped: Broken pipe"),
        ]:
            with self.subTest(commands[-1]):
                fifo = self.directory / "fifo"
                fifo.unlink(missing_ok=True)  # a case that failed before may have left it
                os.mkfifo(fifo)
                reader = FifoReader(fifo, only=10)
                status, output = self.kiv("-nx", "-q", "-batch", *ex_words(["break _start", "run", *commands,
                                                                            "print 1"]), "large")
                self.assertEqual(len(reader.finish()), 10)
                self.assertEqual(status, 0, output[-300:])
                self.assertIn(f"\n{failure}\n", output)
                self.assertIn("\n$1 = 1\n", output)
                self.assertTrue(fifo.is_fifo())
                self.assertEqual(self.names_present(), [".kiv_history", "counting", "fifo", "fifos", "files", "large",
                                                        "large.c", "large.o"])
                fifo.unlink()

    def test_the_systems_debug_output_goes_to_a_fifo_only_while_another_reads_it(self):
        """KIV_DEBUG_OUTPUT names a FIFO: nobody reads it, and the output goes nowhere; another reads it, and gets the
        output; its reader reads a little and goes away, and the rest goes nowhere. The session goes on each time."""
        fifo = self.directory / "fifo"
        os.mkfifo(fifo)
        for only in (None, 10, "nobody"):
            with self.subTest(reader=only):
                reader = None if only == "nobody" else FifoReader(fifo, only=only)
                status, output = self.kiv("-nx", "-q", "-batch", *ex_words([*RUNNING, "print 1"]), "counting",
                                          variables={"KIV_DEBUG_OUTPUT": str(fifo)})
                self.assertEqual(status, 0, output)
                self.assertIn("\n$1 = 1\n", output)
                if only == 10:
                    self.assertEqual(len(reader.finish()), 10)
                elif reader:
                    self.assertIn(b"_initialize_amigaos_nat \n", reader.finish())
                self.assertTrue(fifo.is_fifo())
        self.assertEqual(self.names_present(), [".kiv_history", "counting", "fifo", "fifos", "files"])


if __name__ == "__main__":
    unittest.main()
