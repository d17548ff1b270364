"""What the debug information of an object or program says of a function whose linkage name is known: the types of its
parameters and of its result, as the compilers wrote them in DIEs, independently of any demangler. llvm-dwarfdump
prints the DIEs; the types are named here from the tree, a typedef both by its own name and by what it stands for.

The names are compared in a loose form, `fingerprint`: without blanks, `const` and `volatile`, ABI tags and the
suffixes of integers, with the compilers' names of the builtin types written alike, and with every lambda or unnamed
class, and every entity local to a function, cut down to its own name, since a DIE names a class defined in a function
without the function. That is enough to tell which type a name's parameter is, which is what a reading of a mangled
name can get wrong."""
import re

from demangling_comparison import debug_listing

DIE = re.compile(r"^0x([0-9a-f]+):( +)(DW_TAG_\w+|NULL)")
# The attributes that name functions and types, and those that lead from one DIE to another.
WANTED = {"DW_AT_name", "DW_AT_linkage_name", "DW_AT_MIPS_linkage_name", "DW_AT_type", "DW_AT_specification",
          "DW_AT_abstract_origin", "DW_AT_artificial", "DW_AT_containing_type"}
REFERENCE = re.compile(r'^0x([0-9a-f]+)(?: "(.*)")?$')

TYPE_TAGS = {"DW_TAG_pointer_type": "*", "DW_TAG_reference_type": "&", "DW_TAG_rvalue_reference_type": "&&",
             "DW_TAG_const_type": " const", "DW_TAG_volatile_type": " volatile", "DW_TAG_restrict_type": ""}
SCOPE_TAGS = {"DW_TAG_namespace", "DW_TAG_structure_type", "DW_TAG_class_type", "DW_TAG_union_type",
              "DW_TAG_enumeration_type"}
MOST_SPELLINGS = 8   # of one type: each typedef in it doubles them


class Die:
    __slots__ = ("offset", "tag", "attributes", "children", "parent")

    def __init__(self, offset, tag, parent):
        self.offset, self.tag, self.attributes, self.children, self.parent = offset, tag, {}, [], parent

    def text(self, attribute):
        value = self.attributes.get(attribute)
        if value is None:
            return None
        return value[1:-1] if len(value) > 1 and value[0] == value[-1] == '"' else value

    def reference(self, attribute):
        match = REFERENCE.match(self.attributes.get(attribute, ""))
        return int(match[1], 16) if match else None


