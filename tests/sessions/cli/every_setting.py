"""Every setting that "info set" lists: what "show" prints can be typed back, and a refused value changes nothing."""
import re
import unittest

from session import SessionTest

# Values that most settings refuse: with an error that changes nothing, never with an internal problem.
REFUSED = ["zzgarbage", '"unterminated', "'unterminated", "99999999999999999999999"]

# Settings that the target must agree to, which it may refuse with no program at all.
TARGET_DECIDES = {"agent"}

# A value that "show" prints in the words that "set" takes.
TYPED_BACK = re.compile(r" is (on|off|auto|unlimited|-?\d+)( \(currently [^)]*\))?\.$")


class EverySetting(SessionTest):
    def session(self, commands):
        """What each command printed, errors included; the input is piped, so start-up is over before the first one."""
        status, output = self.kiv("-nx", "-q", input="".join(command + "\n" for command in commands))
        self.assertEqual(status, 0, output)
        printed = [re.sub(r"\A( >)*", "", text) for text in output.split("(kiv) ")[1:]]
        self.assertEqual(len(printed), len(commands) + 1, output)  # and the "quit" at the end of the input
        return printed[: len(commands)]

    def settings(self):
        status, listing = self.kiv("-nx", "-q", "--batch", "-ex", "info set")
        names = re.findall(r"^([a-z][-a-z0-9 ]*?):  ", listing, re.M)
        self.assertGreater(len(names), 100, listing)
        return [name for name in names if name != "prompt"]  # a changed prompt would hide where output ends

    def test_a_refused_value_leaves_the_setting_as_it_was(self):
        # An error ends the body of an "if", so a mark after "set" tells that the value was taken.
        for name in self.settings():
            commands = [f"show {name}"]
            for value in REFUSED:
                commands += [f"if 1\nset {name} {value}\necho @taken\\n\nend", f"show {name}"]
            printed = self.session(commands)
            before = printed[0]
            for value, answer, after in zip(REFUSED, printed[1::2], printed[2::2]):
                with self.subTest(setting=name, value=value):
                    self.assertNotRegex(answer, r"(?i)internal|assert")
                    if "@taken" not in answer:
                        self.assertEqual(after, before, f"refused with {answer!r}")

    def test_what_show_prints_can_be_set_again(self):
        for name in self.settings():
            shown = self.session([f"show {name}"])[0]
            value = TYPED_BACK.search(shown.rstrip("\n"))
            if not value or name in TARGET_DECIDES:
                continue
            with self.subTest(setting=name, value=value.group(1)):
                answer, again = self.session([f"if 1\nset {name} {value.group(1)}\necho @taken\\n\nend", f"show {name}"])
                self.assertIn("@taken", answer)
                self.assertEqual(again, shown, f"set answered {answer!r}")


if __name__ == "__main__":
    unittest.main()
