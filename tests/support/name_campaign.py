#!/usr/bin/env python3
"""Random C++ programs (name_programs.py) against the debugger's naming of functions, with independent answers.

usage: name_campaign.py BUILD FIRST_SEED COUNT [JOBS] [--keep FOLDER] [--size PIECES] [--target TRIPLE] [--kiv KIV]
                        [--shapes] [--features NAME,...]

For each program, compiled and linked as the test programs are:
- "maintenance check-symtabs" in a new session prints nothing;
- every name that "info functions ." lists, given to break as listed, plain and quoted, after "file" has read the
  program anew, sets one breakpoint; after that "info line NAME" gives a line that starts at the function's address in
  the symbol table and holds the breakpoint's address, and names the function as listed; "info scope NAME" and
  "list NAME" find it; no listed name is mangled;
- the function that holds each breakpoint is named by llvm-cxxfilt as the listing names it: with the same number of
  components, the same last component and the same number of parameters, and, but with --shapes, through the
  comparison script's common spelling; every function of the program's own code in the symbol table is listed;
- break, quoted, on each name as listed, as llvm-cxxfilt spells it and as the program's source spells it (with
  typedefs, without tags), finds that function and no other, both in a session of its own and in one session that
  looks up all of them in a shuffled order;
- "info symbol" and "x/i" at each function's address name it alike, unmangled, and as llvm-cxxfilt does;
- every mangled name that the debugger demangles reads as llvm-cxxfilt reads it.
Prints each fault with its seed, then the faults grouped by check and by what the function's name holds, with a count
and the shortest example of each group; the programs of failing seeds are kept in FOLDER. --kiv runs another build of
the debugger (a sanitized one, say) with the run-time of BUILD; --features picks the kinds of pieces of the programs
(template_arguments,lambdas,... as name_programs.py names them without "feature_")."""
import multiprocessing
import operator
import random
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from demangling_comparison import (common_spelling, compare, demangled_by_kiv, mangled_names, productions,  # noqa: E402
                                   unnamed_class_members_named, unnamed_classes_numbered)
from name_programs import program, spellings as source_spellings  # noqa: E402

SOURCES = pathlib.Path(__file__).resolve().parents[1] / "programs"
RUNTIME = SOURCES / "runtime"
OPERATORS = sorted("->* -> <<= >>= <=> << >> <= >= == != && || ++ -- += -= *= /= %= ^= &= |= () [] + - * / % ^ & | ~ "
                   "! = < > ,".split(), key=len, reverse=True)
ANONYMOUS = "(anonymous namespace)"


def operator_end(text, at):
    """Where the name of an operator that begins at `at` (just after "operator") ends."""
    if text.startswith('""', at):
        return at + 2
    for token in OPERATORS:
        if text.startswith(token, at):
            return at + len(token)
    return at


def listed_name(line):
    """The name of the function in a line of "info functions": its declaration without the return type."""
    text = line.removeprefix("static ").removesuffix(";").replace(ANONYMOUS, "\x01")
    # The parameter list is the first parenthesis at the top level that no operator's name holds.
    depth, at, start = 0, 0, 0
    protected = []   # spans whose blanks belong to the name: conversion types, new and delete
    while at < len(text):
        character = text[at]
        if text.startswith("operator", at) and (at == 0 or not (text[at - 1].isalnum() or text[at - 1] == "_")):
            end = operator_end(text, at + len("operator"))
            if end == at + len("operator") and text.startswith(" ", end):
                # A conversion, or new or delete: the name runs to the parameters.
                scan, inner = end, 0
                while scan < len(text) and not (text[scan] == "(" and inner == 0):
                    inner += {"<": 1, ">": -1}.get(text[scan], 0)
                    scan += 1
                end = scan
            elif text.startswith('""', end - 2):
                # A literal operator: its suffix follows a blank.
                end += 1
                while end < len(text) and (text[end].isalnum() or text[end] == "_"):
                    end += 1
            elif text.startswith(" <", end):
                end += 1   # the blank between an operator such as "<" and its template arguments
            protected.append((at, end))
            at = end
            continue
        if character in "<[{":
            depth += 1
        elif character in ">]}":
            depth -= 1
        elif character == "(":
            if depth == 0 and not re.search(r"\b(decltype|sizeof|noexcept|alignof) ?$", text[:at]):
                break
            depth += 1
        elif character == ")":
            depth -= 1
        at += 1
    parameters = at
    # The name begins after the last blank, pointer or reference at the top level before the parameters.
    depth, start = 0, 0
    for index in range(parameters - 1, -1, -1):
        character = text[index]
        if any(low <= index < high for low, high in protected):
            continue
        if character in ">)]}":
            depth += 1
        elif character in "<([{":
            depth -= 1
        elif depth == 0 and character in " *&":
            start = index + 1
            break
    name = text[start:]
    # A function that returns a pointer to a function, or to a member, is declared inside the declarator of its result,
    # behind what that declarator holds before it: "int (*f(char) const)(long)", "int (Foo::* const &g())(char)".
    if re.match(r"\((?:[*&]|[\w:<>, ]+::\*)", name):
        depth = 0
        for index, character in enumerate(name):
            depth += {"(": 1, ")": -1}.get(character, 0)
            if depth == 0:
                return listed_name(name[1:index])
    return name.replace("\x01", ANONYMOUS)


