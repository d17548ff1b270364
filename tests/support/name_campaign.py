#!/usr/bin/env python3
"""Random C++ programs (name_programs.py) against the debugger's naming of functions, with independent answers.

usage: name_campaign.py BUILD FIRST_SEED COUNT [JOBS] [--keep FOLDER] [--size PIECES] [--target TRIPLE]

For each program, compiled and linked as the test programs are:
- "maintenance check-symtabs" in a new session prints nothing;
- every name that "info functions ." lists, given to break as listed, plain and quoted, in a session that has read
  nothing, sets one breakpoint; after that "info line NAME" gives a line that starts at the function's address in
  the symbol table and holds the breakpoint's address, and names the function as listed; "info scope NAME" and
  "list NAME" find it;
- the function that holds each breakpoint is named by llvm-cxxfilt as the listing names it (through the comparison
  script's common spelling), and every function of the program's own code in the symbol table is listed;
- every mangled name that the debugger demangles reads as llvm-cxxfilt reads it.
Prints each fault with its seed; the programs of failing seeds are kept in FOLDER."""
import multiprocessing
import operator
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from demangling_comparison import common_spelling, compare, demangled_by_kiv, mangled_names  # noqa: E402
from name_programs import program  # noqa: E402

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
    # A function that returns a pointer to a function is declared inside the declarator of its result:
    # "int (*f(char) const)(long)".
    if name.startswith(("(*", "(&")):
        depth = 0
        for index, character in enumerate(name):
            depth += {"(": 1, ")": -1}.get(character, 0)
            if depth == 0:
                name = name[2:index]
                break
    return name.replace("\x01", ANONYMOUS)


def listed_functions(output):
    """The names under each file of "info functions", without the non-debugging symbols."""
    names, in_file = [], False
    for line in output.splitlines():
        if line.startswith("File "):
            in_file = True
        elif line.startswith("Non-debugging symbols:"):
            in_file = False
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
    flags = [f"--target={target}", "-ffreestanding", f"-I{RUNTIME}", "-fhosted", "-std=c++17",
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
    """What the reference spells otherwise than a name from the DIE tree: the tags of the ABI, which the tree has not,
    and the constructors of tagged classes, which it leaves unnamed; and the scope of a default argument, which it
    leaves out."""
    theirs = re.sub(r"\[abi:[^\]]*\]", "", theirs)
    theirs = re.sub(r"(\w+)(<[^()]*>)?::(~?)\((?!anonymous namespace\))", lambda m: f"{m[1]}{m[2] or ''}::{m[3]}{m[1]}(", theirs)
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
                faults.append(f"break {spelling} in a new session: {part('fresh').strip()!r}")
                continue
            places[name] = int(fresh[0], 16)
            if again != fresh:
                faults.append(f"break {spelling} after info line: {part('again').strip()!r}, first {fresh[0]}")
            if not line:
                faults.append(f"info line {spelling}: {part('line').strip()!r}")
            else:
                start, end = int(line[1], 16), int(line[3], 16)
                if not start <= places[name] <= end:
                    faults.append(f"info line {spelling}: {line[0]!r} does not hold the breakpoint {fresh[0]}")
                if re.sub(r"\+\d+$", "", line[2]) != name:
                    faults.append(f"info line {spelling} names the function <{line[2]}>")
            if not part("scope").startswith(("Scope for ", "Symbol ")) or "not defined" in part("scope"):
                faults.append(f"info scope {spelling}: {part('scope').strip()!r}")
            if not re.match(r"^\d+\t", part("list")):
                faults.append(f"list {spelling}: {part('list').strip()[:300]!r}")
    return faults, places


def check_program(kiv, path, tree_names=True):
    """The faults of a program. Without `tree_names`, the names of functions whose linkage names the debugger does not
    demangle, which it takes from the DIEs, are not compared with the reference's."""
    faults = []
    checked = run_kiv(kiv, path, ["maintenance check-symtabs"])
    if checked:
        faults.append("maintenance check-symtabs: " + checked[:2000])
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
    for name, place in places.items():
        if place is None:
            found.update(mangled for _, _, mangled in functions
                         if common_spelling(*reference_spelling(name, reference[mangled]))[1] == name)
            continue
        holders = [mangled for address, size, mangled in functions if address <= place < address + max(size, 1)]
        if len(holders) != 1:
            if name != "main":
                faults.append(f"break {name} is at {place:#x}, in {holders or 'no function of the program'}")
            continue
        found.add(holders[0])
        theirs = reference[holders[0]]
        if theirs == holders[0] or holders[0] in undemangled:
            continue
        ours, theirs = common_spelling(*reference_spelling(name, theirs))
        if ours != theirs and ours != listed_name(theirs):
            faults.append(f"{holders[0]} is listed as {name}\n    llvm-cxxfilt: {reference[holders[0]]}")
    for _, _, mangled in functions:
        if mangled not in found and mangled != "main":
            faults.append(f"{mangled} ({reference[mangled]}) is not listed, or break does not find it")
    differences, _ = compare(str(kiv), mangled_names([path]))
    faults += [f"{mangled} demangles to {ours}\n    llvm-cxxfilt: {theirs}" for mangled, ours, theirs in differences
               if operator.ne(*common_spelling(*reference_spelling(ours, theirs)))]
    return faults, len(names)


def one_seed(arguments):
    kiv, seed, keep, size, target = arguments
    with tempfile.TemporaryDirectory() as folder:
        folder = pathlib.Path(folder)
        source = program(seed, size)
        path, errors = build(source, folder, target)
        if path is None:
            return seed, ["does not compile:\n" + errors[:1500]], 0
        try:
            faults, count = check_program(kiv, path)
        except (AssertionError, subprocess.TimeoutExpired) as error:
            faults, count = [str(error)[:3000]], 0
        if faults and keep:
            keep.mkdir(parents=True, exist_ok=True)
            shutil.copy(folder / "p.cpp", keep / f"seed{seed}.cpp")
            shutil.copy(path, keep / f"seed{seed}")
        return seed, faults, count


RUNTIME_OBJECTS = []


def main():
    arguments = [argument for argument in sys.argv[1:] if not argument.startswith("--")]
    keep = None
    if "--keep" in sys.argv:
        keep = pathlib.Path(sys.argv[sys.argv.index("--keep") + 1])
        arguments.remove(str(keep))
    options = {}
    for option in ("--size", "--target"):
        if option in sys.argv:
            options[option] = sys.argv[sys.argv.index(option) + 1]
            arguments.remove(options[option])
    size, target = int(options.get("--size", 4)), options.get("--target", "powerpc-unknown-eabi")
    if len(arguments) < 3:
        sys.exit(__doc__)
    build_folder, first, count = pathlib.Path(arguments[0]).resolve(), int(arguments[1]), int(arguments[2])
    jobs = int(arguments[3]) if len(arguments) > 3 else 1
    RUNTIME_OBJECTS.extend((build_folder / "tests" / "programs" / "objects" / "runtime").glob("*.o"))
    kiv = build_folder / "kiv"
    failing, names = 0, 0
    work = [(kiv, seed, keep, size, target) for seed in range(first, first + count)]
    with multiprocessing.Pool(jobs) as pool:
        for seed, faults, listed in pool.imap(one_seed, work):
            names += listed
            if faults:
                failing += 1
                print(f"seed {seed}: {len(faults)} faults")
                for fault in faults:
                    print("  " + fault.replace("\n", "\n  "))
                sys.stdout.flush()
    print(f"{count} programs, {names} listed names; {failing} programs with faults")
    sys.exit(1 if failing else 0)


if __name__ == "__main__":
    main()
