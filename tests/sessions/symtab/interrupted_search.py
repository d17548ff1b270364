"""Ctrl-C ends a long pattern search, as it ends other commands, and the session goes on."""
# needs: huge_name (clang-O0)
import time
import unittest

from session import PROMPT, SessionTest, program


class InterruptedSearch(SessionTest):
    def test_ctrl_c_ends_the_search(self):
        terminal = self.terminal(program("huge_name.clang-O0"))
        # At each byte of the name the automaton is in a new set of states, those that follow each "a" of the last
        # 30,000, and it takes minutes to read the whole name.
        terminal.type("info functions a.\\{30000\\}zq\n")
        terminal.expect("\n")
        time.sleep(1)
        terminal.type("\x03")
        self.assertRegex(terminal.expect(PROMPT), r"Quit\n+$")
        self.assertIn("int main(void);", terminal.command("info functions ^main$"))


unittest.main()
