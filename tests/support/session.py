"""Driving the real debugger from a test: in batch mode, or at a pseudo-terminal."""
import fcntl
import os
import pathlib
import pty
import re
import resource
import select
import signal
import stat
import struct
import subprocess
import tempfile
import termios
import unittest

SOURCES = pathlib.Path(__file__).resolve().parents[1] / "programs"
BUILD = pathlib.Path(os.environ.get("KIV_BUILD", SOURCES.parents[1] / "build"))
KIV = BUILD / "kiv"
PROMPT = "(kiv) "
PATIENCE = 60  # seconds; only a failing test waits that long


def program(name):
    """The path of a test program such as "recursion.clang-O0", which a "# needs:" line must have asked for."""
    return str(BUILD / "tests" / "programs" / name)


def clean_environment(home):
    kept = {name: value for name, value in os.environ.items() if name == "PATH" or name.endswith("SAN_OPTIONS")}
    return kept | {"HOME": str(home), "TERM": "vt100"}


def is_sanitized():
    cache = BUILD / "CMakeCache.txt"
    return cache.exists() and re.search(r"^KIV_SANITIZE:BOOL=(ON|1|YES|TRUE|Y)$", cache.read_text(errors="replace"),
                                        re.MULTILINE | re.IGNORECASE) is not None


def bounded_memory(environment, mebibytes):
    """What keeps a child of the build within MEBIBYTES of memory when its environment is ENVIRONMENT: the variables to
    add to that, and a preexec_fn. It is the address space that is bounded, except in a sanitized build, which maps far
    more of it for its shadow memory before it starts: there the sanitizer's allocator fails a request for a larger
    block, which the program sees as exhausted memory, and ends the process once it holds more than that."""
    if not is_sanitized():
        return {}, lambda: resource.setrlimit(resource.RLIMIT_AS, (mebibytes << 20,) * 2)
    limits = f"allocator_may_return_null=1:max_allocation_size_mb={mebibytes}:hard_rss_limit_mb={mebibytes}"
    given = environment.get("ASAN_OPTIONS")
    return {"ASAN_OPTIONS": f"{given}:{limits}" if given else limits}, None


def without_refusal_notices(text):
    """TEXT without the line by which the sanitizer's allocator announces each block that bounded_memory refuses."""
    return re.sub(r"(?m)^==\d+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n", "", text)


def writes_beside(pid, folder, name, other_names=()):
    """Whether process PID holds open a new file of FOLDER that is to take NAME's place: one without a name, or one
    named beside NAME (but for OTHER_NAMES, which are the test's own)."""
    with os.scandir(f"/proc/{pid}/fd") as entries:  # closed too when the first that fits ends the look
        for entry in entries:
            try:
                target = os.readlink(entry.path)
            except OSError:  # closed meanwhile
                continue
            where, _, base = target.rpartition("/")
            if where == str(folder) and (base.startswith("#") or
                                         (base.startswith(f"{name}.") and base not in other_names)):
                return True
    return False


class Terminal:
    """The debugger at a pseudo-terminal of 24 lines of 80 columns."""

    def __init__(self, arguments, directory, environment, executable=KIV):
        self.pid, self.descriptor = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("4H", 24, 80, 0, 0))
            os.chdir(directory)
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            os.execve(executable, [executable, *arguments], environment)
        self.unread = ""

    def type(self, keys):
        os.write(self.descriptor, keys.encode())

    def read_more(self):
        if not select.select([self.descriptor], [], [], PATIENCE)[0]:
            raise AssertionError(f"nothing more came after {self.unread!r}")
        try:
            more = os.read(self.descriptor, 65536)
        except OSError:  # the other side has been closed
            more = b""
        # The bell goes out on the error stream, so where it falls among the rest is chance.
        self.unread = re.sub(r"\r|\a|\033(\[[0-9;?]*[A-Za-z]|[=>])", "", self.unread + more.decode("latin-1"))
        return bool(more)

    def expect(self, text):
        """Waits for the text, and returns what came before it, without escape sequences and bells."""
        while text not in self.unread:
            if not self.read_more():
                raise AssertionError(f"the session ended without {text!r}, after {self.unread!r}")
        before, _, self.unread = self.unread.partition(text)
        return before

    def command(self, line):
        """Types a line at the prompt, and returns what is printed up to the next one."""
        self.type(line + "\n")
        self.expect("\n")
        return self.expect(PROMPT)

    def wait(self):
        """The exit status; negative for a signal."""
        while self.read_more():
            pass
        status = os.waitstatus_to_exitcode(os.waitpid(self.pid, 0)[1])
        self.pid = None
        return status

    def close(self):
        if self.pid:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.descriptor)


class SessionTest(unittest.TestCase):
    """Each test has an empty directory, which is the debugger's home and its current directory."""

    maxDiff = None

    def setUp(self):
        self.directory = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory())).resolve()
        self.environment = clean_environment(self.directory)

    def kiv(self, *arguments, input="", directory=None, variables=None, preexec_fn=None):
        """Runs it to its end, and returns the exit status and all that it printed after its first inferior's notice.
        `variables` are added to its environment, and `preexec_fn` runs in the child just before it starts."""
        done = subprocess.run([KIV, "-iex", "set debug target 0", *arguments], input=input,
                              cwd=directory or self.directory, env=self.environment | (variables or {}),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, encoding="latin-1", timeout=PATIENCE,
                              preexec_fn=preexec_fn)
        return done.returncode, done.stdout.replace("[New inferior 0]\n", "", 1)

    def full_device(self, name):
        """A device of the test's own in its directory, which takes nothing as the system's full device does, so that
        no fault can remove the system's; None where no device may be made."""
        try:
            os.mknod(self.directory / name, stat.S_IFCHR | 0o666, os.makedev(1, 7))
        except PermissionError:
            return None
        return self.directory / name

    def terminal(self, *arguments):
        """Starts it at a terminal, and waits for the first prompt."""
        terminal = Terminal(["-nx", "-q", "-iex", "set debug target 0", *arguments], self.directory, self.environment)
        self.addCleanup(terminal.close)
        terminal.expect(PROMPT)
        return terminal
