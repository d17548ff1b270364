"""Commands given with -ex to the machine interface: whatever they do or print, every line is a record of the
interface's grammar, read here by a strict parser of it."""
# needs: counting (clang-O0)
import re
import unittest

from session import SessionTest, program

PROGRAM = program("counting.clang-O0")
ESCAPE = re.compile(r'\\(?:[abtnfrev"\\\']|[0-7]{1,3})')
NAME = re.compile(r"[A-Za-z_][\w-]*")


class Malformed(Exception):
    pass


class RecordParser:
    """record: [token] ("^" result-class | "*" | "+" | "=" async-class) ("," result)*; or a stream record
    ("~" | "@" | "&") c-string; or the prompt. A tuple holds results only; a list, results or values."""

    def __init__(self, line):
        self.line, self.at = line, 0

    def fail(self, what):
        raise Malformed(f"{what} at {self.at} of {self.line!r}")

    def take(self, text):
        if not self.line.startswith(text, self.at):
            return False
        self.at += len(text)
        return True

    def string(self):
        if not self.take('"'):
            self.fail("no string")
        while not self.take('"'):
            if self.at >= len(self.line) or ord(self.line[self.at]) < 0x20:
                self.fail("unterminated string or a control character in it")
            escape = ESCAPE.match(self.line, self.at)
            if self.line[self.at] == "\\" and not escape:
                self.fail("bad escape")
            self.at = escape.end() if escape else self.at + 1

    def name(self):
        found = NAME.match(self.line, self.at)
        if not found:
            self.fail("no name")
        self.at = found.end()

    def result(self):
        self.name()
        if not self.take("="):
            self.fail("no '='")
        self.value()

    def value(self):
        if self.line.startswith('"', self.at):
            return self.string()
        for opening, closing in ("{", "}"), ("[", "]"):
            if self.take(opening):
                if self.take(closing):
                    return
                item = self.result if opening == "{" or NAME.match(self.line, self.at) else self.value
                item()
                while self.take(","):
                    item()
                if not self.take(closing):
                    self.fail(f"no '{closing}'")
                return
        self.fail("no value")

    def record(self):
        if self.line == "(kiv) ":
            return
        if self.line[:1] in ("~", "@", "&"):
            self.at = 1
            self.string()
        else:
            self.at = re.match(r"\d*", self.line).end()
            head = re.compile(r"\^(done|running|connected|error|exit)|[*+=][a-z][a-z-]*").match(self.line, self.at)
            if not head:
                self.fail("no record class")
            self.at = head.end()
            while self.take(","):
                self.result()
        if self.at != len(self.line):
            self.fail("text after the record")


class StartupCommands(SessionTest):
    def records(self, *commands, input="-kiv-exit\n"):
        words = [word for command in commands for word in ("-ex", command)]
        status, printed = self.kiv("-nx", "-q", "--interpreter=mi", *words, PROGRAM, input=input)
        self.assertEqual(status, 0, printed)
        lines = printed.splitlines()
        for line in lines:
            with self.subTest(commands=commands, line=line):
                RecordParser(line).record()
        return lines

    def test_the_parser_refuses_what_the_grammar_does(self):
        for line in ['^done,a={"x"}', '^done,a="\\q"', '*stopped,"Starting program",reason="exited"', '~"a"b',
                     '^finished', '^done,a=[x="1",]', '=x,a="\x01"']:
            with self.subTest(line=line), self.assertRaises(Malformed):
                RecordParser(line).record()
        RecordParser('12^done,a={b="1",c=[{}]},d=["e","f"],g=[h="i"]').record()

    def test_records_after_runs_stops_failures_and_printing(self):
        cases = [
            ["run"],
            ["break f", "run", "print i", "frobnicate", "info frame", "echo \\t\\033[1mbold\\n", "x/2xw $pc",
             "backtrace", "finish", "next", "continue"],
            ["tbreak f", "run", "print nosuch", "display i", "next", "kill"],
            ["start", "run"],
            ["watch total", "run", "info breakpoints"],
        ]
        for commands in cases:
            lines = self.records(*commands)
            self.assertIn("^exit", lines)
            self.assertTrue(any(line.startswith("*stopped") for line in lines), lines)
        # A breakpoint's command list is a list of its lines, in the listing and in what its change announces.
        lines = self.records("break f", "commands 1", "run", "-break-info 1",
                             input='silent\nprint "a\\tb"\nend\n-break-info\n-kiv-exit\n')
        self.assertTrue(any('script=["silent","print \\"a\\\\tb\\""]' in line for line in lines), lines)


if __name__ == "__main__":
    unittest.main()
