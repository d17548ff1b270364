"""rbreak interrupted half way keeps the breakpoints that it made, and each was announced: an interrupt that comes
while a front end's pipe is full loses none of the output that went before it."""
import re
import signal
import subprocess
import time
import unittest

from session import KIV, PATIENCE, SessionTest

FUNCTIONS = 4000  # their announcements fill the pipe many times over


class InterruptedRbreak(SessionTest):
    def setUp(self):
        super().setUp()
        source = "".join(f"int fn_{i}(int x) {{ return x + {i}; }}\n" for i in range(FUNCTIONS))
        (self.directory / "many.c").write_text(source + "int _start(void) { return fn_1(2); }\n")
        subprocess.run(["clang", "--target=powerpc-unknown-eabi", "-ffreestanding", "-gdwarf-4", "-O0", "-c", "many.c",
                        "-o", "many.o"], cwd=self.directory, check=True)
        subprocess.run(["ld.lld", "-static", "many.o", "-o", "many"], cwd=self.directory, check=True)

    def wait_for_full_pipe(self, pid):
        """Until the process waits to write to its output, which nobody reads yet."""
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            with open(f"/proc/{pid}/wchan") as wchan:
                if "pipe_write" in wchan.read():
                    return
            time.sleep(0.02)
        self.fail("the output never filled its pipe")

    def test_the_breakpoints_made_are_kept_announced_and_listed(self):
        kiv = subprocess.Popen([KIV, "-nx", "-q", "-iex", "set debug target 0", "many"], cwd=self.directory,
                               env=self.environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        self.addCleanup(kiv.kill)
        kiv.stdin.write(b"rbreak ^fn_\n")
        kiv.stdin.flush()
        # A write that had put some bytes in the pipe before the interrupt returns their count; the write of the rest
        # that follows is the one that an interrupt fails. Interrupted twice, one of them meets such a write.
        for _ in range(2):
            self.wait_for_full_pipe(kiv.pid)
            kiv.send_signal(signal.SIGINT)
            time.sleep(0.2)
        # A command that the interrupt would not end, were it not waiting for the pipe.
        kiv.stdin.write(b"echo after\\n\ninfo breakpoints\nsave breakpoints saved\nshell cat saved\n")
        kiv.stdin.close()
        with kiv.stdout:
            output = kiv.stdout.read().decode("latin-1")
        self.assertEqual(kiv.wait(timeout=PATIENCE), 0)

        made, _, rest = output.partition("(kiv) after\n")
        self.assertRegex(made, r"\nQuit\n$")
        announced = [int(number) for number in re.findall(r"Breakpoint (\d+) at 0x[0-9a-f]+: file many\.c", made)]
        self.assertGreater(len(announced), 0)
        self.assertLess(len(announced), FUNCTIONS)
        self.assertEqual(announced, list(range(1, len(announced) + 1)))
        # Each function's line follows its announcement, but for the last, where the interrupt may fall between.
        self.assertGreaterEqual(len(re.findall(r"^int fn_\d+\(int\);$", made, re.M)), len(announced) - 1)

        listed = [int(number) for number in re.findall(r"^(\d+) +breakpoint +keep y +0x[0-9a-f]+ in fn_", rest, re.M)]
        self.assertEqual(listed, announced)
        saved = re.findall(r"\bbreak many\.c:fn_\d+\n", rest)
        self.assertEqual(len(saved), len(announced))


if __name__ == "__main__":
    unittest.main()
