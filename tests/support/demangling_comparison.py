#!/usr/bin/env python3
"""The debugger's demangler against llvm-cxxfilt, on every mangled name of some programs: those of their symbol tables
and the linkage names of their debug information.

usage: demangling_comparison.py KIV PROGRAM...
       demangling_comparison.py --before OLD_KIV KIV PROGRAM...

Prints each name that the two read differently, and a count of those that they read alike. The two spell some things
in their own ways, which `common_spelling` writes alike; a name that only one of them reads is counted apart.

With --before, two builds of the debugger are compared over the same names: each name that the older one read as
llvm-cxxfilt does and the newer one no longer does is printed, and the names that the newer one reads and the older
one did not are counted, grouped by the productions of the grammar that they hold. A PROGRAM that is a text file, not
an ELF file, is taken for a list of mangled names, one a line."""
import concurrent.futures
import functools
import operator
import os
import re
import struct
import subprocess
import sys
import tempfile
from typing import Callable, NamedTuple

LINKAGE_NAME = re.compile(r'DW_AT_(?:MIPS_)?linkage_name\s*\("([^"]*)"\)')


def names_of(program):
    """The mangled names of one file: its symbols and its linkage names, or its lines when it is no ELF file."""
    with open(program, "rb") as file:
        if file.read(4) != b"\x7fELF":
            file.seek(0)
            return set(file.read().decode("latin-1").split())
    listing = subprocess.run(["llvm-nm", "--no-sort", program], capture_output=True, encoding="latin-1").stdout
    names = {line.split()[-1] for line in listing.splitlines() if line.split()}
    return names | set(LINKAGE_NAME.findall(debug_listing(program)))


@functools.cache
def debug_listing(program):
    """llvm-dwarfdump's listing of a file's DIEs, which a test may read more than once."""
    return subprocess.run(["llvm-dwarfdump", "--debug-info", str(program)], capture_output=True,
                          encoding="latin-1").stdout


def mangled_names(programs):
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        names = set().union(*pool.map(names_of, programs))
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
    """Writes the reference's 'lambdaN'(parameters) and 'unnamedN' as {lambda(parameters)#M} and {unnamed type#M}, and
    'lambdaN'<head>(parameters), of a lambda that declares template parameters, as {lambda<head>(parameters)#M}."""
    text = re.sub(r"'unnamed(\d*)'", lambda match: f"{{unnamed type#{numbered(match[1])}}}", text)
    result, at = "", 0
    for match in re.finditer(r"'lambda(\d*)'(<[^()]*>)?\(", text):
        if match.start() < at:
            continue
        depth, end = 1, match.end()
        while end < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[end], 0)
            end += 1
        result += (text[at:match.start()] +
                   f"{{lambda{match[2] or ''}({text[match.end():end - 1]})#{numbered(match[1])}}}")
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


def call_parameters_dropped(text):
    """The text with the parameter list of the last call operator template that it names left empty."""
    at = text.rfind("::operator()<")
    if at < 0:
        return text
    depth, end = 0, at + len("::operator()")
    while end < len(text):
        depth += {"<": 1, ">": -1}.get(text[end], 0)
        end += 1
        if depth == 0:
            break
    if not text.startswith("(", end):
        return text
    depth, close = 0, end
    while close < len(text):
        depth += {"(": 1, ")": -1}.get(text[close], 0)
        close += 1
        if depth == 0:
            break
    return text[:end] + "()" + text[close:]


GENERIC_LAMBDA = re.compile(r"\{lambda(<[^{}()]*>)?\([^{}]*(auto:\d|\$[TN])")


def generic_lambda_parameters(ours, reference):
    """The parameters of a generic lambda are numbered; the reference writes them auto."""
    if GENERIC_LAMBDA.search(ours):
        ours = re.sub(r"auto:\d+", "auto", ours)
        ours = re.sub(r"\(([^()]*auto[^()]*)\)\.\.\.", r"\1...", ours)
    return ours, reference


