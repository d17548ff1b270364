"""The saved pc that "info frame" shows is the pc of the caller in the backtrace, also where that caller is code inlined
into a function that left by a tail call: the place of the call, not the place where control comes back."""
# needs: tail_returns (gcc-O2)
import re
import unittest

from session import SessionTest, program


class SavedPcOfTailCallsTest(SessionTest):
    def test_saved_pc_is_the_callers_pc(self):
        commands = ["break callee", "run", "info frame", "backtrace"]
        status, output = self.kiv("-nx", "-batch", *[word for command in commands for word in ("-ex", command)],
                                  program("tail_returns.gcc-O2"))
        self.assertEqual(0, status, output)
        saved = re.search(r"^ pc = 0x[0-9a-f]+ in callee .*; saved pc (0x[0-9a-f]+)$", output, re.MULTILINE)
        callers = dict(re.findall(r"^#[0-9]+  (0x[0-9a-f]+) in (\w+) ", output, re.MULTILINE))
        self.assertIsNotNone(saved, output)
        self.assertEqual({"wrapper", "main"}, set(callers.values()), output)
        self.assertEqual("wrapper", callers.get(saved.group(1)), output)


if __name__ == "__main__":
    unittest.main()
