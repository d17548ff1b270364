"""Over the large program that scripts/bench builds from googletest: the debugger names each function as llvm-cxxfilt
names its linkage name, and finds each function that it lists by the name that it lists. Skipped where that program
has not been built in the build folder (scripts/bench BUILD does so).

Each inheriting constructor, and functions at random, are looked up by address: the name that `info symbol` gives (from
the linker's symbols) and the one that `list *ADDRESS` gives (from the debugging information) must have the same last
component and the same number of parameters as the reference's, spelling aside, or as the function's DIE where the two
differ, and neither may be mangled where the reference demangles the name. Then names that `info functions .` lists, at random, are each looked up by `info line`,
in sessions of 150 lookups, so that each lookup comes after others. The choices are repeatable, and every name that
fails is reported."""
import collections
import random
import re
import subprocess
import unittest

from session import BUILD, KIV

PROGRAM = BUILD / "bench" / "whole"
SEED = 64
FUNCTIONS_BY_ADDRESS = 1000
NAMES_LOOKED_UP = 1000
SESSION_LENGTH = 150

# Operators whose symbols hold brackets, longest first.
OPERATOR_SYMBOLS = sorted(["()", "[]", "->*", "->", "<<=", ">>=", "<<", ">>", "<=>", "<=", ">=", "==", "!=", "&&",
                           "||", "++", "--", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<", ">", "=", "!", "~",
                           "+", "-", "*", "/", "%", "&", "|", "^", ","], key=len, reverse=True)
OPENING, CLOSING = "(<[{", ")>]}"
QUALIFIERS = re.compile(r"(\s*(const|volatile|restrict|&&|&|noexcept(\(.*\))?|throw\(.*\)))*\s*")


def is_word(c):
    return c.isalnum() or c == "_"


def is_operator_at(text, at):
    end = at + len("operator")
    return (text.startswith("operator", at) and (at == 0 or not is_word(text[at - 1])) and
            (end == len(text) or not is_word(text[end])))


def top_level(text):
    """Each character of the text with its depth in brackets, the symbols of operator names taken as plain text."""
    depth, at = 0, 0
    while at < len(text):
        if is_operator_at(text, at):
            end = at + len("operator")
            while end < len(text) and text[end] == " ":
                end += 1
            symbol = next((symbol for symbol in OPERATOR_SYMBOLS if text.startswith(symbol, end)), None)
            if symbol:
                for position in range(at, end + len(symbol)):
                    yield position, text[position], depth
                at = end + len(symbol)
                continue
        c = text[at]
        if c in CLOSING:
            depth -= 1
        yield at, c, depth
        if c in OPENING:
            depth += 1
        at += 1


def split_function(text):
    """A function's name as (the text before its parameter list, the parameters, what follows), or None."""
    groups, start = [], None
    for at, c, depth in top_level(text):
        if depth == 0 and c == "(":
            start = at
        elif depth == 0 and c == ")" and start is not None:
            groups.append((start, at))
    for start, end in reversed(groups):
        if QUALIFIERS.fullmatch(text[end + 1:]):
            before = text[:start].rstrip()
            # A function that returns a pointer to a function has its name and parameters inside the declarator:
            # "int (*f(char))(long)".
            if before.endswith(")") and groups and groups[-1][1] == end:
                inner = [group for group in groups if group[1] == len(before) - 1]
                if inner and (parts := split_function(text[inner[0][0] + 1:inner[0][1]])):
                    return parts
            return text[:start], text[start + 1:end], text[end + 1:]
    return None


def split_top_level(text, separator):
    parts, start = [], 0
    for at, c, depth in top_level(text):
        if depth == 0 and text.startswith(separator, at) and at >= start:
            parts.append(text[start:at])
            start = at + len(separator)
    return parts + [text[start:]]


def parameter_count(parameters):
    parameters = parameters.strip()
    return 0 if parameters in ("", "void") else len(split_top_level(parameters, ","))


def unnamed_class(component):
    """A lambda's class, or an unnamed type, however it is spelt: {lambda(int)#1}, 'lambda'(int), 'unnamed0'."""
    if re.fullmatch(r"\{lambda\(.*\)#\d+\}|'lambda\d*'\(.*\)", component):
        return "lambda"
    if re.fullmatch(r"\{unnamed type#\d+\}|'unnamed\d*'", component):
        return "unnamed"
    return None