def function_pointer_declarators(ours, reference):
    """No blank between the declarators of a function that returns a pointer to a function; and of a const method
    that returns one, the reference puts the const after the pointer's parameters."""
    reference = reference.replace("(* (", "(*(")
    if re.search(r"\(\*|\(&", ours):
        ours, reference = (re.sub(r"\) const(?=\)|$)", ")", text) for text in (ours, reference))
    return ours, reference


def in_expressions(ours, reference):
    """Expressions are spelt with other blanks and parentheses, and parameters by other names."""
    if ("{parm#" in ours or "decltype (" in ours or "sizeof (" in ours or "!(" in reference
            or re.search(r"\)[^\w\s(),:<>]{1,3}\(", ours) or re.search(r"\(\d+[a-z]*\)[<>=!]", ours)):
        ours = re.sub(r"\{parm#(\d+)\}", lambda match: "fp" + ("" if match[1] == "1" else str(int(match[1]) - 2)),
                      ours)
        ours, reference = (re.sub(r"[ ()]", "", text) for text in (ours, reference))
    return ours, reference


def fold_packs(ours, reference):
    """The pack of a fold is written without its "...": "({parm#1} + ...)" for "((fp...) + ...)"."""
    if re.search(r" \.\.\.[ )]|\(\.\.\. ", reference):
        reference = re.sub(r"\((fp\d*)\.\.\.\)", r"\1", reference)
    return ours, reference


def calls_by_mangled_name(ours, reference):
    """A function that an expression calls by its mangled name is named without its parameters' types."""
    if ")(" not in ours:
        reference = re.sub(r"(\w)\([^()]*\)(?=\()", r"\1", reference)
    return ours, reference


HEX_FLOAT = re.compile(r"(?:(?<=<)-|(?<=, )-)?(?<![\w.])0x[0-9a-f]+(?:\.[0-9a-f]*)?p[+-]\d+f?(?![\w.])")


def floating_bits(match):
    """A float or double that the reference writes by its value, as the debugger writes it: by its bits, in brackets
    after its type. A sign belongs to the value only where it opens a template argument."""
    text = match[0]
    single = text.endswith("f")
    packed = struct.pack(">f" if single else ">d", float.fromhex(text.removesuffix("f")))
    return f"({'float' if single else 'double'})[{packed.hex()}]"


def clones_apart(suffix):
    """Each of the compiler's suffixes of a clone, such as ".isra.0", as a clone of its own."""
    return "".join(f" [clone {piece}]" for piece in re.findall(r"\.[A-Za-z_]\w*(?:\.\d+)*", suffix[1]))


def operators_before_arguments(ours, reference):
    """An operator whose name ends in "<" is kept apart from its template arguments."""
    for name in ("operator<<", "operator<"):
        if name + " <" in ours:
            return reference.replace(name + "<", name + " <")
    return reference


class Spelling(NamedTuple):
    """One way in which the debugger spells names otherwise than the reference, as README.md lists it: the words
    there, and how the texts are written alike."""
    readme: str
    rewrite: Callable[[str, str], tuple[str, str]]


