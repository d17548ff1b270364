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
import operator
import re
import subprocess
import sys
import tempfile

LINKAGE_NAME = re.compile(r'DW_AT_(?:MIPS_)?linkage_name\s*\("([^"]*)"\)')


def mangled_names(programs):
    names = set()
    for program in programs:
        with open(program, "rb") as file:
            if file.read(4) != b"\x7fELF":
                file.seek(0)
                names.update(file.read().decode("latin-1").split())
                continue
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


def common_spelling(ours, reference):
    """The two texts, with what each spells in its own way written alike."""
    reference = unnamed_classes_numbered(reference).replace("std::nullptr_t", "decltype(nullptr)")
    reference = unnamed_class_members_named(reference)
    # The reference leaves the constructors and destructor of a tagged class unnamed: "A[abi:t]::()".
    reference = re.sub(r"(\w+)((?:\[abi:[^\]]*\])+)(<[^()]*>)?::(~?)\(",
                       lambda m: f"{m[1]}{m[2]}{m[3] or ''}::{m[4]}{m[1]}(", reference)
    reference = reference.replace(" const const", " const")
    # The reference leaves out the scope of a default argument.
    ours = re.sub(r"\{default arg#\d+\}::", "", ours)
    # "g" is the long double of these programs, a pair of doubles, which the reference reads as __float128.
    reference = reference.replace("__float128", "long double")
    # An operator whose name ends in "<" is kept apart from its template arguments.
    reference = re.sub(r"(operator\S*<)<", r"\1 <", reference)
    # The address of an entity among template arguments is parenthesized, and a function's has its empty parameter
    # list: "&(global)", "&(Plain::make())".
    reference = re.sub(r"&\(([\w:<>, ]+?)(?:\(\))?\)", r"&\1", reference)
    # No blank between the declarators of a function that returns a pointer to a function.
    reference = reference.replace("(* (", "(*(")
    # The parameters of a generic lambda are numbered; the reference writes the parameters of its call operator as
    # those of the lambda, auto, where ours are the template's arguments.
    if re.search(r"\{lambda(<[^{}()]*>)?\([^{}]*(auto:\d|\$[TN])", ours):
        ours = re.sub(r"auto:\d+", "auto", ours)
        ours = re.sub(r"\(([^()]*auto[^()]*)\)\.\.\.", r"\1...", ours)
        ours, reference = (call_parameters_dropped(text) for text in (ours, reference))
    # A reference to a function type that has qualifiers, which are nothing in C++, has them in other places.
    ours, reference = ours.replace("( const&)", "(&)"), reference.replace("  const(&)", " (&)")
    # Of a const method that returns a pointer to a function, the reference puts the const after the pointer's
    # parameters.
    if re.search(r"\(\*|\(&", ours):
        ours, reference = (re.sub(r"\) const(?=\)|$)", ")", text) for text in (ours, reference))
    # Expressions are spelt with other blanks and parentheses, and parameters by other names.
    if ("{parm#" in ours or "decltype (" in ours or "sizeof (" in ours or "!(" in reference
            or re.search(r"\)[^\w\s(),:<>]{1,3}\(", ours)):
        ours = re.sub(r"\{parm#(\d+)\}", lambda match: "fp" + ("" if match[1] == "1" else str(int(match[1]) - 2)),
                      ours)
        # The pack of a fold is written bare: "(x + ...)" for "((x...) + ...)".
        if re.search(r" \.\.\.[ )]|\(\.\.\. ", reference):
            reference = re.sub(r"\((fp\d*)\.\.\.\)", r"\1", reference)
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
