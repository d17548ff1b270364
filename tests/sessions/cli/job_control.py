"""Under an interactive shell's job control: started in the background and brought to the foreground, stopped with
Ctrl-Z and continued, the debugger edits and reads its lines in the modes that the terminal has for commands, not in
those of the shell's own line editor."""
# needs: reading (clang-O0)
import shlex
import time
import unittest

from session import KIV, PATIENCE, PROMPT, SessionTest, Terminal, program

SHELL_PROMPT = "SH$ "
RETURN = "\r"  # what the key sends; the terminal turns it into the end of a line only in the modes for commands


def reaches_state(process, states):
    """Whether the process comes to one of the states that /proc shows, or ends, before the tests' patience runs
    out."""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{process}/stat") as status:
                if status.read().rpartition(")")[2].split()[0] in states + "ZX":
                    return True
        except (FileNotFoundError, ProcessLookupError):  # reaped meanwhile
            return True
        time.sleep(0.01)
    return False


def ends(process):
    return reaches_state(process, "")


def child_of(shell):
    with open(f"/proc/{shell.pid}/task/{shell.pid}/children") as children:
        (child,) = children.read().split()
    return child


class UnderAShell(SessionTest):
    def shell(self):
        """An interactive shell, its line editor on, that reports a job's stop as soon as it happens."""
        variables = self.environment | {"PS1": SHELL_PROMPT, "INPUTRC": "/dev/null", "HISTFILE": "/dev/null"}
        shell = Terminal(["--norc", "--noprofile", "-i"], self.directory, variables, executable="/bin/bash")
        self.addCleanup(shell.close)
        shell.expect(SHELL_PROMPT)
        shell.type("set -b\n")
        shell.expect(SHELL_PROMPT)
        return shell

    # As the shell shows it when it brings the job to the foreground.
    DEBUGGER = shlex.join([str(KIV), "-nx", "-q", "-iex", "set debug target 0"])

    def assert_echoed(self, shell, keys, output):
        """Types a line that ends with Return, which must be shown as it is typed and then run."""
        shell.type(keys + RETURN)
        self.assertEqual(shell.expect(PROMPT), f"{keys}\n{output}")

    def stop_and_continue(self, shell, continuing="fg"):
        shell.type("\x1a")
        shell.expect("Stopped")
        shell.expect(SHELL_PROMPT)
        shell.type(continuing + "\n")

    def wait_for_stop_in_the_background(self, shell, job=DEBUGGER):
        """The shell reports the stop of a job in the background before or after its own prompt."""
        shell.expect("Stopped")
        shell.expect(job + "\n")

    def check_editing_and_stops(self, shell):
        """From a prompt in the foreground: lines echo and end at Return with editing on and off, and after a stop."""
        self.assert_echoed(shell, "echo one\\n", "one\n")
        # Editing shows a line again where it was left, in its modes.
        shell.type("echo tw")
        shell.expect("echo tw")
        self.stop_and_continue(shell)
        shell.expect(PROMPT + "echo tw")
        self.assert_echoed(shell, "o\\n", "two\n")
        self.assert_echoed(shell, "set editing off", "")
        self.assert_echoed(shell, "echo three\\n", "three\n")
        # Without editing the prompt is written again after the shell's lines, in the foreground only.
        self.stop_and_continue(shell)
        shell.expect(self.DEBUGGER + "\n" + PROMPT)
        self.assert_echoed(shell, "echo four\\n", "four\n")
        self.stop_and_continue(shell, "bg")
        self.wait_for_stop_in_the_background(shell)
        shell.type("fg\n")
        shell.expect(self.DEBUGGER + "\n" + PROMPT)
        self.assert_echoed(shell, "set editing on", "")
        # Continued in the background, it stops again as soon as it wants the terminal, and is whole in the
        # foreground.
        self.stop_and_continue(shell, "bg")
        self.wait_for_stop_in_the_background(shell)
        shell.type("fg\n")
        shell.expect(PROMPT)
        self.assert_echoed(shell, "echo five\\n", "five\n")
        shell.type("quit" + RETURN)
        shell.expect(SHELL_PROMPT)
        shell.type("echo $?\n")
        self.assertEqual(shell.expect(SHELL_PROMPT).split("\n")[1], "0")

    def test_started_in_the_background(self):
        shell = self.shell()
        shell.type(self.DEBUGGER + " &\n")
        # It waits for the terminal before it looks at its modes, which are the shell's line editor's meanwhile.
        self.wait_for_stop_in_the_background(shell)
        shell.type("fg\n")
        shell.expect(PROMPT)
        self.check_editing_and_stops(shell)

    def test_started_in_the_foreground(self):
        shell = self.shell()
        shell.type(self.DEBUGGER + "\n")
        shell.expect(PROMPT)
        self.check_editing_and_stops(shell)

    def test_modes_chosen_at_the_shell_while_stopped(self):
        """What the user changes with stty while the debugger is stopped holds once it goes on, with or without
        editing: here another interrupt character, which ends the line being typed."""
        for editing in ("on", "off"):
            with self.subTest(editing=editing):
                shell = self.shell()
                shell.type(self.DEBUGGER + "\n")
                shell.expect(PROMPT)
                self.assert_echoed(shell, f"set editing {editing}", "")
                shell.type("echo ab")
                shell.expect("echo ab")
                shell.type("\x1a")
                shell.expect("Stopped")
                shell.expect(SHELL_PROMPT)
                shell.type("stty intr ^X\n")
                shell.expect(SHELL_PROMPT)
                shell.type("fg\n")
                shell.expect(self.DEBUGGER + "\n" + PROMPT)
                shell.type("echo cd")
                shell.expect("echo cd")
                shell.type("\x18")
                self.assertIn(shell.expect("Quit\n" + PROMPT), ("", "^X"))
                self.assert_echoed(shell, "echo ef\\n", "ef\n")
                shell.type("quit" + RETURN)
                shell.expect(SHELL_PROMPT)

    def test_continued_in_the_background_while_the_program_reads(self):
        """The program waits to read the terminal: continued in the background, the debugger stops at once, as a reader
        there stops, and the program reads what is typed once it is in the foreground again."""
        shell = self.shell()
        job = self.DEBUGGER + " " + shlex.quote(program("reading.clang-O0"))
        shell.type(job + "\n")
        shell.expect(PROMPT)
        shell.type("run" + RETURN)
        shell.expect("ready\n")
        # It sleeps only once the program has come to its read, which it makes while in the foreground.
        self.assertTrue(reaches_state(child_of(shell), "S"))
        self.stop_and_continue(shell, "bg")
        self.wait_for_stop_in_the_background(shell, job)
        shell.type("fg\n")
        shell.expect(job + "\n")
        shell.type("a line" + RETURN)
        self.assertEqual(shell.expect("ready\n"), "a line\nread 7: a line\n")
        shell.type("\x04")
        self.assertEqual(shell.expect(PROMPT), "end 0\n[Inferior 1 (process 1001) exited normally]\n"
                         "[Inferior 1001 exited]\n")
        shell.type("quit" + RETURN)
        shell.expect(SHELL_PROMPT)

    def test_a_stopped_job_that_is_killed_ends(self):
        for background in (True, False):
            with self.subTest(background=background):
                shell = self.shell()
                if background:
                    shell.type(self.DEBUGGER + " &\n")
                    self.wait_for_stop_in_the_background(shell)
                else:
                    shell.type(self.DEBUGGER + "\n")
                    shell.expect(PROMPT)
                    shell.type("\x1a")
                    shell.expect("Stopped")
                debugger = child_of(shell)
                # The shell continues the job after the signal, and it ends without waiting for the terminal. When
                # the shell reports that is the shell's own affair, so the process is watched instead.
                shell.type("kill %+\n")
                self.assertTrue(ends(debugger))

unittest.main()
