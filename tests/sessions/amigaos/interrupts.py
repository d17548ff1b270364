"""Ctrl-C reaches a program that runs freely, and one that is being single-stepped."""
# needs: misbehave (clang-O0)
import time
import unittest

from session import PROMPT, SessionTest, program


class Interrupts(SessionTest):
    def interrupted(self, terminal, line):
        terminal.type(line + "\n")
        terminal.expect("\n")
        time.sleep(1)  # the program says nothing when it has begun to spin
        terminal.type("\x03")
        return terminal.expect(PROMPT)

    def test_the_program_stops_and_can_go_on(self):
        terminal = self.terminal(program("misbehave.clang-O0"))
        terminal.command("break spin")
        terminal.command("run spin")
        terminal.type("delete\n")
        terminal.expect("Delete all breakpoints? (y or n) ")
        terminal.command("y")
        self.assertIn("Program received signal SIGINT, Interrupt.", self.interrupted(terminal, "continue"))
        self.assertIn("= 1", terminal.command("print spins != 0"))
        self.assertIn("Program received signal SIGINT", self.interrupted(terminal, "step"))
        terminal.command("watch nowhere")
        self.assertIn("Program received signal SIGINT", self.interrupted(terminal, "continue"))

        # At the prompt it is the debugger's own again, and the program never hears of it.
        terminal.type("\x03")
        self.assertRegex(terminal.expect(PROMPT), r"Quit\n+$")


unittest.main()