SPELLINGS = [
    Spelling("`{lambda(int)#1}` and `{unnamed type#1}` for `'lambda'(int)` and `'unnamed'`",
             lambda ours, reference: (ours, unnamed_classes_numbered(reference))),
    Spelling("the constructors and destructor of a lambda's class, or of an unnamed type, named "
             "(`{lambda()#1}::~{lambda()#1}()` for `'lambda'()::~()`)",
             lambda ours, reference: (ours, unnamed_class_members_named(reference))),
    Spelling("a tagged class's constructors named (`A[abi:t]::A()` for `A[abi:t]::()`)",
             lambda ours, reference: (ours, re.sub(r"(\w+)((?:\[abi:[^\]]*\])+)(<[^()]*>)?::(~?)\(",
                                                   lambda m: f"{m[1]}{m[2]}{m[3] or ''}::{m[4]}{m[1]}(", reference))),
    Spelling("`decltype(nullptr)` for `std::nullptr_t`",
             lambda ours, reference: (ours, reference.replace("std::nullptr_t", "decltype(nullptr)"))),
    Spelling("a float or double constant by the bits that the name holds, after its type: `(double)[3ff8000000000000]` "
             "and `(float)[be800000]` for `0x1.8p+0` and `-0x1p-2f`",
             lambda ours, reference: (ours, HEX_FLOAT.sub(floating_bits, reference))),
    Spelling("`long double` for `__float128`, the pair of doubles",
             lambda ours, reference: (ours, reference.replace("__float128", "long double"))),
    Spelling("`int __vector(4)` for `int vector[4]`",
             lambda ours, reference: (ours, re.sub(r" vector\[(\d+)\]", r" __vector(\1)", reference))),
    Spelling("`[clone .cold]` for `(.cold)`, and `[clone .constprop.0] [clone .isra.0]` for `(.constprop.0.isra.0)`",
             lambda ours, reference: (ours, re.sub(r" \((\.[\w.]+)\)$", clones_apart, reference))),
    Spelling("`operator< <int>` for `operator<<int>`",
             lambda ours, reference: (ours, operators_before_arguments(ours, reference))),
    Spelling("the scope of a default argument (`C::f(int)::{default arg#1}::{lambda()#1}`), which is commonly "
             "left out", lambda ours, reference: (re.sub(r"\{default arg#\d+\}::", "", ours), reference)),
    Spelling("`auto:1` and `(auto:1)...` for a generic lambda's parameters", generic_lambda_parameters),
    Spelling("`&global` and `&Plain::make` for `&(global)` and `&(Plain::make())` among template arguments",
             lambda ours, reference: (ours, re.sub(r"&\(([\w:<>, ]+?)(?:\(\))?\)", r"&\1", reference))),
    Spelling("`f<int (*(char))(long)>` for `f<int (* (char))(long)>`, and `int (*C::f() const)()` for "
             "`int (*C::f())() const`", function_pointer_declarators),
    Spelling("one `const` where `const const` is commonly written, of a type that is made const twice",
             lambda ours, reference: (ours, reference.replace(" const const", " const"))),
    Spelling("`::new` for `new`", lambda ours, reference: (re.sub(r"::new\b", "new", ours), reference)),
    Spelling("a fold's pack without its `...` (`({parm#1} + ...)` for `((fp...) + ...)`)", fold_packs),
    Spelling("the number of a reference temporary (`reference temporary #0 for x`)",
             lambda ours, reference: (re.sub(r"^reference temporary #\d+ for ", "reference temporary for ", ours),
                                      reference)),
    Spelling("`half({parm#1})` for `half(double)(fp)`, a function that an expression calls by its mangled name",
             calls_by_mangled_name),
    Spelling("`decltype (...)`, `{parm#1}` for `fp` and other blanks and parentheses in expressions, `!x` for `!(x)`",
             in_expressions),
]


def spelt_alike(ours, reference):
    """The two texts with what each spells in its own way written alike, and the spellings that changed them."""
    used = []
    for spelling in SPELLINGS:
        rewritten = spelling.rewrite(ours, reference)
        if rewritten != (ours, reference):
            used.append(spelling)
            ours, reference = rewritten
    return ours, reference, used


def common_spelling(ours, reference):
    """The two texts, with what each spells in its own way written alike, and the parameters of a generic lambda's
    call operator left out: ours are the template's arguments, the reference's the lambda's `auto`s, a reading that
    only the debug information can decide."""
    if GENERIC_LAMBDA.search(ours):
        ours, reference = call_parameters_dropped(ours), call_parameters_dropped(reference)
    return spelt_alike(ours, reference)[:2]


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


def skeleton(name):
    """The mangled name with each source name written "@", and clones cut off, so that the productions show."""
    result, at = "", 2
    while at < len(name):
        character = name[at]
        if character == ".":
            break
        if character.isdigit():
            end = at
            while end < len(name) and name[end].isdigit():
                end += 1
            previous = name[at - 1]
            if previous in "STCD" or name[at - 2:at] == "CI" or (previous.islower() and name[at - 2] == "L"):
                result += name[at:end]          # a sequence number, a structor's kind or a literal's value
                at = end
            else:
                result += "@"
                at = end + int(name[at:end])
            continue
        result += character
        at += 1
    return result