def last_component(name):
    """The last component of a qualified name, without a return type before it, template arguments or blanks."""
    components = [component.strip() for component in split_top_level(name, "::")]
    component = components[-1]
    # The reference leaves the constructors and the destructor of an unnamed class unnamed.
    if component in ("", "~") and len(components) > 1:
        component += components[-2]
    if unnamed := unnamed_class(component.lstrip("~")):
        return ("~" if component.startswith("~") else "") + unnamed
    operator = next((at for at, c, depth in top_level(component) if depth == 0 and is_operator_at(component, at)), None)
    if operator is not None:
        component = component[operator:]
        rest = component[len("operator"):].lstrip()
        symbol = next((symbol for symbol in OPERATOR_SYMBOLS if rest.startswith(symbol)), None)
        if symbol:
            return "operator" + symbol
        if re.match(r"(new|delete)\b", rest):
            return "operator " + rest.split()[0].split("[")[0]
        if rest.startswith('""'):
            return "operator" + re.split(r"[<(]", rest)[0]
        return "operator (conversion)"
    words = split_top_level(component, " ")
    component = words[-1].lstrip("*&")
    for at, c, depth in top_level(component):
        if depth == 0 and c in "<[":
            return component[:at]
    return component


def identity(text):
    """What names a function, spelling aside: its last component and its number of parameters."""
    parts = split_function(text)
    if not parts:
        return last_component(text), None
    return last_component(parts[0]), parameter_count(parts[1])


def run_kiv(commands):
    """Each command's output, separated by markers that echo prints. Each command is an argument of its own, so that
    one that fails does not end the session."""
    marker = "@@@ end of command @@@"
    arguments = ["-ex", "set listsize 1", "-ex", "set width 0", "-ex", "set height 0"]
    for command in commands:
        for line in command.splitlines():
            arguments += ["-ex", line]
        arguments += ["-ex", f"echo {marker}\\n"]
    output = subprocess.run([KIV, "-nx", "--batch", "-iex", "set debug target 0", *arguments, PROGRAM],
                            capture_output=True, encoding="latin-1", timeout=3000).stdout
    pieces = output.removeprefix("[New inferior 0]\n").split(marker + "\n")
    if len(pieces) != len(commands) + 1:
        raise AssertionError(f"{len(commands)} commands gave {len(pieces) - 1} outputs:\n{output[-3000:]}")
    return pieces[:-1]


def demangled(names):
    output = subprocess.run(["llvm-cxxfilt"], input="".join(name + "\n" for name in names), capture_output=True,
                            encoding="latin-1", check=True).stdout
    return dict(zip(names, output.splitlines()))


def function_symbols():
    """Each address of code with the mangled names of the functions there."""
    listing = subprocess.run(["llvm-nm", "--defined-only", PROGRAM], capture_output=True, encoding="latin-1",
                             check=True).stdout
    at = collections.defaultdict(list)
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1] in "TtWw" and fields[2].startswith("_Z"):
            at[int(fields[0], 16)].append(fields[2])
    return at


INFO_SYMBOL = re.compile(r"(.*?)(?: \+ \d+)? in section \S+")
LIST_HEAD = re.compile(r"0x[0-9a-f]+ is in (.*) \(.*:\d+\)\.")


def names_given(output):
    """The names that `info symbol` and `list *ADDRESS` gave for an address."""
    lines = output.splitlines()
    names = {}
    if lines and (match := INFO_SYMBOL.fullmatch(lines[0])):
        names["info symbol"] = match[1]
    for line in lines[1:]:
        if match := LIST_HEAD.fullmatch(line):
            names["list"] = match[1]
    return names


def listed_name(declaration):
    """The name under which `info functions` lists a function, from its declaration, or None."""
    declaration = declaration.rstrip(";")
    parts = split_function(declaration)
    if not parts or "(*" in parts[0] or "(&" in parts[0]:
        return None
    before, parameters, after = parts
    # The operator that the function is, not one in whose parameter list a class of the return type lies:
    # "f()::operator T<int>() const::Local *g".
    operator = None
    for at, c, depth in top_level(before):
        if depth == 0 and operator is None and is_operator_at(before, at):
            operator = at
        elif depth == 0 and c == "(" and operator is not None and not before.startswith("(anonymous namespace)", at):
            operator = None
    end = operator if operator is not None else len(before)
    # The name starts after the return type's last blank, but for the blanks of the qualifiers of a function whose
    # local class it names: "f() const::Local::g".
    start = 0
    for at, c, depth in top_level(before[:end]):
        if depth == 0 and c == " " and not re.match(r" (const|volatile|&&|&)( (const|volatile))*::", before[at:]):
            start = at + 1
    name = re.sub(r"^((const|volatile)(?!\w)|[*&\s])*", "", before[start:])
    # A function whose name is no C++ one, or a linkage name that could not be demangled, is listed with the
    # parameters of its type, which its name does not hold.
    return name if parameters == "void" or name.startswith("_Z") else f"{name}({parameters}){after}"