def listed_functions(output):
    """The names under each file of "info functions", without the non-debugging symbols."""
    names, in_file, pending = [], False, ""
    for line in output.splitlines():
        if pending:
            # A return type that is a class without a name is written whole, over several lines.
            pending += " " + line.strip()
            if pending.count("{") == pending.count("}"):
                names.append(listed_name(pending))
                pending = ""
        elif line.startswith("File "):
            in_file = True
        elif line.startswith("Non-debugging symbols:"):
            in_file = False
        elif in_file and line.count("{") > line.count("}"):
            pending = line
        elif in_file and line:
            names.append(listed_name(line))
    return names


def run_kiv(kiv, path, commands):
    arguments = [str(kiv), "-nx", "-batch", "-iex", "set debug target 0"]
    for command in commands:
        arguments += ["-ex", command]
    result = subprocess.run(arguments + [str(path)], capture_output=True, encoding="latin-1", timeout=600)
    if result.returncode != 0:
        raise AssertionError(f"kiv exited with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout.removeprefix("[New inferior 0]\n") + result.stderr


def build(source, folder, target="powerpc-unknown-eabi"):
    objects = sorted(str(path) for path in RUNTIME_OBJECTS)
    flags = [f"--target={target}", "-ffreestanding", f"-I{RUNTIME}", "-fhosted", "-std=c++20",
             "-fno-exceptions", "-fstandalone-debug", "-gdwarf-4", "-O0", "-w"]
    (folder / "p.cpp").write_text(source)
    compiled = subprocess.run(["clang", *flags, "-c", "p.cpp", "-o", "p.o"], cwd=folder, capture_output=True, text=True)
    if compiled.returncode:
        return None, compiled.stderr
    subprocess.run(["ld.lld", "-static", "-u", "malloc", "p.o", "--start-lib", *objects, "--end-lib", "-o", "p",
                    # The programs are never run, so the long double arithmetic that the run-time lacks is no matter.
                    "--unresolved-symbols=ignore-all"],
                   cwd=folder, check=True)
    return folder / "p", ""


def symbol_table(path):
    """The program's own functions: (address, size, mangled name), from the unit's object file."""
    listing = subprocess.run(["llvm-nm", "-S", "--defined-only", str(path)], capture_output=True, text=True).stdout
    own = set(subprocess.run(["llvm-nm", "--defined-only", "-j", str(path.with_suffix(".o"))], capture_output=True,
                             text=True).stdout.split())
    functions = []
    for line in listing.splitlines():
        fields = line.split()
        if len(fields) == 4 and fields[2] in "TtWw" and fields[3] in own:
            functions.append((int(fields[0], 16), int(fields[1], 16), fields[3]))
    return functions


def reference_names(mangled):
    output = subprocess.run(["llvm-cxxfilt"], input="".join(name + "\n" for name in mangled), capture_output=True,
                            text=True, check=True).stdout
    return dict(zip(mangled, output.splitlines()))


BREAKPOINT = re.compile(r"^Breakpoint \d+ at (0x[0-9a-f]+): file [^,]+, line \d+\.$", re.MULTILINE)
LINE = re.compile(r'^Line \d+ of "[^"]+" starts at address (0x[0-9a-f]+) <(.*)> and ends at (0x[0-9a-f]+)', re.MULTILINE)


def is_structor(name):
    scope, _, last = name.replace(ANONYMOUS, "\x01").partition("(")[0].rpartition("::")
    return last.lstrip("~") == scope.rpartition("::")[2].partition("<")[0]


def reference_spelling(ours, theirs):
    """What the reference spells otherwise than a name from the DIE tree: the tags of the ABI, which the tree has not
    where the demangler did not name the function, and the constructors of tagged classes, which it leaves unnamed;
    and the scope of a default argument, which it leaves out."""
    if "[abi:" not in ours:
        theirs = re.sub(r"\[abi:[^\]]*\]", "", theirs)
    theirs = re.sub(r"(\w+)((?:\[abi:[^\]]*\])*)(<[^()]*>)?::(~?)\((?!anonymous namespace\))",
                    lambda m: f"{m[1]}{m[2]}{m[3] or ''}::{m[4]}{m[1]}(", theirs)
    ours = re.sub(r"\{default arg#\d+\}::", "", ours)
    # A conversion's type from the DIEs is written with a blank before its declarator.
    ours = re.sub(r"(operator [^(]*?) ([*&]+)", r"\1\2", ours)
    if "{lambda(" in ours:   # a lambda's parameters as the type printer writes them
        ours = re.sub(r"(\w) ([*&]+)", r"\1\2", ours)
    return ours, theirs


def check_names(kiv, path, names):
    """Faults of the names as break, info line, info scope and list take them."""
    faults, places = [], {}
    commands = []
    for index, name in enumerate(names):
        for spelling in (name, f"'{name}'"):
            commands += ["file " + str(path), f"echo @@{index} fresh\\n", f"break {spelling}",
                         f"echo @@{index} line\\n", f"info line {spelling}", f"echo @@{index} again\\n", "delete",
                         f"break {spelling}", f"echo @@{index} scope\\n", f"info scope {spelling}",
                         f"echo @@{index} list\\n", f"list {spelling}", f"echo @@{index} end\\n"]
    output = run_kiv(kiv, path, commands)
    pieces = re.split(r"^@@(\d+) (\w+)\n", output, flags=re.MULTILINE)
    sections = {}
    for at in range(1, len(pieces) - 2, 3):
        sections.setdefault((int(pieces[at]), pieces[at + 1]), []).append(pieces[at + 2])
    for index, name in enumerate(names):
        for quoted, spelling in enumerate((name, f"'{name}'")):
            def part(what):
                texts = sections.get((index, what), [])
                return texts[quoted] if quoted < len(texts) else ""
            fresh = BREAKPOINT.findall(part("fresh"))
            again = BREAKPOINT.findall(part("again"))
            line = LINE.search(part("line"))
            several = re.search(r"^Breakpoint \d+ at 0x[0-9a-f]+: .*\. \((\d+) locations\)$", part("fresh"), re.M)
            if several and is_structor(name):
                places.setdefault(name, None)   # the copies of a constructor or destructor that the ABI asks for
                continue
            if len(fresh) != 1:
                faults.append(("break as listed, after file", name, f"break {spelling}: {part('fresh').strip()!r}"))
                continue
            places[name] = int(fresh[0], 16)
            if again != fresh:
                faults.append(("break as listed, after info line", name,
                               f"break {spelling}: {part('again').strip()!r}, first {fresh[0]}"))
            if not line:
                faults.append(("info line as listed", name, f"info line {spelling}: {part('line').strip()!r}"))
            else:
                start, end = int(line[1], 16), int(line[3], 16)
                if not start <= places[name] <= end:
                    faults.append(("info line as listed", name,
                                   f"info line {spelling}: {line[0]!r} does not hold the breakpoint {fresh[0]}"))
                if re.sub(r"\+\d+$", "", line[2]) != name:
                    faults.append(("info line as listed", name, f"info line {spelling} names the function <{line[2]}>"))
            if not part("scope").startswith(("Scope for ", "Symbol ")) or "not defined" in part("scope"):
                faults.append(("info scope as listed", name, f"info scope {spelling}: {part('scope').strip()!r}"))
            if not re.match(r"^\d+\t", part("list")):
                faults.append(("list as listed", name, f"list {spelling}: {part('list').strip()[:300]!r}"))
    return faults, places


def name_parts(text):
    """A function's name without its return type, as (number of components, last component, parameters): the
    parameters are the last parenthesized group at the top level that no "::" follows, and the components are what
    the "::" at the top level before them part."""
    text = listed_name(text).replace(ANONYMOUS, "\x01")
    text = re.sub(r"\{default arg#\d+\}::", "", text)
    depth, at, opened, groups, separators = 0, 0, None, [], []
    while at < len(text):
        if text.startswith("operator", at) and (at == 0 or not (text[at - 1].isalnum() or text[at - 1] in "_~")):
            end = operator_end(text, at + len("operator"))
            if end == at + len("operator") and text.startswith(" ", end):
                inner = 0
                while end < len(text) and not (text[end] == "(" and inner == 0):
                    inner += {"<": 1, ">": -1}.get(text[end], 0)
                    end += 1
            at = end
            continue
        character = text[at]
        if character in "<[{":
            depth += 1
        elif character in ">]}":
            depth -= 1
        elif character == "(":
            if depth == 0:
                opened = at
            depth += 1
        elif character == ")":
            depth -= 1
            if depth == 0 and opened is not None:
                groups.append((opened, at + 1))
                opened = None
        elif text.startswith("::", at) and depth == 0:
            separators.append(at)
            at += 2
            continue
        at += 1
    parameters = [group for group in groups if not any(separator > group[1] for separator in separators)]
    if not parameters:
        return None
    low, high = parameters[-1]
    before = [separator for separator in separators if separator < low]
    last = text[before[-1] + 2 if before else 0:low]
    inside, pieces, depth = text[low + 1:high - 1], [""], 0
    for character in inside:
        if character == "," and depth == 0:
            pieces.append("")
            continue
        depth += {"(": 1, "<": 1, "[": 1, "{": 1, ")": -1, ">": -1, "]": -1, "}": -1}.get(character, 0)
        pieces[-1] += character
    count = 0 if inside.strip() in ("", "void") else len(pieces)
    if any(piece.strip().endswith("...") and piece.strip() != "..." for piece in pieces):
        count = None   # a pack's expansion, which one spelling may write as its pattern, another as its elements
    return len(before) + 1, last_component(last), count


def same_shape(one, other):
    """Whether two texts name one function but for spelling, a pack's expansion matching any number of parameters."""
    one, other = shape(one), shape(other)
    if one is None or other is None:
        return one == other
    return one[:2] == other[:2] and (None in (one[2], other[2]) or one[2] == other[2])


def last_component(last):
    """The last component of a name, with the spellings of its template arguments, its tags and a conversion's
    scopes and arguments taken out: what two spellings of one function must agree on."""
    last = re.sub(r"\[abi:[^\]]*\]", "", last).strip()
    if last.startswith("operator"):
        end = operator_end(last, len("operator"))
        if end == len("operator") and last.startswith(" ", end):
            target = re.sub(r"\b(const|volatile)\b", "", last[end:])
            target = re.sub(r"(\w+::)+", "", target).strip()
            word = re.match(r"[\w\x01]+", target)
            return "operator " + (word[0] if word else target.split("<")[0])
        return last[:end]
    if last.startswith("{lambda("):
        return "{lambda}"
    return last.split("<")[0]


def shape(text):
    """What two spellings of one function's name agree on, in either's spelling: the reference's forms for lambdas,
    unnamed classes, their and tagged classes' constructors, long double and an operator< or operator<< that has
    template arguments are read as ours."""
    text = re.sub(r"\[abi:[^\]]*\]", "", unnamed_class_members_named(unnamed_classes_numbered(text)))
    return name_parts(reference_as_ours(text))


def reference_as_ours(text):
    """The reference's text of a name with what it spells otherwise than any source would written as ours: long
    double, the unnamed constructors and destructors of tagged classes, and the operators "<" and "<<" before
    template arguments."""
    text = text.replace("__float128", "long double")
    text = re.sub(r"(\w+)(\[abi:[^\]]*\])?(<[^()]*>)?::(~?)\((?!anonymous namespace\))",
                  lambda m: f"{m[1]}{m[2] or ''}{m[3] or ''}::{m[4]}{m[1]}(", text)
    return re.sub(r"operator<<(?=[^(<= ])", "operator< <", text).replace("operator<<<", "operator<< <")


def alike(one, other):
    """Whether two of the debugger's names of a function name it alike, spelling aside."""
    if shape(one) is None or shape(other) is None:
        return one.removesuffix("()") == other.removesuffix("()")
    return same_shape(one, other)


def kind_of(subject, reference):
    """What a fault's function is: the productions of its mangled name, or for a name alone, what it holds."""
    if subject and subject.startswith("_Z"):
        return ", ".join(productions(subject))
    text = reference.get(subject, subject or "")
    kinds = [kind for kind, pattern in (("lambda", r"lambda"), ("ABI tag", r"\[abi:"), ("noexcept", r"noexcept"),
                                         ("operator<=>", r"operator<=>"), ("conversion", r"operator [\w:]"),
                                         ("union", r"\bunion\b"), ("destructor", r"::~"))
             if re.search(pattern, text)]
    return ", ".join(kinds) or "other"


def resolved(subject, known):
    """The mangled name of a fault's function where the debugger's name of it is known."""
    return known.get(subject, subject) if subject else subject


ADDRESSES = re.compile(r"\s(0x[0-9a-f]+) in ")


def breakpoint_addresses(output):
    """The addresses of the locations that "info breakpoints" shows."""
    return {int(address, 16) for address in ADDRESSES.findall(output)}


def quoted(name):
    return name if "'" in name else f"'{name}'"


def check_spellings(kiv, path, spellings, functions, seed):
    """Faults of `break` on each spelling, with the functions that it must find: alone in a new session, and among
    the others in one session, in an order that `seed` shuffles."""
    faults = []

    def verdict(spelling, expected, found):
        inside = [any(address <= place < address + max(size, 1) and mangled in expected
                      for address, size, mangled in functions) for place in found]
        return bool(found) and all(inside)

    def where(found):
        return ", ".join(f"{place:#x}" for place in sorted(found)) or "nothing"

    fresh = {}
    for spelling, (origin, subject, expected) in spellings.items():
        output = run_kiv(kiv, path, [f"break {quoted(spelling)}", "info breakpoints"])
        fresh[spelling] = breakpoint_addresses(output)
        if not verdict(spelling, expected, fresh[spelling]):
            faults.append((f"break {origin}, in a new session", subject,
                           f"break {quoted(spelling)}: {output.strip()[:400]!r}\n    at {where(fresh[spelling])}"
                           f" for {sorted(expected)}"))
    order = list(spellings)
    random.Random(seed).shuffle(order)
    commands = []
    for index, spelling in enumerate(order):
        other = order[(index + 1) % len(order)]
        commands += [f"echo @@{index}\\n", f"break {quoted(spelling)}", "info breakpoints", "delete",
                     f"info scope {quoted(other)}", f"info line {quoted(other)}"]
    pieces = re.split(r"^@@(\d+)\n", run_kiv(kiv, path, commands), flags=re.MULTILINE)
    for at in range(1, len(pieces) - 1, 2):
        spelling = order[int(pieces[at])]
        origin, subject, expected = spellings[spelling]
        text = pieces[at + 1].split("No breakpoints or watchpoints.")[0]
        found = breakpoint_addresses(text)
        if verdict(spelling, expected, fresh[spelling]) and found != fresh[spelling]:
            faults.append((f"break {origin}, after other lookups", subject,
                           f"break {quoted(spelling)} after {order[int(pieces[at]) - 1] if at > 1 else 'nothing'!r}:"
                           f" {text.strip()[:300]!r}\n    at {where(found)}, in a new session at {where(fresh[spelling])}"))
    return faults


def check_addresses(kiv, path, functions, reference):
    """Faults of "info symbol" and "x/i" at the start of each function: they name it alike, unmangled where the
    reference demangles it, and as the reference does but for spelling."""
    faults, commands, known = [], [], {}
    for index, (address, _, _) in enumerate(functions):
        commands += [f"echo @@{index} symbol\\n", f"info symbol {address:#x}", f"echo @@{index} x\\n",
                     f"x/i {address:#x}"]
    pieces = re.split(r"^@@(\d+) (\w+)\n", run_kiv(kiv, path, commands), flags=re.MULTILINE)
    sections = {(int(pieces[at]), pieces[at + 1]): pieces[at + 2] for at in range(1, len(pieces) - 2, 3)}
    for index, (address, _, mangled) in enumerate(functions):
        symbol = re.match(r"^(.*) in section \S+$", sections.get((index, "symbol"), ""), re.M)
        shown = re.match(rf"^(?:=> )?\s*{address:#x} <(.*)>:\t", sections.get((index, "x"), ""), re.M)
        if not symbol or not shown:
            faults.append(("info symbol, x/i", mangled, f"{address:#x}: info symbol "
                           f"{sections.get((index, 'symbol'), '')!r}, x/i {sections.get((index, 'x'), '')!r}"))
            continue
        known.setdefault(shown[1], mangled)
        known.setdefault(listed_name(symbol[1]), mangled)
        if mangled not in (symbol[1], shown[1]) and not alike(symbol[1], shown[1]):
            faults.append(("info symbol and x/i differ", mangled, f"{address:#x}: info symbol {symbol[1]!r},"
                           f" x/i <{shown[1]}>\n    llvm-cxxfilt: {reference[mangled]}"))
        theirs = reference[mangled]
        if theirs == mangled:
            continue
        for what, text in (("info symbol", symbol[1]), ("x/i", shown[1])):
            if text == mangled:
                faults.append((f"{what} shows mangled", mangled, f"{address:#x}: {what} {text}\n"
                               f"    llvm-cxxfilt: {theirs}"))
            elif not same_shape(text, theirs):
                faults.append((f"{what} names otherwise", mangled, f"{address:#x}: {what} {text}\n"
                               f"    llvm-cxxfilt: {theirs}"))
    return faults, known


CHECKS = ("names", "spellings", "addresses")


def check_program(kiv, path, tree_names=True, extra_spellings=(), seed=0, strict=True, checks=CHECKS):
    """The faults of a program, each as (check, function, text). Without `tree_names`, the names of functions whose
    linkage names the debugger does not demangle, which it takes from the DIEs, are not compared with the
    reference's; without `strict`, names are compared with the reference's by their shapes alone (components, last
    component, number of parameters), as they are always. `extra_spellings` are pairs of other spellings of a function
    and the reference's name of it. `checks` picks among the names that "info functions" lists, the spellings that
    break takes and the names that "info symbol" and "x/i" give."""
    faults = []
    checked = run_kiv(kiv, path, ["maintenance check-symtabs"])
    if checked:
        faults.append(("maintenance check-symtabs", None, checked[:2000]))
    names = listed_functions(run_kiv(kiv, path, ["info functions ."]))
    name_faults, places = check_names(kiv, path, names)
    faults += name_faults
    functions = symbol_table(path)
    reference = reference_names([mangled for _, _, mangled in functions])
    undemangled = set()
    if not tree_names:
        mangled = [name for _, _, name in functions if name.startswith("_Z")]
        undemangled = {name for name, ours in zip(mangled, demangled_by_kiv(str(kiv), mangled)) if ours is None}
    found = set()
    spellings = {}   # spelling: (where it comes from, function, the functions that it must find)
    by_reference = {}
    for _, _, mangled in functions:
        by_reference.setdefault(listed_name(reference_as_ours(reference[mangled])), set()).add(mangled)
    for name in names:
        if name.startswith("_Z"):
            faults.append(("info functions shows mangled", name, f"{name} is listed"))
    for name, place in places.items():
        if place is None:
            holders = [mangled for _, _, mangled in functions
                       if common_spelling(*reference_spelling(name, reference[mangled]))[1] == name
                       or same_shape(reference[mangled], name)]
            found.update(holders)
            continue
        holders = [mangled for address, size, mangled in functions if address <= place < address + max(size, 1)]
        if len(holders) != 1:
            if name != "main":
                faults.append(("break as listed finds no function", name,
                               f"break {name} is at {place:#x}, in {holders or 'no function of the program'}"))
            continue
        found.add(holders[0])
        spellings.setdefault(name, ("as listed", holders[0], {holders[0]}))
        theirs = reference[holders[0]]
        if theirs == holders[0]:
            continue
        if not same_shape(name, theirs):
            faults.append(("info functions names otherwise", holders[0],
                           f"{holders[0]} is listed as {name}\n    llvm-cxxfilt: {theirs}"))
            continue
        if not strict or holders[0] in undemangled:
            continue
        ours, theirs = common_spelling(*reference_spelling(name, theirs))
        if ours != theirs and ours != listed_name(theirs):
            faults.append(("info functions spells otherwise", holders[0],
                           f"{holders[0]} is listed as {name}\n    llvm-cxxfilt: {reference[holders[0]]}"))
    for _, _, mangled in functions:
        if mangled not in found and mangled != "main":
            faults.append(("not listed, or break does not find it", mangled,
                           f"{mangled} ({reference[mangled]}) is not listed, or break does not find it"))
    for address, size, mangled in functions:
        if reference[mangled] != mangled:
            theirs = listed_name(reference_as_ours(reference[mangled]))
            origin = "as llvm-cxxfilt spells a lambda" if re.search(r"'(lambda|unnamed)", theirs) else \
                "as llvm-cxxfilt spells it"
            spellings.setdefault(theirs, (origin, mangled, by_reference[theirs]))
    for mine, theirs in extra_spellings:
        if theirs not in by_reference:
            faults.append(("a spelling of the program names no function", None, f"{mine} for {theirs}"))
        else:
            spellings.setdefault(mine, ("as the source spells it", min(by_reference[theirs]), by_reference[theirs]))
    if "spellings" in checks:
        faults += check_spellings(kiv, path, spellings, functions, seed)
    address_faults, known = check_addresses(kiv, path, functions, reference)
    if "addresses" in checks:
        faults += address_faults
    differences, _ = compare(str(kiv), mangled_names([path]))
    faults += [("demangled otherwise", mangled, f"{mangled} demangles to {ours}\n    llvm-cxxfilt: {theirs}")
               for mangled, ours, theirs in differences
               if (operator.ne(*common_spelling(*reference_spelling(ours, theirs))) if strict
                   else not same_shape(ours, theirs))]
    return [(check, kind_of(resolved(subject, known), reference), text) for check, subject, text in faults], len(names)


def one_seed(arguments):
    kiv, seed, keep, size, target, strict, features = arguments
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        source = program(seed, size, features)
        path, errors = build(source, folder, target)
        if path is None:
            return seed, [("does not compile", "other", errors[:1500])], 0
        try:
            faults, count = check_program(kiv, path, extra_spellings=source_spellings(seed, size, features),
                                          seed=seed, strict=strict)
        except (AssertionError, subprocess.TimeoutExpired) as error:
            faults, count = [("kiv fails", "other", str(error)[:3000])], 0
        if faults and keep:
            keep.mkdir(parents=True, exist_ok=True)
            shutil.copy(folder / "p.cpp", keep / f"seed{seed}.cpp")
            shutil.copy(path, keep / f"seed{seed}")
        return seed, faults, count


RUNTIME_OBJECTS = []


def main():
    arguments = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
    keep = None
    options = {}
    for option in ("--keep", "--size", "--target", "--kiv", "--features"):
        if option in sys.argv:
            options[option] = sys.argv[sys.argv.index(option) + 1]
            arguments.remove(options[option])
    keep = pathlib.Path(options["--keep"]) if "--keep" in options else None
    size, target = int(options.get("--size", 4)), options.get("--target", "powerpc-unknown-eabi")
    if len(arguments) < 3:
        sys.exit(__doc__)
    build_folder, first, count = pathlib.Path(arguments[0]).resolve(), int(arguments[1]), int(arguments[2])
    jobs = int(arguments[3]) if len(arguments) > 3 else 1
    RUNTIME_OBJECTS.extend((build_folder / "tests" / "programs" / "objects" / "runtime").glob("*.o"))
    kiv = pathlib.Path(options.get("--kiv", build_folder / "kiv")).resolve()
    failing, names, groups = 0, 0, {}
    features = ["feature_" + name for name in options["--features"].split(",")] if "--features" in options else None
    work = [(kiv, seed, keep, size, target, "--shapes" not in sys.argv, features)
            for seed in range(first, first + count)]
    with multiprocessing.Pool(jobs) as pool:
        for seed, faults, listed in pool.imap(one_seed, work):
            names += listed
            if faults:
                failing += 1
                print(f"seed {seed}: {len(faults)} faults")
                for check, kind, text in faults:
                    print(f"  {check} [{kind}]: " + text.replace("\n", "\n  "))
                    groups.setdefault((check, kind), []).append((len(text), seed, text))
                sys.stdout.flush()
    print(f"{count} programs, {names} listed names; {failing} programs with faults")
    for (check, kind), found in sorted(groups.items(), key=lambda entry: (entry[0][0], -len(entry[1]))):
        _, seed, text = min(found)
        print(f"{len(found):6} {check} [{kind}], as in seed {seed}:\n         " + text.replace("\n", "\n         "))
    sys.exit(1 if failing else 0)


if __name__ == "__main__":
    main()
