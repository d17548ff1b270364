"""Deleting every breakpoint or tracepoint asks first at a terminal; a refusal keeps them all."""
# needs: counting (clang-O0)
import unittest

from session import SessionTest, program


class DeletingAll(SessionTest):
    def test_a_refused_question_deletes_nothing(self):
        kiv = self.terminal("-iex", "set interactive-mode on", program("counting.clang-O0"))
        kiv.command("break f")
        kiv.command("trace g")
        for line, question in [("delete tracepoints", "Delete all tracepoints? (y or n) "),
                               ("delete", "Delete all breakpoints? (y or n) ")]:
            with self.subTest(line):
                kiv.type(line + "\n")
                kiv.expect(question)
                self.assertEqual(kiv.command("n"), "")
                self.assertRegex(kiv.command("info breakpoints"), r"\n1 +breakpoint .*\n2 +tracepoint ")
        kiv.type("delete tracepoints\n")
        kiv.expect("Delete all tracepoints? (y or n) ")
        kiv.command("y")
        self.assertRegex(kiv.command("info breakpoints"), r"^Num .*\n1 +breakpoint +keep y +0x[0-9a-f]+ in f at [^\n]*\n$")

    def test_at_a_terminal_the_question_waits_for_its_answer(self):
        kiv = self.terminal(program("counting.clang-O0"))
        kiv.command("break f")
        kiv.type("delete\n")
        kiv.expect("Delete all breakpoints? (y or n) ")
        self.assertEqual(kiv.command("n"), "")
        self.assertRegex(kiv.command("info breakpoints"), r"\n1 +breakpoint +keep y ")


if __name__ == "__main__":
    unittest.main()