# Productions that a mangled name may hold, by which names that read otherwise are grouped; rough, for a first look.
PRODUCTIONS = [("ABI tag", r"B@"), ("inheriting constructor", r"CI[12]"), ("noexcept or throw() type", r"D[oOw]"),
               ("conversion", r"(?<=[@EKN])cv"), ("operator<=>", r"(?<=[@EKN])ss"),
               ("ref-qualified method", r"N[rVK]*[RO]|[RO]E"),
               ("pack", r"Dp|J|sZ|sP"), ("lambda", r"Ul"), ("unnamed type", r"Ut"), ("local entity", r"^Z|EZ|Z@"),
               ("expression", r"X|fp|sr|L_Z|cl|dt"), ("vendor qualifier", r"U@")]


def productions(name):
    text = skeleton(name)
    return [what for what, pattern in PRODUCTIONS if re.search(pattern, text)] or ["other"]


def against_before(before, kiv, names):
    """Names that `before` read as the reference does and `kiv` does not; and counts of what `kiv` newly reads."""
    lost, gained, counts = [], {}, {"alike before and now": 0, "newly alike": 0, "newly read, otherwise": 0,
                                    "newly read, alike but for parentheses and blanks": 0,
                                    "read otherwise before, alike now": 0, "lost": 0}
    for name, old, new, reference in zip(names, demangled_by_kiv(before, names), demangled_by_kiv(kiv, names),
                                         demangled_by_reference(names)):
        def alike(text):
            return text is not None and reference is not None and \
                (text == reference or operator.eq(*common_spelling(text, reference)))
        if alike(old):
            if alike(new):
                counts["alike before and now"] += 1
            else:
                counts["lost"] += 1
                lost.append((name, old, new, reference))
        elif new is None and reference is not None:
            counts["read by the reference alone"] = counts.get("read by the reference alone", 0) + 1
            for production in productions(name):
                gained.setdefault(("read by the reference alone", production), []).append((name, new, reference))
        elif new is not None and old != new:
            what = "newly alike" if alike(new) else \
                "newly read, otherwise" if old is None else "read otherwise before, now otherwise still"
            if old is not None and alike(new):
                what = "read otherwise before, alike now"
            elif what == "newly read, otherwise" and reference is None:
                what = "newly read, by us alone"
            elif what == "newly read, otherwise" and re.sub(r"[() ]", "", new) == re.sub(r"[() ]", "", reference):
                what = "newly read, alike but for parentheses and blanks"
            counts[what] = counts.get(what, 0) + 1
            for production in productions(name):
                gained.setdefault((what, production), []).append((name, new, reference))
    return lost, gained, counts


def report_against_before(before, kiv, programs):
    lost, gained, counts = against_before(before, kiv, mangled_names(programs))
    for name, old, new, reference in lost:
        print(f"lost: {name}\n  before:       {old}\n  now:          {new}\n  llvm-cxxfilt: {reference}")
    for (what, production), found in sorted(gained.items()):
        name, new, reference = min(found, key=lambda entry: len(entry[0]))
        print(f"{what}, {production}: {len(found)}, as {name}\n  now:          {new}\n  llvm-cxxfilt: {reference}")
    print("; ".join(f"{count} {what}" for what, count in counts.items()))
    return 1 if lost else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--before" and len(sys.argv) > 4:
        sys.exit(report_against_before(sys.argv[2], sys.argv[3], sys.argv[4:]))
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    found, outcome = compare(sys.argv[1], mangled_names(sys.argv[2:]))
    for name, ours, reference in found:
        print(f"{name}\n  kiv:         {ours}\n  llvm-cxxfilt: {reference}")
    print(f"{len(found)} read differently; " + ", ".join(f"{count} {what}" for what, count in outcome.items()))
    sys.exit(1 if found else 0)
