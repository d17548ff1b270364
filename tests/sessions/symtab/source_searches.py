"""forward-search and reverse-search find the line that Python's own regular expressions find, for many patterns
of the grep syntax that the searches take over lines that end in newlines, carriage returns and newlines, or nothing."""
# needs: recursion (clang-O0)
import random
import re
import unittest

from session import SessionTest, program

LINES = 40
SEARCHES = 1500


def random_line(chance):
    text = "".join(chance.choice("aab \t") for _ in range(chance.randrange(7)))
    if len(text) > 1 and chance.random() < 0.1:
        text = text[:1] + "\r" + text[1:]
    return text


def random_atom(chance, groups, closed):
    """An atom of a pattern, in the searches' syntax and in Python's."""
    roll = chance.random()
    if roll < 0.1 and closed:
        number = chance.choice(closed)
        return f"\\{number}", f"\\{number}"
    if roll < 0.2 and groups:
        groups.pop()
        number = len(closed) + 1
        inner = [random_piece(chance, [], closed) for _ in range(chance.randrange(1, 3))]
        closed.append(number)
        return "\\(" + "".join(ours for ours, _ in inner) + "\\)", "(" + "".join(theirs for _, theirs in inner) + ")"
    return chance.choice([("a", "a"), ("b", "b"), (".", "."), ("[ ]", "[ ]"), ("[ab]", "[ab]"), ("[^a]", "[^a]"),
                          ("[[:space:]]", "\\s"), ("[[:alpha:]]", "[a-zA-Z]")])


def random_piece(chance, groups, closed):
    atom, theirs = random_atom(chance, groups, closed)
    # A repeated group would leave the text that a back-reference reads to the matcher's choice of iteration.
    if atom.startswith("\\("):
        return atom, theirs
    ours, python = chance.choice([("", ""), ("", ""), ("*", "*"), ("\\+", "+"), ("\\?", "?"), ("\\{1,2\\}", "{1,2}")])
    return atom + ours, theirs + python


def random_pattern(chance):
    groups, closed = [1, 1], []
    pieces = [random_piece(chance, groups, closed) for _ in range(chance.randrange(4))]
    ours, theirs = "".join(piece for piece, _ in pieces), "".join(piece for _, piece in pieces)
    if chance.random() < 0.5:
        ours, theirs = "^" + ours, "^" + theirs
    if chance.random() < 0.5:
        ours, theirs = ours + "$", theirs + "$"
    return (ours, theirs) if ours else ("^$", "^$")


class SourceSearches(SessionTest):
    def test_searches_find_what_python_finds(self):
        chance = random.Random(7)
        lines = [random_line(chance) for _ in range(LINES)]
        lines[-1] = "a b"  # it has no line end, which an empty line could not do without
        ends = [chance.choice(["\n", "\n", "\r\n"]) for _ in lines]
        (self.directory / "here").mkdir()
        (self.directory / "here" / "recursion.c").write_bytes(
            "".join(line + end for line, end in zip(lines, ends)).encode()[: -len(ends[-1])])

        cases, commands = [], ["directory here"]
        for _ in range(SEARCHES):
            ours, theirs = random_pattern(chance)
            # A search that begins beyond the file is an error, which would end the commands.
            forward = chance.random() < 0.5
            start = chance.randrange(1, LINES) if forward else chance.randrange(2, LINES + 1)
            wanted = re.compile(theirs, re.ASCII)
            searched = range(start + 1, LINES + 1) if forward else range(start - 1, 0, -1)
            found = next((number for number in searched if wanted.search(lines[number - 1])), None)
            cases.append((ours, start, forward, found))
            commands += [f"list {start},{start}", "echo ====\\n",
                         f"{'forward-search' if forward else 'reverse-search'} {ours}", "echo ====\\n"]
        (self.directory / "commands").write_text("".join(command + "\n" for command in commands))
        _, output = self.kiv("-nx", "--batch", "-x", "commands", program("recursion.clang-O0"))

        answers = output.split("====\n")[1::2]
        self.assertEqual(len(answers), len(cases), output[-2000:])
        wrong = []
        for (pattern, start, forward, found), answer in zip(cases, answers):
            expected = "Expression not found" if found is None else f"{found}\t"
            if not answer.startswith(expected) or (found is None) != (answer == "Expression not found\n"):
                direction = "forward" if forward else "backward"
                wrong.append(f"{pattern!r} {direction} from line {start}: wanted {expected!r}, printed {answer!r}")
        self.assertEqual(wrong, [], f"{len(wrong)} of {len(cases)} searches differ")


unittest.main()