def listed_names():
    (listing,) = run_kiv(["info functions ."])
    names = []
    for line in listing.splitlines():
        if line.startswith("Non-debugging symbols:"):
            break
        # A return type that is a class without a name is printed whole, over several lines.
        if line.startswith("}"):
            line = line[1:]
        elif line[:1].isspace():
            continue
        if line.endswith(";") and (name := listed_name(line)) and "'" not in name:
            names.append(name)
    return sorted(set(names))


def parameter_count_of_die(address):
    """How many parameters the DIE of the function at an address gives it, its object aside; None where there is no
    such DIE. Where the reference reads a name otherwise, this decides."""
    found = subprocess.run(["llvm-dwarfdump", f"--lookup={address:#x}", PROGRAM], capture_output=True,
                           encoding="latin-1").stdout
    offsets = re.findall(r"^(0x[0-9a-f]+):\s+DW_TAG_subprogram", found, re.M)
    if not offsets:
        return None
    dump = subprocess.run(["llvm-dwarfdump", f"--debug-info={offsets[-1]}", "-c", PROGRAM], capture_output=True,
                          encoding="latin-1").stdout
    count = None
    for die in re.split(r"\n(?=0x[0-9a-f]+:)", dump):
        if re.match(r"0x[0-9a-f]+:\s+DW_TAG_subprogram", die):
            count = 0
        elif count is not None and re.match(r"0x[0-9a-f]+:\s{3}DW_TAG_formal_parameter", die) and \
                "DW_AT_artificial" not in die:
            count += 1
    return count


def kind_of(texts):
    """The hard part of a function's name, as the reference demangles it, for the report."""
    for pattern, kind in ((r"\[abi:", "ABI tag"), (r"noexcept|throw\(", "noexcept"),
                          (r"(?<!\w)operator [\w:]*[A-Za-z_]", "conversion operator"),
                          (r"'lambda|'unnamed|\$_\d", "unnamed class"), (r"\)::", "local entity"), (r"<", "template")):
        if any(re.search(pattern, text) for text in texts):
            return kind
    return "plain"


def report(failures):
    """The failures grouped by their kind, with counts."""
    kinds = collections.defaultdict(list)
    for kind, text in failures:
        kinds[kind].append(text)
    return "\n".join(f"{kind}: {len(texts)}\n  " + "\n  ".join(texts) for kind, texts in sorted(kinds.items()))


@unittest.skipUnless(PROGRAM.exists(), f"skipped: {PROGRAM} has not been built (scripts/bench builds it)")
class BenchmarkNamesTest(unittest.TestCase):
    def test_functions_are_named_as_the_reference_names_them(self):
        at = function_symbols()
        reference = demangled(sorted({name for names in at.values() for name in names}))
        inheriting = sorted(address for address, names in at.items()
                            if any(re.search(r"CI[12]", name) for name in names))
        others = sorted(set(at) - set(inheriting))
        chosen = inheriting + random.Random(SEED).sample(others, FUNCTIONS_BY_ADDRESS)
        inheriting = set(inheriting)
        outputs = run_kiv([f"info symbol {address:#x}\nlist *{address:#x}" for address in chosen])
        failures = []
        for address, output in zip(chosen, outputs):
            names = at[address]
            demangled_names = [reference[name] for name in names if reference[name] != name]
            wanted = {identity(text) for text in demangled_names}
            for source, given in names_given(output).items():
                kind = "inheriting constructor" if address in inheriting else kind_of(demangled_names)
                if given.startswith("_Z") and demangled_names:
                    failures.append((f"shown mangled by {source}, {kind}", f"{address:#x} {given}"))
                elif demangled_names and identity(given) not in wanted and \
                        not (last_component(given) in {name for name, _ in wanted} and
                             identity(given)[1] == parameter_count_of_die(address)):
                    failures.append((f"named otherwise by {source}, {kind}",
                                     f"{address:#x} {given}  /  llvm-cxxfilt: {demangled_names[0]}"))
        if failures:
            self.fail(f"{len(chosen)} functions, {len(inheriting)} of them inheriting "
                      f"constructors:\n{report(failures)}")

    def test_listed_names_are_found(self):
        names = listed_names()
        self.assertGreater(len(names), NAMES_LOOKED_UP)
        chosen = random.Random(SEED).sample(names, NAMES_LOOKED_UP)
        failures = []
        for first in range(0, len(chosen), SESSION_LENGTH):
            batch = chosen[first:first + SESSION_LENGTH]
            for name, output in zip(batch, run_kiv([f"info line '{name}'" for name in batch])):
                if not output.startswith(("Line ", "No line number information")):
                    failures.append(("refused", f"{name}: {output.strip()}"))
        if failures:
            self.fail(f"of {len(chosen)} listed names:\n{report(failures)}")


if __name__ == "__main__":
    unittest.main()
