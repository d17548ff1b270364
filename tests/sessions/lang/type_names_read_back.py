"""Every type name that the debugger prints for the C++ test programs, in their listing of types, as the types of their
variables, among the parameters of their functions' names and for the members of their classes, is taken back by
whatis, ptype, sizeof and a cast, quoted and not, as the session's first lookup and after others, and answered with
that type."""
# needs: type_names (clang-O0 clang-O2)
import concurrent.futures
import re
import unittest

from session import BUILD, SOURCES, SessionTest

MARK = "@@"
# Programs whose debugging information is damaged on purpose.
DAMAGED = {"deferred_layouts"}
# A class that a program only declares is no type, though what is declared in it is: a pointer to one is printed among
# a function's parameters. The compiler declares an instance of a template once for the classes of one name that two
# functions define, with that class bare.
DECLARED_CLASSES = {("declared_classes", "panel::Dial"), ("lossy_tree_names", "Adaptor<OA>")}
ERRORS = re.compile(r"^(?!type = |\d+$|\s|[{}]|[A-Za-z_].*[;:{]$|$).*$", re.M)


def cplus_programs():
    """The C++ programs that are built, each once for each build."""
    found = []
    for path in sorted((BUILD / "tests" / "programs").glob("*.clang-O*")):
        stem = path.name.split(".")[0]
        if stem not in DAMAGED and ((SOURCES / f"{stem}.cpp").exists() or list((SOURCES / stem).glob("*.cpp"))):
            found.append(path)
    return found


def is_local(name):
    """Whether the name is that of a lambda's class or an unnamed type defined in a function, as the demangler writes
    it in the name of a function: after the function and its place among the function's types,
    "f(int)::{lambda(int)#1}", which the debugging information does not record; or as the type printer shows a class
    that has no name, "class {...}"."""
    return re.search(r"\{lambda\(|\{unnamed type#|\$_\d|\{\.\.\.\}", name) is not None


def top_level_split(text, separator=","):
    """TEXT cut at each SEPARATOR outside brackets."""
    pieces, depth, start = [], 0, 0
    for place, c in enumerate(text):
        depth += c in "<([{"
        depth -= c in ">)]}"
        if c == separator and depth == 0:
            pieces.append(text[start:place].strip())
            start = place + 1
    return pieces + [text[start:].strip()]


def parameter_list(declaration):
    """The text before a function's parameter list, and the list; None for what declares no function."""
    body = re.sub(r"(\s+(const|volatile|&&?|noexcept))*;$", "", declaration)
    if not body.endswith(")"):
        return None
    depth = 0
    for place in range(len(body) - 1, -1, -1):
        depth += body[place] == ")"
        depth -= body[place] == "("
        if depth == 0:
            return body[:place].rstrip(), body[place + 1:-1]
    return None


def parameter_types(listed):
    """The parameter types of a function's name as "info functions" lists it, after its return type."""
    parts = parameter_list(listed)
    return [piece for piece in top_level_split(parts[1]) if piece and piece not in ("...", "void")] if parts else []


def function_name(listed):
    """The name of a function as "info functions" lists it, without its return type, or None where it cannot be
    told: from the last word before the parameter list, where a scope after a function's qualifiers, "f() const::Local",
    belongs to the word before."""
    declaration = re.sub(r"^static ", "", listed)
    parts = parameter_list(declaration + ";")
    if not parts or not parts[0]:
        return None
    words = []
    for word in top_level_split(parts[0], " "):
        if words and re.match(r"(const|volatile|&&|&)::", word):
            words[-1] += " " + word
        else:
            words.append(word)
    return declaration[len(parts[0]) - len(words[-1]):].lstrip("*&") or None


def function_type_names(answer):
    """The types that whatis prints for a function, "type = R (P1, P2)": its return type, its parameters' and the
    classes that they point to or refer to, which is how a method's object shows."""
    parts = parameter_list(answer[len("type = "):] + ";") if answer.startswith("type = ") else None
    if not parts:
        return []
    found = []
    for piece in [parts[0]] + top_level_split(parts[1]):
        if piece and piece not in ("...", "void") and not is_local(piece):
            found.append(piece)
            bare = re.sub(r"^((const|volatile) )+|(( const| volatile)| ?[*&])+$", "", piece)
            if bare and bare != piece and not re.search(r"[*&(\[]\s*$", bare):
                found.append(bare)
    return found


def typedef_name(line):
    """The name that a listed typedef line declares: what follows its target."""
    words = top_level_split(line[len("typedef "):], " ")
    return words[-1] if len(words) > 1 else None


def variable_name(line):
    """The name that a listed variable's declaration declares, once template arguments are left out, and the
    parameter lists of the functions that define the classes of its type, "f(int)::Local"."""
    bare = line
    while (shorter := re.sub(r"<[^<>]*>|\([^()]*\)((\s*(const|volatile|&&|&))*)(?=::)", "", bare)) != bare:
        bare = shorter
    found = re.search(r"([A-Za-z_][\w:]*)\s*(\)|\[|;)", bare)
    return found.group(1) if found else None


