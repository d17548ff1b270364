"""What only shows at a terminal: editing, history, questions, the pager and signals."""
# needs: recursion (clang-O0)
# needs: frames (clang-O0)
import os
import signal
import unittest

from session import PROMPT, SessionTest, program

PAUSE = "---Type <return> to continue, or q <return> to quit---"


class AtATerminal(SessionTest):
    def test_editing_and_completion(self):
        kiv = self.terminal(program("recursion.clang-O0"))
        self.assertEqual(kiv.command("cho b\\n\001e"), "b\n")
        self.assertEqual(kiv.command("\020\002\002c"), "bc\n")
        self.assertEqual(kiv.command("show pagin\t"), "State of pagination is on.\n")
        self.assertIn("file recursion.c", kiv.command("break recursion.c:fi\t"))
        kiv.type("\004")
        self.assertEqual(kiv.wait(), 0)

    def test_a_long_list_of_completions_waits_for_an_answer(self):
        kiv = self.terminal()
        question = " possibilities? (y or n)"
        kiv.type("show \t\t")
        kiv.expect(question)
        kiv.type("n")
        self.assertEqual(kiv.expect(PROMPT + "show "), "\n")
        self.assertEqual(kiv.command("pagination"), "State of pagination is on.\n")
        kiv.type("show \t\t")
        kiv.expect(question)
        kiv.type("y")
        self.assertRegex(kiv.expect(PROMPT + "show "), r"\bpagination\b")
        # Straight after a list one tab asks again, so that no second one is left waiting to be read.
        kiv.type("\t")
        kiv.expect(question)
        # A key that is no answer is passed over.
        kiv.type("\tn")
        self.assertEqual(kiv.expect(PROMPT + "show "), "\n")
        kiv.type("\t")
        kiv.expect(question)
        kiv.type("\003")
        kiv.expect("\nQuit\n" + PROMPT)
        self.assertEqual(kiv.command("echo fine\\n"), "fine\n")

    def test_operate_and_get_next(self):
        kiv = self.terminal()
        for word in "abc":
            kiv.command(f"echo {word}\\n")
        kiv.type("\020\020\020\017")
        kiv.expect("\na\n" + PROMPT)
        self.assertEqual(kiv.command(""), "b\n")

    def test_history_outlives_the_session(self):
        self.environment["KIVHISTFILE"] = "history"
        kiv = self.terminal("-iex", "set history save on")
        kiv.command("echo a")
        kiv.command("set history expansion on")
        self.assertEqual(kiv.command("!ec b"), "echo a b\na b")
        kiv.type("quit 3\n")
        self.assertEqual(kiv.wait(), 3)
        self.assertEqual(self.terminal().command("show commands"),
                         "    1  echo a\n    2  set history expansion on\n    3  echo a b\n    4  quit 3\n"
                         "    5  show commands\n")

    def test_show_commands_goes_on_when_repeated(self):
        (self.directory / ".kiv_history").write_text("".join(f"line {n}\n" for n in range(1, 65)))
        kiv = self.terminal()
        self.assertTrue(kiv.command("show commands 30").startswith("   25  line 25\n"))
        self.assertTrue(kiv.command("").startswith("   35  line 35\n"))

    def test_questions(self):
        kiv = self.terminal()
        self.assertEqual(kiv.command("show interactive-mode"),
                         "Debugger's interactive mode is auto (currently on).\n")
        question = 'Really redefine built-in command "pwd"? (y or n) '
        kiv.type("define pwd\n")
        kiv.expect(question)
        kiv.type("maybe\n")
        kiv.expect("Please answer y or n.\n" + question)
        self.assertEqual(kiv.command("No"), 'Command "pwd" not redefined.\n')
        kiv.command("set interactive-mode off")
        kiv.type("define pwd\n")
        kiv.expect(question + "[answered Y; input not from terminal]\n>")
        kiv.command("else")
        kiv.command("set interactive-mode auto")
        kiv.type("define mine\n")
        kiv.expect('End with a line saying just "end".\n>')
        kiv.type("if 1\n")
        kiv.expect("\n >")

    def test_pager(self):
        kiv = self.terminal("-iex", "set height 5")
        kiv.type("help\n")
        self.assertEqual(kiv.expect(PAUSE).count("\n"), 1 + 4)
        kiv.type("\n")
        self.assertEqual(kiv.expect(PAUSE).count("\n"), 1 + 4)
        self.assertEqual(kiv.command("q"), "Quit\n")
        kiv.command("set height 0")
        kiv.command("set width 0")
        self.assertIn("user-defined --", kiv.command("help"))

    def test_an_interrupt_always_leads_back_to_a_working_prompt(self):
        kiv = self.terminal("-iex", "set interactive-mode on", "-iex", "set height 5")
        for keys, shown in [("half a line", "half a line"), ("echo \\\n", "\n"), ("help\n", PAUSE), ("while 1\n", " >"),
                            ("define pwd\n", "(y or n) "), ("while 1\necho .\nend\n", "..."),
                            ("maintenance internal-warning x\n", "(y or n) "),
                            ("maintenance internal-warning y\n", "(y or n) ")]:
            with self.subTest(keys):
                kiv.type(keys)
                kiv.expect(shown)
                kiv.type("\003")
                kiv.expect("Quit\n" + PROMPT)
                self.assertEqual(kiv.command("echo fine\\n"), "fine\n")

    def test_an_interrupt_ends_a_long_listing(self):
        kiv = self.terminal("-iex", "set height 0", program("frames.clang-O0"))
        kiv.command("break bottom")
        kiv.command("run")
        # Ten thousand frames fill the terminal long before they end, so the listing waits there for the interrupt.
        kiv.type("backtrace\n")
        kiv.expect("#1 ")
        kiv.type("\003")
        listed = kiv.expect(PROMPT)
        self.assertRegex(listed, r"Quit\n+$")
        self.assertNotIn("#10000 ", listed)
        self.assertIn(" in descend (depth=1) at frames.c:", kiv.command("frame 2"))

    def test_quitting_with_a_live_program_asks(self):
        kiv = self.terminal("-iex", "set interactive-mode on", "-ex", "start", program("recursion.clang-O0"))
        kiv.type("quit\n")
        self.assertRegex(kiv.expect("Quit anyway? (y or n) "), r"\tInferior 1 \[.*\] will be killed\.\n\n")
        self.assertEqual(kiv.command("n"), "Not confirmed.\n")
        kiv.type("quit\ny\n")
        self.assertEqual(kiv.wait(), 0)

    def test_other_signals(self):
        for ending in (signal.SIGTERM, signal.SIGHUP):
            kiv = self.terminal()
            os.kill(kiv.pid, signal.SIGQUIT)
            os.kill(kiv.pid, signal.SIGFPE)
            kiv.expect("Erroneous arithmetic operation.\n" + PROMPT)
            kiv.type("while 1\necho .\nend\n")
            kiv.expect("...")
            os.kill(kiv.pid, ending)
            self.assertEqual(kiv.wait(), 0)


unittest.main()
