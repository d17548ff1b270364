"""The length of a format that agent printf compiles: the bytecode counts it, with its closing NUL, in two bytes."""
# needs: counting (clang-O0)
import unittest

from session import SessionTest, program


class AgentPrintfFormats(SessionTest):
    def agent_printf(self, length, *more, typed=False):
        """In batch mode with the commands as arguments, or typed (as far as an argument is too short for them)."""
        commands = ["break main", "run", f'maint agent-printf "{"x" * length}", 1', *more, r"echo after\n"]
        if typed:
            return self.kiv("-nx", "-q", program("counting.clang-O0"), input="".join(f"{c}\n" for c in commands))
        return self.kiv("-nx", "-batch", program("counting.clang-O0"),
                        *(word for command in commands for word in ("-ex", command)))

    def test_the_longest_format_that_fits_is_compiled_whole(self):
        status, output = self.agent_printf(65534)
        self.assertEqual(status, 0, output[-400:])
        self.assertIn(f'printf "{"x" * 65534}", 1 args\n', output)
        self.assertNotIn("bad opcode", output)

    def test_a_longer_one_is_refused_and_the_session_goes_on(self):
        for length, typed in ((65535, False), (65536, False), (200000, True)):
            with self.subTest(length=length):
                status, output = self.agent_printf(length, "print 6 * 7", typed=typed)
                self.assertEqual(status, 0, output[-400:])
                prompt = "(kiv) " if typed else ""
                self.assertIn(f"\n{prompt}Format string too long for agent printf ({length} characters, at most "
                              f"65534).\n{prompt}$1 = 42\n{prompt}after\n", output)
                self.assertNotIn("internal-error", output)


if __name__ == "__main__":
    unittest.main()