def pointer_to(name):
    """The spelling of a pointer to the type that NAME spells; None for a reference. The pointer goes where a declared
    name would: before the first bracket or parameter list of the declarator that follows the type's name, inside its
    parentheses, as in "int (Foo::* const *)(char)", "int (f()::Local::* *)(char)" and "int Foo::*[3]"."""
    depth, at = 0, None
    for place, c in enumerate(name):
        if c in "([" and depth == 0 and place and ((c == "[" and not name.startswith("[abi:", place)) or
                                                   name[place - 1] in " *&"):
            at = place
            break
        depth += c in "<(["
        depth -= c in ">)]"
    if at is None:
        return None if name.endswith("&") else f"{name} *"
    depth = 0
    while at < len(name):
        c = name[at]
        if c == "(" and (name[at - 1].isalnum() or name[at - 1] == "_"):
            at = closing_parenthesis(name, at) + 1  # the parameters of a function that a class is local to
            continue
        depth += c == "<"
        depth -= c == ">"
        if depth == 0 and (c in ")[" or (c == "(" and not re.match(r"\((?:[*&]|[\w:<>, ()]+::\*)", name[at:]))):
            break
        at += 1
    if name[:at].rstrip().endswith("&"):
        return None
    return f"{name[:at]}{'*' if name[at] == ')' else '(*)'}{name[at:]}"


def closing_parenthesis(text, start):
    """The place of the parenthesis that closes the one at START."""
    depth = 0
    for place in range(start, len(text)):
        depth += text[place] == "("
        depth -= text[place] == ")"
        if depth == 0:
            return place
    return len(text)


def quoted(name):
    """The name with its leading class or namespace name in quotes, where it has one with a scope or arguments."""
    found = re.match(r"^((?:[\w:]|\(anonymous namespace\))+(?:<.*>)?(?:::[\w]+)*)(.*)$", name)
    if not found or not re.search(r"[<:]", found.group(1)) or re.search(r"(\boperator|::)$", found.group(1)):
        return None  # one word, or an operator's or a destructor's name, which the quotes would cut
    return f"'{found.group(1)}'{found.group(2)}"


class TypeNames:
    """What one program prints: each type name, and for some a variable whose type it names."""

    def __init__(self, program, listing, variables, functions, members, function_types):
        self.names = {}  # name -> variable or None
        self.typedefs = set()
        for line in listing:
            if line.startswith("typedef "):
                if name := typedef_name(line):
                    self.typedefs.add(name)
                    self.names.setdefault(name, None)
            else:
                self.names.setdefault(line, None)
        for variable, answer in variables.items():
            if answer.startswith("type = "):
                self.names[answer[len("type = "):]] = variable
        for name, variable in list(self.names.items()):
            if variable is None:
                self.names[name] = next((v for v, a in variables.items() if a == f"type = {name}"), None)
        declared = [name for owner, name in DECLARED_CLASSES if owner == program]
        for function in functions:
            for parameter in parameter_types(function):
                if not is_local(parameter) and not any(re.match(rf"{re.escape(name)}\b(?!::)", parameter)
                                                       for name in declared):
                    self.names.setdefault(parameter, None)
        for member in members:
            if not is_local(member):
                self.names.setdefault(member, None)
        for name in function_types:
            if not any(re.search(rf"\b{re.escape(other)}(?!::)", name) for other in declared):
                self.names.setdefault(name, None)


def member_types(body):
    """The types that "ptype" of a class prints for its members: of its data, and of its methods' parameters."""
    found = []
    for line in body.splitlines():
        declaration = line.strip()
        if line[:5] != "    " + declaration[:1] or not declaration.endswith(";") or \
                declaration.startswith(("typedef ", "}")):
            continue  # what is not a member of this class, or a member of a class inside it
        declaration = re.sub(r"^(static|virtual|mutable) ", "", declaration)
        if (parts := parameter_list(declaration)) and (not parts[0].endswith(")") or parts[0].endswith("operator()")):
            found += parameter_types(declaration)  # a method's
        elif (name := variable_name(declaration)) and not re.search(r":\s*\d+;$", declaration):
            field = re.sub(rf"\b{re.escape(name)}\b(?=\s*(\)|\[|;))", "", declaration, count=1)[:-1].strip()
            found.append(re.sub(r"\s+\[", " [", field))
    return found


def listed_lines(output, heading):
    """The declarations that an "info" listing prints under its files, without the trailing ';'."""
    lines = []
    for line in output[output.find(heading):].splitlines()[1:]:
        if line.startswith("Non-debugging symbols:") or line == MARK:
            break
        if line.endswith(";"):
            lines.append(line[:-1])
    return lines


