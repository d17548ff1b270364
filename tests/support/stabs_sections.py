#!/usr/bin/env python3
"""Turns the .stabs, .stabn and .stabd directives of an assembler file into ".stab" and ".stabstr" section data.

    stabs_sections.py IN.s OUT.s

The assembler at hand does not know those directives. Each becomes a 12-byte entry in ".stab" (name offset, type,
other, descriptor, value), in place, so that its value is assembled as a relocated word where it names a label. The
table starts with the header entry that a linker needs to keep each object's strings apart: its name is the file's,
its descriptor counts the entries (in 16 bits), its value is the size of the object's strings. The compiler's own marker is
renamed to the one that the debugger knows.
"""
import re
import sys

MARKERS = {"gcc2_compiled.": "tovak2_compiled."}
DIRECTIVE = re.compile(r"^(\s*)\.(stabs|stabn|stabd)\s+(.*)$")


def split_operands(text):
    """Splits at commas outside a string literal."""
    operands, current, quoted, escaped = [], "", False, False
    for character in text:
        if quoted:
            current += character
            if escaped:
                escaped = False
            elif character == "\\":
                escaped = True
            elif character == '"':
                quoted = False
        elif character == '"':
            quoted = True
            current += character
        elif character == ",":
            operands.append(current.strip())
            current = ""
        else:
            current += character
    operands.append(current.strip())
    return operands


def unquote(literal):
    body = literal[1:-1]
    result, i = bytearray(), 0
    while i < len(body):
        if body[i] == "\\" and i + 1 < len(body):
            following = body[i + 1]
            octal = re.match(r"[0-7]{1,3}", body[i + 1:])
            if octal:
                result.append(int(octal.group(0), 8) & 0xff)
                i += 1 + len(octal.group(0))
                continue
            result += {"n": b"\n", "t": b"\t"}.get(following, following.encode("latin-1"))
            i += 2
        else:
            result += body[i].encode("latin-1")
            i += 1
    return bytes(result)


class Strings:
    def __init__(self, first):
        self.data = bytearray(b"\0")
        self.offsets = {}
        self.add(first)

    def add(self, text):
        if not text:
            return 0
        if text not in self.offsets:
            self.offsets[text] = len(self.data)
            self.data += text + b"\0"
        return self.offsets[text]


def convert(lines, file_name):
    strings = Strings(file_name.encode("latin-1"))
    output, count, labels = [], 0, 0
    for line in lines:
        match = DIRECTIVE.match(line)
        if not match:
            output.append(line)
            continue
        indent, kind, operands = match.group(1), match.group(2), split_operands(match.group(3))
        if kind == "stabs":
            name = unquote(operands.pop(0))
            name = MARKERS.get(name.decode("latin-1"), name.decode("latin-1")).encode("latin-1")
        else:
            name = b""
        if kind == "stabd":
            labels += 1
            label = f".Lstabd{labels}"
            output.append(f"{label}:")
            operands.append(label)
        entry_type, other, desc, value = operands
        count += 1
        output += [f"{indent}.pushsection .stab,\"\",@progbits",
                   f"{indent}.long {strings.add(name)}",
                   f"{indent}.byte {entry_type}, {other}",
                   f"{indent}.short {desc}",
                   f"{indent}.long {value}",
                   f"{indent}.popsection"]
    if count == 0:
        return lines
    header = ["\t.pushsection .stab,\"\",@progbits", "\t.long 1", "\t.byte 0, 0", f"\t.short {count & 0xffff}",
              f"\t.long {len(strings.data)}", "\t.popsection"]
    table = ["\t.section .stabstr,\"\",@progbits"] + [f"\t.byte {', '.join(str(b) for b in strings.data[i:i + 16])}"
                                                    for i in range(0, len(strings.data), 16)]
    return header + output + table


def main():
    source, target = sys.argv[1:3]
    with open(source, encoding="latin-1") as stream:
        lines = stream.read().splitlines()
    file_name = next((unquote(m.group(1)).decode("latin-1") for line in lines
                      if (m := re.match(r'\s*\.file\s+("(?:[^"\\]|\\.)*")', line))), source)
    with open(target, "w", encoding="latin-1") as stream:
        stream.write("\n".join(convert(lines, file_name)) + "\n")


if __name__ == "__main__":
    main()