class DebugInformation:
    """The DIEs of one file, and its subprograms by linkage name."""

    def __init__(self, path):
        listing = debug_listing(path)
        self.dies, self.by_linkage_name, self.named = {}, {}, None
        stack = []   # (indentation, die)
        current = None
        for line in listing.splitlines():
            match = DIE.match(line) if line.startswith("0x") else None
            if match:
                indentation = len(match[2])
                while stack and stack[-1][0] >= indentation:
                    stack.pop()
                if match[3] == "NULL":
                    current = None
                    continue
                parent = stack[-1][1] if stack else None
                current = Die(int(match[1], 16), match[3], parent)
                self.dies[current.offset] = current
                if parent:
                    parent.children.append(current)
                stack.append((indentation, current))
                continue
            if current is None:
                continue
            name, _, value = line.strip().partition("\t")
            if name in WANTED:
                current.attributes[name] = value[1:-1]
                if name in ("DW_AT_linkage_name", "DW_AT_MIPS_linkage_name"):
                    self.by_linkage_name.setdefault(current.text(name), []).append(current)

    def signatures(self, linkage_name, name=None):
        """For each subprogram of that linkage name: (spellings of each parameter's type, of the result's, its name
        with its scopes). Where no
        DIE has the linkage name (g++ gives none to an instance of a template on a local class), the subprograms
        whose names are `name`, a demangler's name of the function without its parameters, in a loose form."""
        dies = [die for die in self.by_linkage_name.get(linkage_name, []) if die.tag == "DW_TAG_subprogram"]
        if not dies and name is not None:
            dies = self.by_name().get(without_template_arguments(name), [])
        found = []
        inheriting = re.search(r"CI[1-5]", linkage_name) is not None
        for die in dies:
            parameters = [self.spellings_of(parameter) for parameter in self.parameters(die, inheriting)]
            declared = self.declaration(die)
            result = self.type_spellings(declared.reference("DW_AT_type"))
            found.append((parameters, result, self.qualified_name(declared)))
        return found

    def declaration(self, die):
        for attribute in ("DW_AT_specification", "DW_AT_abstract_origin"):
            target = self.dies.get(die.reference(attribute))
            if target is not None:
                return target
        return die

    def by_name(self):
        if self.named is None:
            self.named = {}
            for die in self.dies.values():
                if die.tag == "DW_TAG_subprogram":
                    declared = self.declaration(die)
                    if declared.text("DW_AT_name"):
                        key = without_template_arguments(self.qualified_name(declared))
                        self.named.setdefault(key, []).append(die)
        return self.named

    def parameters(self, die, inheriting=False):
        """The parameters that a function's name lists: not the artificial ones, the object's pointer and g++'s own
        of constructors and destructors, but for those of an inheriting constructor, which clang marks artificial
        though they are its base's; the object's pointer of one is named, and comes first."""
        first = True
        for child in die.children:
            if child.tag == "DW_TAG_formal_parameter":
                declared = self.declaration(child)
                artificial = "DW_AT_artificial" in declared.attributes
                if not artificial or (inheriting and not first and not declared.text("DW_AT_name")):
                    yield declared
                first = False
            elif child.tag == "DW_TAG_GNU_formal_parameter_pack":
                yield from self.parameters(child)
            elif child.tag == "DW_TAG_unspecified_parameters":
                yield child

    def spellings_of(self, parameter):
        if parameter.tag == "DW_TAG_unspecified_parameters":
            return ["..."]
        return self.type_spellings(parameter.reference("DW_AT_type"))

    def type_spellings(self, offset, depth=0):
        """The ways of writing the type at `offset`, as a demangler would."""
        die = self.dies.get(offset) if offset is not None else None
        if die is None or depth > 40:
            return ["void"]
        inner = die.reference("DW_AT_type")
        if die.tag in TYPE_TAGS:
            return [text + TYPE_TAGS[die.tag] for text in self.type_spellings(inner, depth + 1)]
        if die.tag == "DW_TAG_typedef":
            spellings = [self.qualified_name(die)] + self.type_spellings(inner, depth + 1)
            return spellings[:MOST_SPELLINGS]
        if die.tag == "DW_TAG_ptr_to_member_type":
            scope = self.qualified_name(self.dies.get(die.reference("DW_AT_containing_type")))
            return [f"{text} {scope}::*" for text in self.type_spellings(inner, depth + 1)]
        if die.tag == "DW_TAG_array_type":
            return [text + "[]" for text in self.type_spellings(inner, depth + 1)]
        if die.tag == "DW_TAG_subroutine_type":
            return [text + "()" for text in self.type_spellings(inner, depth + 1)]
        return [self.qualified_name(die)]

    def qualified_name(self, die):
        if die is None:
            return "?"
        name = die.text("DW_AT_name")
        if name is None:
            name = "(anonymous namespace)" if die.tag == "DW_TAG_namespace" else "<unnamed>"
        parent = die.parent
        while parent is not None and parent.tag in SCOPE_TAGS:
            name = (parent.text("DW_AT_name") or ("(anonymous namespace)" if parent.tag == "DW_TAG_namespace"
                                                   else "<unnamed>")) + "::" + name
            parent = parent.parent
        return name


def matching_close(text, at, opening, closing):
    """The index just past the bracket that closes the one at `at`."""
    depth = 0
    for index in range(at, len(text)):
        depth += (text[index] == opening) - (text[index] == closing)
        if depth == 0:
            return index + 1
    return len(text)


LAMBDA_OPENINGS = (("{lambda(", "(", ")", "}"), ("{lambda<", "(", ")", "}"), ("'lambda", "(", ")", ""),
                   ("<lambda(", "(", ")", ">"), ("(lambda at ", "(", ")", ""))


def classes_without_names_marked(text):
    """Every lambda and every unnamed class written as "λ", in any compiler's or demangler's spelling (a DIE does not
    always tell one from the other, and clang names one of a function that is not inline "$_0" in its mangled names);
    and the anonymous namespace as "ⓐ", which is no function's scope."""
    text = text.replace("(anonymous namespace)", "ⓐ")
    text = re.sub(r"\{unnamed type#\d+\}|'unnamed\d*'|<unnamed[^>]*>|\$_\d+\b|\((?:unnamed|anonymous) "
                  r"(?:struct|class|union|enum) at [^)]*\)", "λ", text)
    result, at = "", 0
    while at < len(text):
        for opening, bracket, closing, after in LAMBDA_OPENINGS:
            if text.startswith(opening, at):
                # The parameters follow the name, and the template parameters that a lambda may declare.
                start = (text.index(bracket, at + 1) if opening.startswith("'") or opening == "{lambda<" else
                         at + len(opening) - 1)
                if opening.startswith("(lambda"):
                    start = at
                end = matching_close(text, start, bracket, closing)
                if after == "}":
                    end = text.index("}", end) + 1 if "}" in text[end:] else len(text)
                elif after and text.startswith(after, end):
                    end += len(after)
                result += "λ"
                at = end
                break
        else:
            result += text[at]
            at += 1
    return result


FUNCTION_SCOPE = re.compile(r"\)(?: const| volatile| &&| &)*::")


