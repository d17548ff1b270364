#!/usr/bin/env python3
"""The debugger's demangler against llvm-cxxfilt, on every mangled name of some programs: those of their symbol tables
and the linkage names of their debug information.

usage: demangling_comparison.py KIV PROGRAM...

Prints each name that the two read differently, and a count of those that they read alike. The two spell some things
in their own ways, which `common_spelling` writes alike; a name that only one of them reads is counted apart."""
import operator
import re
import subprocess
import sys
import tempfile

LINKAGE_NAME = re.compile(r'DW_AT_(?:MIPS_)?linkage_name\s*\("([^"]*)"\)')


def mangled_names(programs):
    names = set()
    for program in programs:
        listing = subprocess.run(["llvm-nm", "--no-sort", program], capture_output=True, encoding="latin-1").stdout
        names.update(line.split()[-1] for line in listing.splitlines() if line.split())
        entries = subprocess.run(["llvm-dwarfdump", "--debug-info", program], capture_output=True,
                                 encoding="latin-1").stdout
        names.update(LINKAGE_NAME.findall(entries))
    return sorted(name for name in names if name.startswith("_Z"))


def demangled_by_kiv(kiv, names):
    """Each name's text, or None where the debugger cannot demangle it."""
    with tempfile.NamedTemporaryFile("w", suffix=".kiv", encoding="latin-1") as commands:
        commands.write("set language c++\n" + "".join(f"maintenance demangle {name}\n" for name in names))
        commands.flush()
        output = subprocess.run([kiv, "-nx", "-batch", "-iex", "set debug target 0", "-x", commands.name],
                                capture_output=True, encoding="latin-1", check=True).stdout
    lines = output.removeprefix("[New inferior 0]\n").splitlines()
    if len(lines) != len(names):
        raise AssertionError(f"{len(names)} names gave {len(lines)} lines:\n{output}")
    return [None if line == f'Can\'t demangle "{name}"' else line for name, line in zip(names, lines)]


def demangled_by_reference(names):
    """Each name's text, or None where llvm-cxxfilt gives it back as it was."""
    output = subprocess.run(["llvm-cxxfilt"], input="".join(name + "\n" for name in names), capture_output=True,
                            encoding="latin-1", check=True).stdout
    return [None if text == name else text for name, text in zip(names, output.splitlines())]


def numbered(number):
    """llvm-cxxfilt's 'lambda'() is the first lambda, 'lambda0'() the second."""
    return 1 if number == "" else int(number) + 2


def unnamed_classes_numbered(text):
    """Writes the reference's 'lambdaN'(parameters) and 'unnamedN' as {lambda(parameters)#M} and {unnamed type#M}."""
    text = re.sub(r"'unnamed(\d*)'", lambda match: f"{{unnamed type#{numbered(match[1])}}}", text)
    result, at = "", 0
    for match in re.finditer(r"'lambda(\d*)'\(", text):
        if match.start() < at:
            continue
        depth, end = 1, match.end()
        while end < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        result += text[at:match.start()] + f"{{lambda({text[match.end():end - 1]})#{numbered(match[1])}}}"
        at = end
    return result + text[at:]


def unnamed_class_members_named(text):
    """The reference gives the constructors and destructor of a lambda's class, or an unnamed type's, no name:
    "{lambda()#1}::({lambda()#1}&&)" and "{lambda()#1}::~()" are written with the class's name, as ours are."""
    for match in reversed(list(re.finditer(r"\}::(~?)\(", text))):
        depth, start = 0, match.start()
        while start >= 0:
            depth += {"}": 1, "{": -1}.get(text[start], 0)
            if depth == 0:
                break
            start -= 1
        if start >= 0:
            text = text[:match.end() - 1] + text[start:match.start() + 1] + text[match.end() - 1:]
    return text


def common_spelling(ours, reference):
    """The two texts, with what each spells in its own way written alike."""
    reference = unnamed_classes_numbered(reference).replace("std::nullptr_t", "decltype(nullptr)")
    reference = unnamed_class_members_named(reference)
    reference = reference.replace(" const const", " const")
    # "g" is the long double of these programs, a pair of doubles, which the reference reads as __float128.
    reference = reference.replace("__float128", "long double")
    # An operator whose name ends in "<" is kept apart from its template arguments.
    reference = re.sub(r"(operator\S*<)<", r"\1 <", reference)
    # The address of an entity among template arguments is parenthesized, and a function's has its empty parameter
    # list: "&(global)", "&(Plain::make())".
    reference = re.sub(r"&\(([\w:<>, ]+?)(?:\(\))?\)", r"&\1", reference)
    # No blank between the declarators of a function that returns a pointer to a function.
    reference = reference.replace("(* (", "(*(")
    # A reference to a function type that has qualifiers, which are nothing in C++, has them in other places.
    ours, reference = ours.replace("( const&)", "(&)"), reference.replace("  const(&)", " (&)")
    # Of a const method that returns a pointer to a function, the reference puts the const after the pointer's
    # parameters.
    if re.search(r"\(\*|\(&", ours):
        ours, reference = (re.sub(r"\) const(?=\)|$)", ")", text) for text in (ours, reference))
    # Expressions are spelt with other blanks and parentheses, and parameters by other names.
    if "{parm#" in ours or "decltype (" in ours or "sizeof (" in ours or re.search(r"\)[^\w\s(),:<>]{1,3}\(", ours):
        ours = re.sub(r"\{parm#(\d+)\}", lambda match: "fp" + ("" if match[1] == "1" else str(int(match[1]) - 2)),
                      ours)
        ours, reference = (re.sub(r"[ ()]", "", text) for text in (ours, reference))
    return ours, reference


def compare(kiv, names):
    """The names that the two read differently, with both texts; and the counts of each outcome."""
    differences, counts = [], {"alike": 0, "only ours": 0, "only the reference": 0, "neither": 0}
    for name, ours, reference in zip(names, demangled_by_kiv(kiv, names), demangled_by_reference(names)):
        if ours is None or reference is None:
            counts["neither" if ours is reference else "only ours" if reference is None else "only the reference"] += 1
        elif ours == reference or operator.eq(*common_spelling(ours, reference)):
            counts["alike"] += 1
        else:
            differences.append((name, ours, reference))
    return differences, counts


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    found, outcome = compare(sys.argv[1], mangled_names(sys.argv[2:]))
    for name, ours, reference in found:
        print(f"{name}\n  kiv:         {ours}\n  llvm-cxxfilt: {reference}")
    print(f"{len(found)} read differently; " + ", ".join(f"{count} {what}" for what, count in outcome.items()))
    sys.exit(1 if found else 0)