class TypeNamesReadBackTest(SessionTest):
    def session(self, path, commands):
        """The answer of each command, in order."""
        arguments = ["-nx", "-batch", "-ex", "set width 0"]
        for command in commands:
            arguments += ["-ex", command, "-ex", f"echo {MARK}\\n"]
        status, output = self.kiv(*arguments, str(path))
        self.assertEqual(0, status, output)
        answers = output.split(MARK + "\n")
        self.assertEqual(len(commands) + 1, len(answers), output)
        return [answer.rstrip("\n") for answer in answers[:-1]]

    def type_names(self, path):
        listing, variables, functions = self.session(path, ["info types .", "info variables .", "info functions ."])
        declared = [name for line in listed_lines(variables, "All variables") if (name := variable_name(line))]
        classes = [line for line in listed_lines(listing, "All types") if not line.startswith("typedef ")]
        functions = listed_lines(functions, "All functions")
        named = [name for line in functions if (name := function_name(line))]
        answers = self.session(path, [f"whatis {name}" for name in declared] + [f"ptype {name}" for name in classes] +
                               [f"whatis '{name}'" for name in named])
        members = [member for body in answers[len(declared):len(declared) + len(classes)]
                   for member in member_types(body)]
        function_types = [name for answer in answers[len(declared) + len(classes):]
                          for name in function_type_names(answer)]
        return TypeNames(path.name.split(".")[0], listed_lines(listing, "All types"), dict(zip(declared, answers)),
                         functions, members, function_types)

    @staticmethod
    def questions(name, variable):
        """What is asked of each spelling: a cast, through a pointer where a cast to the type itself cannot be."""
        pointer = pointer_to(name)
        referred = re.sub(r"\s*(const)?\s*&&?$", "", name)
        if variable:
            cast = f"whatis *({pointer})&{variable}" if pointer else f"whatis ({name}){variable}"
        elif pointer or pointer_to(referred):
            cast = f"whatis *({pointer})0" if pointer else f"whatis ({name})*({pointer_to(referred)})0"
        else:
            cast = None
        return [f"whatis {name}", f"ptype {name}", f"output sizeof({name})"] + ([cast] if cast else [])

    def check_program(self, path):
        names = self.type_names(path)
        spellings = {name: list(filter(None, (name, quoted(name)))) for name in names.names}
        others = ["info functions .", "info types .", "info variables .", "info scope main"]
        others += [f"ptype {variable}" for variable in names.names.values() if variable]
        asked = []
        for name, variable in names.names.items():
            for spelling in spellings[name]:
                asked += self.questions(spelling, variable)
            if variable:
                asked += [f"ptype {variable}", f"output sizeof({variable})", f"whatis {variable}"]
        answers = dict(zip(asked, self.session(path, others + asked)[len(others):]))

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            fresh = {(name, spelling): pool.submit(self.session, path, self.questions(spelling, variable))
                     for name, variable in names.names.items() for spelling in spellings[name]}
            # A type that is named by no variable is named as whatis answers, which must be the same type.
            respelt = {name: pool.submit(self.session, path, [f"ptype {answer[7:]}", f"output sizeof({answer[7:]})"])
                       for name, variable in names.names.items()
                       if not variable and (answer := answers[f"whatis {name}"]).startswith("type = ")}
        for name, variable in names.names.items():
            with self.subTest(program=path.name, name=name):
                unquoted = [answers[question] for question in self.questions(name, variable)]
                self.assertEqual("", "\n".join(ERRORS.findall("\n".join(unquoted))), unquoted)
                for spelling in spellings[name]:
                    self.assertEqual(unquoted, fresh[(name, spelling)].result(), spelling)
                    self.assertEqual(unquoted, [answers[question] for question in self.questions(spelling, variable)],
                                     spelling)
                self.check_type(name, variable, names, unquoted, answers,
                                respelt[name].result() if name in respelt else None)
        return len(names.names)

    def check_type(self, name, variable, names, unquoted, answers, respelt):
        """The answers are those of the type that the name was printed for."""
        whatis, ptype, size = unquoted[:3]
        if name not in names.typedefs and (variable or not re.search(r"[&*\[(]", name)):
            self.assertEqual(f"type = {name}", whatis)
        if variable:
            self.assertEqual(answers[f"ptype {variable}"], ptype)
            self.assertEqual(answers[f"output sizeof({variable})"], size)
            if pointer_to(name):
                self.assertEqual(answers[f"whatis {variable}"], unquoted[3])
        if respelt:
            self.assertEqual(ptype, respelt[0])
            self.assertEqual(size, respelt[1])

    def test_every_printed_type_name(self):
        programs = cplus_programs()
        self.assertIn("type_names.clang-O2", [path.name for path in programs])
        counted = sum(self.check_program(path) for path in programs)
        self.assertGreater(counted, 500)


if __name__ == "__main__":
    unittest.main()