def local_scopes_cut(text):
    """Each entity local to a function written without the function: "int f<int>(int)::Local" as "Local", and
    "A::operator B<int>() const::Local" as "Local"."""
    while True:
        scope = FUNCTION_SCOPE.search(text)
        if scope is None:
            return text
        at = scope.start()
        depth, start = 0, at
        while start >= 0:
            depth += {")": 1, "(": -1}.get(text[start], 0)
            if depth == 0:
                break
            start -= 1
        # Back over the function's name and its result's type, to the start of the type that holds them.
        depth = 0
        while start > 0:
            character = text[start - 1]
            if character in ">)]}":
                depth += 1
            elif character in "<([{":
                if depth == 0:
                    break
                depth -= 1
            elif character == "," and depth == 0:
                break
            start -= 1
        text = text[:start] + text[scope.end():]


BUILTINS = [("long long unsigned int", "unsigned long long"), ("long long int", "long long"),
            ("long unsigned int", "unsigned long"), ("short unsigned int", "unsigned short"),
            ("long int", "long"), ("short int", "short"), ("__int128 unsigned", "unsigned __int128"),
            ("std::nullptr_t", "decltype(nullptr)"), ("_Bool", "bool")]


def without_template_arguments(name):
    """A function's name in a loose form without any template's arguments, which a DIE's name of a function may write
    in short, leaving out those that are the template's defaults."""
    text = fingerprint(name)
    while True:
        shorter = re.sub(r"<[^<>]*>", "", text)
        if shorter == text:
            return text
        text = shorter


def fingerprint(text):
    text = local_scopes_cut(classes_without_names_marked(text))
    text = re.sub(r"\[abi:[^\]]*\]", "", text)
    for compiler, ours in BUILTINS:
        text = re.sub(rf"(?<![\w:]){re.escape(compiler)}(?!\w)", ours, text)
    text = re.sub(r"\b(?:const|volatile)\b", "", text)
    text = re.sub(r"\b(\d+)(?:ull|ul|ll|u|l)\b", r"\1", text, flags=re.IGNORECASE)
    return re.sub(r"\s+", "", text)


OPERATOR_NAME = re.compile(r"operator(?:\(\)|\[\]|->\*?|<=>|<<=?|>>=?|&&|\|\||\+\+|--|[-+*/%^&|~!=<>,]=?)")


OPERATOR_AT_END = re.compile(OPERATOR_NAME.pattern + r"$|\b(?:new|delete|decltype|sizeof|alignof|noexcept)$")
LITERAL_BEFORE = re.compile(r"\(-?\d+[a-z]*\)$")


def brackets(text):
    """For each character of a name, +1 where it opens a bracket, -1 where it closes one, else 0: the characters of an
    operator's name ("operator<", "operator()") and a comparison after a literal ("(0ul)<n") are none."""
    marks, at, operator_end = [0] * len(text), 0, None
    while at < len(text):
        operator = OPERATOR_NAME.match(text, at) if text.startswith("operator", at) else None
        if operator:
            at = operator_end = operator.end()
            continue
        character = text[at]
        if character in "<>" and at != operator_end and LITERAL_BEFORE.search(text, 0, at):
            at += 1
            continue
        marks[at] = 1 if character in "<([{" else -1 if character in ">)]}" else 0
        at += 1
    return marks


def top_level_split(text, separator=","):
    pieces, depth, start = [], 0, 0
    for index, (character, mark) in enumerate(zip(text, brackets(text))):
        depth += mark
        if character == separator and depth == 0 and mark == 0:
            pieces.append(text[start:index])
            start = index + 1
    pieces.append(text[start:])
    return [piece.strip() for piece in pieces]


def signature_parts(text):
    """A function's name as a demangler writes it, with lambdas and local scopes cut down: (result or None, name,
    parameter types, what follows the parameters); None where it is not a function's name."""
    text = local_scopes_cut(classes_without_names_marked(text))
    marks = brackets(text)
    depth, group = 0, None
    for index, (character, mark) in enumerate(zip(text, marks)):
        if character == "(" and mark == 1 and depth == 0 and \
                not re.search(r"(?:decltype|sizeof|alignof|noexcept) ?$", text[:index]):
            group = index
        depth += mark
    if group is None:
        return None
    depth, end = 0, group
    for end in range(group, len(text)):
        depth += marks[end]
        if depth == 0:
            break
    parameters = text[group + 1:end].strip()
    head = text[:group]
    # The result is what the last blank at the top level before the name parts from it, but for "operator T".
    depth, blank = 0, None
    for index, (character, mark) in enumerate(zip(head, marks)):
        depth += mark
        if character == " " and depth == 0 and \
                not OPERATOR_AT_END.search(head, 0, index):
            blank = index
    conversion = head.find("operator ", (blank or 0) - len("operator"))
    if conversion >= 0:
        blank = head.rfind(" ", 0, conversion) if conversion > 0 else -1
        blank = blank if blank >= 0 else None
    result = head[:blank] if blank is not None else None
    name = head[blank + 1:] if blank is not None else head
    listed = [] if parameters in ("", "void") else top_level_split(parameters)
    return result, name, listed, text[end + 1:]
