"""Ctrl-C in a signal handler that a step passes over stops the program in the handler, from where it goes on."""
# needs: spinning_handler (clang-O0)
import time
import unittest

from session import PROMPT, SessionTest, program


class InterruptingAHandler(SessionTest):
    def test_a_step_over_the_fault_stops_in_the_handler_and_finishes_out_of_it(self):
        terminal = self.terminal(program("spinning_handler.clang-O0"))
        terminal.command("handle SIGSEGV nostop noprint pass")
        terminal.command("break work")
        terminal.command("run")
        terminal.type("next\n")
        terminal.expect("\n")
        time.sleep(1)  # the handler says nothing while it spins
        terminal.type("\x03")
        stop = terminal.expect(PROMPT)
        self.assertIn("Program received signal SIGINT, Interrupt.", stop)
        self.assertRegex(terminal.command("backtrace"),
                         r"#0 .* on_segv .*\n#1  <signal handler called>\n#2 .* work \(x=5\) .*\n#3 .* main ")
        terminal.command("print released = 1")
        self.assertRegex(terminal.command("finish"), r"\nwork \(x=5\) at spinning_handler\.c:20\n20\t    last = x;")
        self.assertIn("segvs 1, last 5", terminal.command("continue"))


unittest.main()
