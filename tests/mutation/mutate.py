#!/usr/bin/env python3
"""Feeds the real debugger damaged files and mangled commands. It must answer each with an error, at worst.

A case is made from its number alone, so "--first N --cases 1" repeats case N, and "--keep FOLDER" saves what failed,
with a script to run it again. The raw material is the test programs and the commands of the transcripts.
"""
import argparse
import collections
import concurrent.futures
import os
import pathlib
import random
import re
import resource
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

TESTS = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TESTS / "support"))

from run_transcript import Transcript, expand_words, prepare_directory
from session import BUILD, KIV, clean_environment

PROGRAMS = BUILD / "tests" / "programs"
PROBE = BUILD / "tests" / "ruk_probe"  # the object-file library alone, on archives and its own line lookup
LINKER = BUILD / "tests" / "ruk_link_driver"  # the library's linker, which refuses a bad input with exit status 1
ECOFF_PROBE = BUILD / "tests" / "ecoff_probe"  # the debugger's reader of ECOFF tables, in a test format of its own
REMOTE_PROBE = BUILD / "tests" / "remote_probe"  # a remote session against a stub whose answers come from a file
SETUP = ["-nx", "-q", "-iex", "set debug target 0", "-iex", "set width 0"]
MEMORY_LIMIT_MIB = 2048
OUTPUT_LIMIT = 50 << 20
SANITIZED = b"__asan_init" in KIV.read_bytes()

INSPECT = """info files
info functions
info variables
info types
info sources
info line main
list main
info source
info scope main
info address main
info symbol main
disassemble /m main
ptype main
info macros main
complete break m
maintenance check-symtabs
maintenance info sections
maintenance print symbols symbols.out
maintenance print psymbols symbols.out
save kiv-index ."""
RUN = "break main\nrun\n" + "step 2\nbacktrace full\ninfo frame\ninfo args\n" * 4 + "up\ninfo locals\nfinish\nnext\nkill"

MI_SESSION = """-break-insert -t -c "n > 0" twice
-break-watch s.a
-exec-run
-exec-continue
-stack-list-frames 0 1
-stack-list-arguments 1
-stack-list-variables --thread 1 --frame 1 2
-stack-select-frame 1
-var-create v * s
-var-create f @ j
-var-create p * pointer
-var-list-children --all-values v
-var-list-children 2 v.public 0 4
-var-list-children v.public.next
-var-list-children p
-var-info-path-expression v.public.a
-var-set-frozen v 1
-var-assign v.public.a 3
-var-set-format f hexadecimal
-var-evaluate-expression -f octal f
-data-evaluate-expression "s.label[1] + i"
-data-read-memory -o 4 &s x 4 2 2 .
-data-read-memory-bytes &s 16
-data-write-memory &s x 4 7
-data-write-memory-bytes &s 0102
-data-list-register-values x 1 33 64
-data-write-register-values x 20 5
-data-list-changed-registers 1
-data-disassemble -f front_end.cpp -l 32 -n 4 -- 3
-data-disassemble -s main -e main+16 -- 1
-exec-finish
-var-update 1 *
-break-commands 2 "print 1" "if 1" end
-break-after 2 3
-break-list
-thread-select 1
-thread-info 1
-list-thread-groups --recurse 1 i1
-add-inferior
-remove-inferior i2
-symbol-list-lines front_end.cpp
-interpreter-exec console "info frame"
-file-exec-and-symbols front_end
-var-update 2 *
-var-delete -c v""".split("\n")

AGENT_SESSION = """tvariable $v = 1
maintenance agent -at f, total
maintenance agent-eval -at main, 1 + 2 * 3 - -4
maintenance agent -at f, current->second, pairs[1].first
maintenance agent-eval -at g, x < 3 && total || !x ? pairs[0].second : ~x
maintenance agent -at f, $v = $v + i
maintenance agent -at f, pairs[0]@2
maintenance agent -at f, *current
maintenance agent-eval -at f, (char) i + sizeof (pairs) / 2 % 3 >> 1 << 2 ^ 5 | 6 & 7
trace f
actions
collect $regs, $locals, $args, total
teval $v += 1
while-stepping 2
collect i, *current
end
end
info tracepoints
break f
run
maintenance agent local + i
maintenance agent-eval &pairs[1] - current
maintenance agent-printf "%d %s\\n", local, "x"
maintenance agent $_ret
maintenance agent $pc
maintenance agent $r31
info scope f
tstart""".split("\n")

TRACE_COMMANDS = """target tfile t.tf
tstatus
info tracepoints
info tvariables
tfind start
tdump
print total
print $v
print pairs
info registers pc
backtrace
tfind
tfind tracepoint 1
tfind pc f
tfind range 0, 0xffffffff
tfind outside 0, 1
tfind line counting.c:16
tfind -
x/4x &total
interpreter-exec mi -trace-status
interpreter-exec mi "-trace-find frame-number 1"
tfind none
tsave again.tf
target tfile again.tf
info target""".split("\n")

PROBE_SESSION = """info probes
info probes stap kiv
break -probe kiv:ready
break -pstap damaged:kiv:done
maintenance info breakpoints
run
print $_probe_argc
print $_probe_arg0
print $_probe_arg1
continue
print $_probe_argc
print $_probe_arg11
continue""".split("\n")

JIT_SESSION = """break 65
run SPOILERS
info symbol 0x30000800
break jit_square
symbol-file jit
info functions jit_
continue
backtrace
finish
continue
info symbol 0x30000800
continue""".split("\n")

WORDS = r"""0 1 -1 2 31 32 64 255 65536 2147483647 -2147483648 4294967295 0x80000000 9223372036854775807 1e308 0.0 1.5dd
'a' "s" L"w" '\777' ( ) [ ] { } , . -> :: * & && @ ? : = += ++ -- - ! ~ < << >> / % $ $$ $_ $pc $sp $r3 $f1 $1 $v main
sizeof int char void double long unsigned const struct enum operator this if thread task - /x /s /i /c /f /t /a \ " '
(int*) (char[3]) (void(*)()) {int} {1,2} *0 @entry""".split()

# Commands that reach beyond the session's folder, or that fail on purpose, are neither mutated nor produced. Those
# that fail on purpose are also left out of the files that a session sources, since an internal error is a failure.
DELIBERATE = r"m\w* +internal-"
UNSAFE = re.compile(r"(^|[\s\"'])(!|she|mak|ed|cd|q|du|ap|sav|eva|tty|set +(log|remotel|inferior-t|history)|"
                    r"m\w* +(du|print [mp]?sy|print arch)|" + DELIBERATE + ")", re.IGNORECASE)
TROUBLE = re.compile(rb"(?m)\b\w{1,40}:\d+: internal-(error|warning):.*|ERROR: \w+Sanitizer.*|"
                     rb"runtime error:.*|terminate called.*")


def elf_regions(image, wanted=r"\.(debug_|eh_frame|symtab|strtab|shstrtab|rela|note\.stapsdt|stab)"):
    """Name, offset and size of the parts that the debugger reads."""
    programs, sections, _, _, _, program_count, _, section_count, names_index = struct.unpack_from(">3I6H", image, 28)
    headers = [struct.unpack_from(">10I", image, sections + 40 * i) for i in range(section_count)]
    yield "header", 0, 52
    yield "header", programs, 32 * program_count
    yield "header", sections, 40 * section_count
    for name_offset, _, _, _, offset, size, *_ in headers:
        name = image[headers[names_index][4] + name_offset:].split(b"\0", 1)[0].decode()
        if size and re.match(wanted, name):
            yield from [(name, offset, size)] * (6 if name in (".debug_info", ".stab", ".stabstr") else 1)


XCOFF_SOURCE = """extern int imported(int);
int counter = 5, table[4] = {1, 2, 3, 4};
static int hidden;
struct pair { int first, second; } pairs[2];
int a_rather_long_function_name(int n) { hidden += n; return imported(n) + counter + pairs[1].second; }
static int helper(int n) { return n * table[n & 3]; }
int main(void) { return helper(a_rather_long_function_name(2)); }
"""


XCOFF_LIBRARY = "int base = 40;\nint imported(int n) { return n + base; }\n"


def xcoff_regions(image):
    """The headers, contents, relocations, line numbers, symbol table and string table of an XCOFF file."""
    section_count, _, symbols, symbol_count, aux_size = struct.unpack_from(">HIIIH", image, 2)
    yield "header", 0, 20
    yield "header", 20, aux_size
    yield "header", 20 + aux_size, 40 * section_count
    for index in range(section_count):
        at = 20 + aux_size + 40 * index
        if at + 40 > len(image):
            break
        name = image[at:at + 8].rstrip(b"\0").decode("latin-1")
        _, _, size, contents, relocs, lines, reloc_count, line_count, _ = struct.unpack_from(">3I3I2HI", image, at + 8)
        yield name, contents, size
        yield "relocations", relocs, 10 * reloc_count
        yield "line numbers", lines, 6 * line_count
    yield from [("symbols", symbols, 18 * symbol_count)] * 4
    yield "strings", symbols + 18 * symbol_count, len(image) - symbols - 18 * symbol_count


def damage_xcoff_symbols(chance, image, start, size):
    """Entries keep their shape, so that the damage reaches the counts of auxiliary entries, the classes, the section
    numbers, the name offsets and the links of csects, tags and ends."""
    for _ in range(chance.choice([1, 2, 4, 12])):
        entry = start + 18 * chance.randrange(max(size // 18, 1))
        if entry + 18 > start + size:
            continue
        field = chance.choice(["name", "value", "section", "class", "aux count", "aux word", "aux type"])
        if field == "name":
            struct.pack_into(">II", image, entry, 0, chance.choice([0, 1, 4, 0x7fffffff, chance.randrange(1 << 16)]))
        elif field == "value":
            struct.pack_into(">I", image, entry + 8, chance.choice([0, 0xffffffff, 0x00de1e00, chance.randrange(1 << 32)]))
        elif field == "section":
            struct.pack_into(">h", image, entry + 12, chance.choice([-2, -1, 0, 1, 2, 3, 99, -32768]))
        elif field == "class":
            image[entry + 16] = chance.choice([0, 2, 3, 6, 100, 101, 103, 107, 108, 109, 111, 143, 255])
        elif field == "aux count":
            image[entry + 17] = chance.choice([0, 1, 2, 255])
        elif field == "aux word":
            struct.pack_into(">I", image, entry + chance.choice([0, 4, 8, 12]),
                             chance.choice([0, 1, 0xffffffff, 0x7fffffff, chance.randrange(64)]))
        else:
            image[entry + 10] = chance.randrange(256)


def xcoff_archive(members, big, index):
    """An archive of MEMBERS (name, bytes) in either form, with a symbol index of INDEX (name, member number)."""
    width, fixed_size = (20, 128) if big else (12, 68)
    def number(value, size=width):
        return str(value).ljust(size).encode()
    image = bytearray(fixed_size)
    offsets = []
    for position, (name, data) in enumerate(members):
        offsets.append(len(image))
        header_size = (112 if big else 88) + len(name) + len(name) % 2 + 2
        end = len(image) + header_size + len(data) + len(data) % 2
        image += (number(len(data)) + number(end) + number(offsets[-2] if position else 0) +
                  number(0, 12) * 3 + number(644, 12) + number(len(name), 4) + name.encode() + b"\0" * (len(name) % 2) +
                  b"`\n" + data + b"\0" * (len(data) % 2))
    table_offset = len(image)
    index = [(name, member) for name, member in index if member < len(members)]
    names = b"".join(name.encode() + b"\0" for name, _ in members)
    table = number(len(members)) + b"".join(number(offset) for offset in offsets) + names + b"\0" * (len(names) % 2)
    index_offset = table_offset + (112 if big else 88) + 2 + len(table)
    image += (number(len(table)) + number(index_offset if index else 0) + number(offsets[-1] if offsets else 0) +
              number(0, 12) * 4 + number(0, 4) + b"`\n" + table)
    index = [(name, member) for name, member in index if member < len(members)]
    if index:
        word = 8 if big else 4
        symbols = b"".join(name.encode() + b"\0" for name, _ in index)
        body = (len(index).to_bytes(word, "big") + b"".join(offsets[member].to_bytes(word, "big") for _, member in index)
                + symbols)
        image += (number(len(body)) + number(0) + number(table_offset) + number(0, 12) * 4 + number(0, 4) + b"`\n" +
                  body)
    fixed = (b"<bigaf>\n" if big else b"<aiaff>\n") + number(table_offset) + number(index_offset if index else 0)
    fixed += (number(0) if big else b"") + number(offsets[0] if offsets else fixed_size) + number(offsets[-1] if offsets else 0)
    image[:len(fixed)] = fixed
    return image


STAB_TYPES = [0x00, 0x20, 0x24, 0x26, 0x28, 0x44, 0x64, 0x80, 0x82, 0x84, 0xa0, 0xa2, 0xc0, 0xc2, 0xe0, 0xe2, 0xe4]
STAB_CHARACTERS = b"0123456789()-,=:;\\?#@xsuefrak*&!~%/$._ "


def damage_stabs(chance, image, start, size, region):
    """Entries keep their shape, so that the damage reaches the string offsets, type numbers and nesting."""
    for _ in range(chance.choice([1, 2, 4, 12])):
        if region == ".stabstr":
            at = start + chance.randrange(size)
            image[at] = chance.choice(STAB_CHARACTERS + b"\0")
            continue
        entry = start + 12 * chance.randrange(max(size // 12, 1))
        if entry + 12 > start + size:
            continue
        field = chance.choice(["strx", "type", "desc", "value", "swap"])
        if field == "strx":
            struct.pack_into(">I", image, entry, chance.choice([0, 1, 0xffffffff, 0x7fffffff, chance.randrange(1 << 16)]))
        elif field == "type":
            image[entry + 4] = chance.choice(STAB_TYPES + [chance.randrange(256)])
        elif field == "desc":
            struct.pack_into(">H", image, entry + 6, chance.choice([0, 1, 0xffff, chance.randrange(1 << 16)]))
        elif field == "value":
            struct.pack_into(">I", image, entry + 8, chance.choice([0, 0xffffffff, 0x80000000, chance.randrange(1 << 32)]))
        else:
            other = start + 12 * chance.randrange(max(size // 12, 1))
            if other + 12 <= start + size:
                image[entry:entry + 12], image[other:other + 12] = image[other:other + 12], image[entry:entry + 12]


def damage_groups(chance, image, start):
    """A group keeps its shape while what it names goes wrong: a member that does not exist, is another group or is
    in a group already, a size that no members fill, a signature that is no symbol."""
    _, sections, _, _, _, _, _, section_count, _ = struct.unpack_from(">3I6H", image, 28)
    headers = [(sections + 40 * i, *struct.unpack_from(">10I", image, sections + 40 * i)) for i in range(section_count)]
    groups = [header for header in headers if header[2] == 17 and header[6] >= 8]
    group = next((header for header in groups if header[5] == start), None)
    if group is None:
        return damage(chance, image, start, 4)
    at, size = group[0], group[6]
    member = start + 4 * chance.randrange(1, size // 4)
    fault = chance.choice(["member", "other group", "shared member", "size", "entry size", "signature", "flags"])
    if fault == "member":
        struct.pack_into(">I", image, member, chance.choice([0, section_count, section_count + 1, 0xffffffff]))
    elif fault == "other group":
        struct.pack_into(">I", image, member, headers.index(chance.choice(groups)))
    elif fault == "shared member":
        other = chance.choice(groups)
        image[member:member + 4] = image[other[5] + 4:other[5] + 8]
    elif fault == "size":
        struct.pack_into(">I", image, at + 20, chance.choice([0, 4, size - 4, size + 4, 0xfffffffc]))
    elif fault == "entry size":
        struct.pack_into(">I", image, at + 36, chance.choice([0, 1, 8]))
    elif fault == "signature":
        struct.pack_into(">I", image, at + 28, chance.choice([0, 1, 0xffff, 0xffffffff, group[8] + 1]))
    else:
        struct.pack_into(">I", image, start, chance.choice([0, 2, 0xffffffff]))


def archive_regions(image):
    """The global header, each member header, the symbol index and the long-name table of an archive."""
    yield "magic", 0, 8
    at = 8
    while at + 60 <= len(image):
        header = image[at:at + 60]
        try:
            size = int(header[48:58].split()[0])
        except (ValueError, IndexError):
            break
        yield "header", at, 60
        name = header[:16].rstrip()
        if name in (b"/", b"//") and size:
            yield ("index" if name == b"/" else "names"), at + 60, min(size, len(image) - at - 60)
        at += 60 + size + size % 2


def dwarf1_sections(chance):
    """A ".debug" and a ".line" section of DWARF 1: units, each with functions and a line table."""
    debug, line = bytearray(), bytearray()
    for unit in range(chance.randrange(1, 4)):
        low = 0x1000 + 0x100 * unit
        head_body = b"\x00\x38u%d.c\x00" % unit + struct.pack(">HIHIHI", 0x0111, low, 0x0121, low + 0x40, 0x0106,
                                                               len(line))
        head_size = 12 + len(head_body)  # length, tag, and the sibling attribute, before the body
        children = bytearray()
        for function in range(chance.randrange(0, 3)):
            start = len(debug) + head_size + len(children)
            body = b"\x00\x38f%d\x00" % function + struct.pack(">HIHI", 0x0111, low + 0x10 * function, 0x0121,
                                                                low + 0x10 * function + 0x10)
            children += struct.pack(">IHHI", 12 + len(body), 6, 0x0012, start + 12 + len(body)) + body
        children += struct.pack(">I", 4)
        sibling = len(debug) + head_size + len(children)
        debug += struct.pack(">IHHI", head_size, 0x11, 0x0012, sibling) + head_body + children
        line += struct.pack(">II", 8 + 40, low) + b"".join(struct.pack(">IHI", 10 + 2 * row, 0, 0x10 * row)
                                                           for row in range(4))
    return bytes(debug), bytes(line)


def damage(chance, image, start, size):
    for _ in range(chance.choice([1, 1, 2, 4, 12])):
        at = start + chance.randrange(size)
        patch = chance.choice([bytes([chance.randrange(256)]), bytes([image[at] ^ 1 << chance.randrange(8)]),
                               bytes([(image[at] + chance.choice([1, -1])) % 256]), b"\0", b"\xff" * 4, b"\x7f\xff\xff\xff",
                               b"\x80" * 9, image[start + chance.randrange(size):][:4]])[:len(image) - at]
        image[at:at + len(patch)] = patch


def stub_records(image):
    """The prefix and raw reply of each record of the remote probe's file."""
    records, at = [], 8
    while at + 2 <= len(image):
        (size,) = struct.unpack_from(">H", image, at)
        prefix, at = image[at + 2:at + 2 + size], at + 2 + size
        if at + 4 > len(image):
            break
        (size,) = struct.unpack_from(">I", image, at)
        records.append([prefix, image[at + 4:at + 4 + size]])
        at += 4 + size
    return records


def stub_frame(body, start=b"$"):
    return start + body + b"#%02x" % (sum(body) & 0xff)


def damage_reply(chance, raw):
    """What a lying stub sends instead of its answer."""
    frame_start = max(raw.find(b"$"), 0)
    body_end = raw.find(b"#", frame_start)
    body_end = len(raw) if body_end < 0 else body_end
    inside = frame_start + 1 + chance.randrange(max(body_end - frame_start - 1, 1))
    kind = chance.choice(["bytes", "checksum", "run length", "escape", "restart", "over-long", "cut", "silent",
                          "nak", "notification", "register count"])
    if kind == "bytes" and raw:
        image = bytearray(raw)
        damage(chance, image, 0, len(image))
        return bytes(image)
    if kind == "checksum":
        return raw[:body_end + 1] + chance.choice([b"zz", b"00", b"f", b""])
    if kind == "run length":  # a count below one, past the end, or with nothing to repeat
        code = b"*" + bytes([chance.choice([0x00, 0x1d, 0x1e, 0x20, 0x7e, 0xff])])
        where = chance.choice([frame_start + 1, inside])
        return raw[:where] + code * chance.choice([1, 1, 300]) + raw[where:]
    if kind == "escape":
        return raw[:body_end] + b"}" + raw[body_end:]
    if kind == "restart":
        return raw[:inside] + b"$" + raw[inside:]
    if kind == "over-long":
        size = chance.choice([16385, 70000, (1 << 20) + 7])
        body = chance.choice([b"5" * size, b"l" + b"}" * size, b"5" + b"*~" * (size // 90)])
        return b"+" + stub_frame(body)
    if kind == "cut":
        return raw[:chance.randrange(len(raw) + 1)]
    if kind == "silent":
        return b""
    if kind == "nak":
        return b"-" * chance.choice([1, 4]) + raw
    if kind == "notification":
        body = chance.choice([b"Stop:T05", b"Stop:W00", b"Stop:Fopen,0/1,601,1a4", b"Stop:T05zz", b"vStopped"])
        return stub_frame(body, b"%") * chance.choice([1, 2]) + raw
    # A "g" reply, or any other, that is some characters longer or shorter than it should be.
    body, change = raw[frame_start + 1:body_end], chance.choice([-2, -1, 1, 2, 8])
    body = body + b"0" * change if change > 0 else body[:max(len(body) + change, 0)]
    return raw[:frame_start] + stub_frame(body)


def mangle(chance, line, corpus):
    for _ in range(chance.choice([1, 1, 2, 3])):
        tokens = re.findall(r"\w+|\s+|.", line) or [""]
        at = chance.randrange(min(2, len(tokens) - 1), len(tokens))
        other = chance.choice(corpus).partition(" ")[2]
        tokens[at] = chance.choice([chance.choice(WORDS)] * 4 + [
            "", tokens[at] * 2, tokens[at] * 3000, tokens[at] + " " + chance.choice(WORDS), other, f"({other})",
            chance.choice(WORDS) + tokens[at], chr(chance.randrange(32, 256))])
        line = "".join(tokens[:at + 1] if chance.random() < 0.1 else tokens)[:20000]
    return line


def mangle_session(chance, lines, corpus):
    """Keeps the lines, so that the session still gets somewhere, and puts mutants between them."""
    result = []
    for line in lines:
        if not UNSAFE.search(line):
            mutants = (mangle(chance, chance.choice([line, line, chance.choice(corpus)]), corpus) for _ in range(2))
            result += [mutant for mutant in mutants if not UNSAFE.search(mutant) and not mutant.endswith("\\")] + [line]
    return result


def trace_file_image(chance):
    """A small trace file of the program "counting", with a tracepoint at f and three frames."""
    def frame(*blocks):
        data = b"".join(blocks)
        return struct.pack(">hI", 1, len(data)) + data

    def memory(address, contents):
        return b"M" + struct.pack(">QH", address, len(contents)) + contents

    f, total, pairs = 0x1001018c, 0x100221e8, 0x100221d4
    definitions = ["R 19c", "status 0;tstop:0;tframes:3;tcreated:3;tfree:100;tsize:1000;circular:1",
                   "tsv 1:5:0:" + b"v".hex(), f"tp T1:{f:x}:E:0:0", f"tp A1:{f:x}:M-1,{total:08x},4",
                   f"tp Z1:{f:x}:at:0:1:" + b"f".hex(), f"tp Z1:{f:x}:cmd:0:d:" + b"collect total".hex(),
                   f"tp V1:{f:x}:3:40"]
    definitions = [mangle(chance, line, WORDS) if chance.random() < 0.2 else line for line in definitions]
    frames = [frame(memory(total, struct.pack(">i", 10)), b"V" + struct.pack(">iq", 1, 7)),
              frame(b"R" + bytes(chance.randrange(256) for _ in range(0x19c)), memory(pairs, bytes(range(16)))),
              frame(memory(total - 2, bytes(8)), memory(0x100000d4, b"abcd"))]
    image = bytearray(b"\x7fTRACE0\n" + "".join(line + "\n" for line in definitions).encode("latin-1") + b"\n")
    start = len(image)
    image += b"".join(frames) + b"\0\0\0\0"
    if chance.random() < 0.8:
        damage(chance, image, start if chance.random() < 0.7 else 0, len(image) - start)
    return image[:chance.randrange(len(image))] if chance.random() < 0.1 else image


CORE_SESSION = """core-file core
info threads
backtrace full
info registers
info all-registers
info auxv
print total
print pairs
x/8x $sp
info files
record restore core
info record
reverse-stepi
continue
record goto start
record stop
core-file""".split("\n")


def core_notes(image):
    """Offset, size, type and name size of each note of a core file's PT_NOTE segments, and the program headers."""
    phoff, phentsize, phnum = struct.unpack_from(">I", image, 28)[0], *struct.unpack_from(">HH", image, 42)
    headers, notes = [], []
    for index in range(phnum):
        at = phoff + index * phentsize
        if at + 32 > len(image):
            break
        kind, offset, _, _, filesz = struct.unpack_from(">5I", image, at)
        headers.append((at, kind, offset, filesz))
        if kind != 4:
            continue
        cursor, end = offset, min(offset + filesz, len(image))
        while cursor + 12 <= end:
            namesz, descsz, note_type = struct.unpack_from(">3I", image, cursor)
            notes.append((cursor, 12 + (namesz + 3 & ~3) + (descsz + 3 & ~3), note_type, namesz))
            cursor += 12 + (namesz + 3 & ~3) + (descsz + 3 & ~3)
    return headers, notes


def record_log(chance):
    """A saved execution log of a few instructions of "counting", some of whose entries are nonsense."""
    log = bytearray(struct.pack(">I", 0x20091016 if chance.random() < 0.9 else chance.randrange(1 << 32)))
    for number in range(1, chance.randrange(2, 12)):
        for _ in range(chance.randrange(3)):
            if chance.random() < 0.5:
                log += struct.pack(">BI", 1, chance.choice([1, 3, 31, 64, 65, 70, 106, 171, 172, 1 << 20]))
                log += bytes(chance.choice([4, 8, 16]))
            else:
                length = chance.choice([1, 4, 8, 4096, 0x7fffffff])
                log += struct.pack(">BIQ", 2, length, chance.choice([0x100221e8, 0x7f7fff90, 0, 0xfffffffc, 1 << 40]))
                log += bytes(min(length, 16))
        log += struct.pack(">BII", chance.choice([0] * 9 + [7]), chance.choice([0, 0, 5, 11]), number)
    return log


def core_image(chance, folder):
    """A core file of "counting" stopped in f, damaged in its notes, its program headers or its contents, and
    perhaps carrying an execution log in a segment of its own."""
    shutil.copy(PROGRAMS / "counting.clang-O0", folder / "counting")
    subprocess.run([KIV, *SETUP, "--batch", "-ex", "break f if i == 3", "-ex", "run", "-ex", "gcore core",
                    "counting"], cwd=folder, capture_output=True, check=True)
    image = bytearray((folder / "core").read_bytes())
    if chance.random() < 0.4:
        # The log goes at the end, behind a copy of the program headers with an entry for it first, where the
        # debugger puts it.
        log = record_log(chance)
        headers = image[52:52 + 32 * struct.unpack_from(">H", image, 44)[0]]
        at = len(image) + len(log)
        image += log + struct.pack(">8I", 0, len(image), 0, 0, len(log), 0, 4, 1) + headers
        struct.pack_into(">I", image, 28, at)
        struct.pack_into(">H", image, 44, len(headers) // 32 + 1)
    headers, notes = core_notes(image)
    what = chance.choice(["note", "note", "note size", "missing registers", "segment", "contents"])
    if what == "note" and notes:
        at, size, _, _ = chance.choice(notes)
        damage(chance, image, at, size)
    elif what == "note size" and notes:
        # A descriptor of another size than its kind has.
        at, _, _, _ = chance.choice(notes)
        struct.pack_into(">I", image, at + 4, chance.choice([0, 1, 4, 191, 193, 267, 269, 0x10000, 0xffffffff]))
    elif what == "missing registers" and notes:
        for at, _, note_type, _ in notes:
            if note_type in (1, 2) and chance.random() < 0.8:
                struct.pack_into(">I", image, at + 8, 0x99)
    elif what == "segment" and headers:
        # A segment that reaches past the end of the file, or starts there.
        at, _, offset, filesz = chance.choice(headers)
        field = chance.choice([4, 16, 20])
        struct.pack_into(">I", image, at + field, chance.choice([len(image), len(image) - 1, 0xfffffff0,
                                                                 filesz + 0x100000, offset + filesz * 2]))
    else:
        damage(chance, image, 0, len(image))
    (folder / "core").write_bytes(image[:chance.randrange(len(image))] if chance.random() < 0.05 else image)
    return ["counting"], CORE_SESSION


class Cases:
    """Each kind of case fills a folder, and returns the debugger's arguments and the lines of its input."""

    def __init__(self, program_pattern="*"):
        self.programs = sorted(path for path in PROGRAMS.glob("*-O*") if path.is_file() and path.match(program_pattern))
        self.transcripts = sorted((TESTS / "sessions").rglob("*.kiv"))
        lines = {exchange.input[0] for path in self.transcripts
                 for exchange in Transcript(path.read_text(encoding="latin-1")).exchanges if len(exchange.input) == 1}
        self.corpus = sorted(line for line in lines if line and not UNSAFE.search(line))

    def object_file(self, chance, folder):
        image = bytearray(chance.choice(self.programs).read_bytes())
        region, start, size = chance.choice([region for region in elf_regions(image) if region[2]])
        if region.startswith(".stab") and chance.random() < 0.7:
            damage_stabs(chance, image, start, size, region)
        else:
            damage(chance, image, start, size)
        (folder / "damaged").write_bytes(image[:chance.randrange(len(image))] if chance.random() < 0.02 else image)
        (folder / "damaged").chmod(0o755)
        options = ["-readnow"] if chance.random() < 0.2 else []
        return [*options, "damaged"], (INSPECT if region == "header" else RUN + "\n" + INSPECT).split("\n")

    def probe_notes(self, chance, folder):
        image = bytearray((PROGRAMS / "probes.clang-O0").read_bytes())
        _, start, size = next(region for region in elf_regions(image) if region[0] == ".note.stapsdt")
        damage(chance, image, start, size)
        (folder / "damaged").write_bytes(image)
        return ["damaged"], PROBE_SESSION

    def jit_list(self, chance, folder):
        """The program announces its image with a list that may loop, a size that is a lie, or bytes of no ELF file,
        and the image itself may be damaged."""
        image = bytearray((PROGRAMS / "jit.clang-O0").read_bytes())
        start = image.find(b"\x7fELF\x01\x02\x01", 1)
        if start > 0 and chance.random() < 0.7:
            damage(chance, image, start, 0x180)
        (folder / "jit").write_bytes(image)
        (folder / "jit").chmod(0o755)
        spoilers = " ".join(word for word in ("cycle", "huge", "foreign") if chance.random() < 0.4)
        return ["jit"], [line.replace("SPOILERS", spoilers) for line in JIT_SESSION]

    def image_file(self, chance, folder):
        program, form = PROGRAMS / "recursion.clang-O0", chance.choice(["srec", "ihex", "tekhex"])
        subprocess.run([KIV, *SETUP, "--batch", "-ex", f"dump {form} memory image fib main", program], cwd=folder,
                       capture_output=True, check=True)
        image = bytearray((folder / "image").read_bytes())
        for _ in range(chance.choice([1, 2, 8])):
            image[chance.randrange(len(image))] = chance.choice(b"0123456789ABCDEFS:%$ \n\xff")
        (folder / "image").write_bytes(image[:chance.randrange(len(image))] if chance.random() < 0.2 else image)
        return [program], ["start", "restore image", "kill", "file image", "info files", "info functions",
                           "maintenance info sections"]

    def archive_file(self, chance, folder):
        objects = sorted((PROGRAMS / "objects").rglob("*.o"))
        names = []
        for index, source in enumerate(chance.sample(objects, min(len(objects), chance.randrange(1, 5)))):
            name = "a-member-with-a-rather-long-name-%d.o" % index if chance.random() < 0.5 else "m%d.o" % index
            shutil.copy(source, folder / name)
            names.append(name)
        if chance.random() < 0.3:
            (folder / "odd.txt").write_bytes(b"odd")
            names.append("odd.txt")
        subprocess.run(["llvm-ar", "rcs" + ("T" if chance.random() < 0.1 else ""), "lib.a", *names], cwd=folder,
                       check=True, capture_output=True)
        image = bytearray((folder / "lib.a").read_bytes())
        _, start, size = chance.choice([region for region in archive_regions(image) if region[2]])
        damage(chance, image, start, size)
        (folder / "lib.a").write_bytes(image[:chance.randrange(len(image))] if chance.random() < 0.05 else image)
        return [PROBE, "lib.a"], []

    def line_file(self, chance, folder):
        if chance.random() < 0.3:
            debug, line = dwarf1_sections(chance)
            (folder / "dwarf1.yaml").write_text(
                "--- !ELF\nFileHeader: {Class: ELFCLASS32, Machine: EM_PPC, Type: ET_EXEC, Data: ELFDATA2MSB}\n"
                "Sections:\n  - {Name: .text, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_EXECINSTR], Address: 0x1000,"
                " Size: 0x400}\n"
                f"  - {{Name: .debug, Type: SHT_PROGBITS, Content: '{debug.hex()}'}}\n"
                f"  - {{Name: .line, Type: SHT_PROGBITS, Content: '{line.hex()}'}}\n")
            subprocess.run(["yaml2obj", "dwarf1.yaml", "-o", "damaged"], cwd=folder, check=True, capture_output=True)
            wanted = r"\.(debug|line)$"
            image = bytearray((folder / "damaged").read_bytes())
        else:
            sources = self.programs + sorted((PROGRAMS / "objects").rglob("*.o"))
            image = bytearray(chance.choice(sources).read_bytes())
            wanted = r"\.debug_(line|info|abbrev|ranges|str)$"
        regions = [region for region in elf_regions(image, wanted) if region[2] and region[0] != "header"]
        if regions:
            _, start, size = chance.choice(regions)
            damage(chance, image, start, size)
        (folder / "damaged").write_bytes(image)
        return [PROBE, "damaged"], []

    def linked_object(self, chance, folder):
        """One program's objects, one of them damaged in its symbols, relocations, groups, frames or versions, linked
        with the run-time."""
        folders = sorted(path for path in (PROGRAMS / "objects").iterdir() if path.is_dir() and path.name != "runtime")
        names = []
        for source in sorted(chance.choice(folders).glob("*.o")):
            shutil.copy(source, folder / source.name)
            names.append(source.name)
        runtime = sorted((PROGRAMS / "objects" / "runtime").glob("*.o"))
        subprocess.run(["llvm-ar", "rcs", "runtime.a", *map(str, runtime)], cwd=folder, check=True,
                       capture_output=True)
        victim = folder / chance.choice(names)
        image = bytearray(victim.read_bytes())
        wanted = r"\.(symtab|strtab|rela|eh_frame|group|gnu\.version|text|data|debug_info)"
        regions = [region for region in elf_regions(image, wanted) if region[2]]
        groups = [region for region in regions if region[0] == ".group"]
        if groups and chance.random() < 0.2:
            regions = groups  # they are small beside the rest, but what they name reaches every part of a link
        if regions:
            region, start, size = chance.choice(regions)
            if region == ".group" and chance.random() < 0.7:
                damage_groups(chance, image, start)
            else:
                damage(chance, image, start, size)
        victim.write_bytes(image[:chance.randrange(len(image))] if chance.random() < 0.03 else image)
        if chance.random() < 0.3:
            # A library with versions, which the link reads for its symbols.
            (folder / "lib.c").write_text("int greet(void) { return 1; }\nint old(void) { return 2; }\n")
            (folder / "lib.map").write_text("V1 { global: old; };\nV2 { global: greet; } V1;\n")
            subprocess.run("clang --target=powerpc-unknown-eabi -fPIC -c lib.c -o lib.o && ld.lld -shared "
                           "--version-script=lib.map lib.o -o lib.so", shell=True, cwd=folder, check=True,
                           capture_output=True)
            library = bytearray((folder / "lib.so").read_bytes())
            regions = [region for region in elf_regions(library, r"\.(gnu\.version|dynsym|dynstr|dynamic)")
                       if region[2]]
            _, start, size = chance.choice(regions)
            damage(chance, library, start, size)
            (folder / "lib.so").write_bytes(library)
            names.append("lib.so")
        options = [option for option in ("--gc-sections", "--eh-frame-hdr") if chance.random() < 0.5]
        roll = chance.random()
        if roll < 0.15:
            options += [chance.choice(["-r", "--emit-relocs"])]  # the relocations go into the output
        elif roll < 0.45:
            # A shared object of the damaged objects, with versions from a script.
            (folder / "out.map").write_text("V1 { global: main; f*; local: *; };\nV2 { global: g*; } V1;\n")
            options += ["--shared", "--soname", "libout.so", "--version-script", "out.map",
                        "--hash-style", chance.choice(["sysv", "gnu", "both"])]
        return [LINKER, *options, "-o", "linked", *names, "runtime.a"], []

    def xcoff_file(self, chance, folder):
        """An XCOFF object, executable or archive, read by the library alone or opened by the debugger."""
        (folder / "x.c").write_text(XCOFF_SOURCE)
        debug = chance.choice(["", "-gdwarf-4"])
        subprocess.run(f"clang --target=powerpc-ibm-aix -fintegrated-as {debug} -c x.c -o x.o", shell=True,
                       cwd=folder, check=True, capture_output=True)
        image = bytearray((folder / "x.o").read_bytes())
        form = chance.choice(["object", "object", "executable", "small archive", "big archive"])
        if form == "executable":
            # The object's own sections as an executable, and the loader section of a shared one.
            image[18:20] = chance.choice([b"\x00\x02", b"\x20\x02"])
        if form.endswith("archive"):
            members = [("x.o", bytes(image)), ("a-member-with-a-rather-long-name.o", bytes(image)), ("odd", b"odd")]
            index = [(".main", 0), ("counter", 0), ("table", 1)]
            archive = xcoff_archive(members[:chance.randrange(4)], form.startswith("big"), index if chance.random() < 0.7 else [])
            regions = [("fixed", 0, 128 if form.startswith("big") else 68)]
            at = regions[0][2]
            while at + 112 <= len(archive) and archive[at:at + 1].isdigit():
                regions.append(("member", at, 112 if form.startswith("big") else 88))
                at = archive.find(b"`\n", at) + 2 + int(archive[at:at + 20 if form.startswith("big") else at + 12].split()[0] or 0)
                at += at % 2
            _, start, size = chance.choice(regions)
            if chance.random() < 0.3 and len(regions) > 1:
                # A chain that points back at a member.
                _, start, _ = chance.choice(regions[1:])
                width = 20 if form.startswith("big") else 12
                archive[start + width:start + 2 * width] = str(chance.choice(regions[1:])[1]).ljust(width).encode()
            else:
                damage(chance, archive, start, size)
            (folder / "lib.a").write_bytes(archive)
            return [PROBE, "lib.a"], []
        region, start, size = chance.choice([region for region in xcoff_regions(image) if region[2] > 0])
        if region == "symbols" and chance.random() < 0.7:
            damage_xcoff_symbols(chance, image, start, size)
        else:
            damage(chance, image, start, size)
        (folder / "damaged").write_bytes(image[:chance.randrange(len(image))] if chance.random() < 0.03 else image)
        if chance.random() < 0.5:
            return [PROBE, "damaged"], []
        return ["damaged"], ["info files", "maintenance info sections", "x/4x 0", "symbol-file damaged",
                             "exec-file damaged", "info symbol 0"]

    def xcoff_link(self, chance, folder):
        """An XCOFF object that calls a function of a shared object, either alone or in an archive with an object, one
        of the inputs damaged in its headers, symbols, relocations, line numbers or loader section, linked by the
        library's XCOFF linker."""
        (folder / "x.c").write_text(XCOFF_SOURCE)
        (folder / "lib.c").write_text(XCOFF_LIBRARY)
        debug = chance.choice(["", "-gdwarf-4"])
        subprocess.run(f"clang --target=powerpc-ibm-aix -fintegrated-as {debug} -O1 -c x.c -o x.o && "
                       "clang --target=powerpc-ibm-aix -fintegrated-as -O1 -c lib.c -o lib.o", shell=True,
                       cwd=folder, check=True, capture_output=True)
        subprocess.run([LINKER, "--xcoff", "--shared", "--entry", "imported", "--export", "imported", "--export",
                        "base", "-o", "shr.o", "lib.o"], cwd=folder, check=True, capture_output=True)
        names = ["x.o", "shr.o"]
        if chance.random() < 0.4:
            members = [("shr.o", (folder / "shr.o").read_bytes()), ("lib.o", (folder / "lib.o").read_bytes())]
            index = [("imported", 1), (".imported", 1), ("base", 1)] if chance.random() < 0.7 else []
            (folder / "lib.a").write_bytes(xcoff_archive(members[:chance.randrange(1, 3)], chance.random() < 0.5,
                                                         index))
            names = ["x.o", "lib.a"]
        victim = folder / chance.choice(names)
        image = bytearray(victim.read_bytes())
        if victim.name == "lib.a":
            damage(chance, image, 0, len(image))
        else:
            region, start, size = chance.choice([region for region in xcoff_regions(image) if region[2] > 0])
            if region == "symbols" and chance.random() < 0.7:
                damage_xcoff_symbols(chance, image, start, size)
            else:
                damage(chance, image, start, size)
        victim.write_bytes(image[:chance.randrange(len(image))] if chance.random() < 0.03 else image)
        options = [option for option in ("--gc-sections", "--shared") if chance.random() < 0.3]
        return [LINKER, "--xcoff", *options, "--entry", "main", "--export", "a_rather_long_function_name", "-o",
                "linked", *names], []

    def ecoff_tables(self, chance, folder):
        """The sample tables of ECOFF symbolic debugging information, one table damaged, read and expanded."""
        subprocess.run([ECOFF_PROBE, "--sample", "tables"], cwd=folder, check=True, capture_output=True)
        image = bytearray((folder / "tables").read_bytes())
        regions = [struct.unpack_from(">II", image, 24 + 8 * table) for table in range(9)]
        start, size = chance.choice([region for region in regions if region[1]])
        damage(chance, image, start, size)
        if chance.random() < 0.1:
            damage(chance, image, 8, 16)  # the counts of the symbolic header
        (folder / "tables").write_bytes(image)
        return [ECOFF_PROBE, "tables"], []

    def hostile_stub(self, chance, folder):
        """A remote session against a stub that lies: a few of its answers damaged."""
        shutil.copy(PROGRAMS / "stepping.clang-O0", folder / "stepping")
        subprocess.run([REMOTE_PROBE, "--sample", "stepping", "replies"], cwd=folder, check=True, capture_output=True)
        records = stub_records((folder / "replies").read_bytes())
        for _ in range(chance.choice([1, 1, 2, 3, 6])):
            record = chance.choice(records)
            record[1] = damage_reply(chance, record[1])
        image = b"KIVSTUB1" + b"".join(struct.pack(">H", len(prefix)) + prefix + struct.pack(">I", len(raw)) + raw
                                      for prefix, raw in records)
        if chance.random() < 0.05:
            image = image[:chance.randrange(len(image))]
        (folder / "replies").write_bytes(image)
        return [REMOTE_PROBE, "stepping", "replies"], []

    def commands(self, chance, folder):
        text = chance.choice(self.transcripts).read_text(encoding="latin-1")
        named = Transcript(text).programs("program")
        build = chance.choice(named[0][1]) if named else ""
        transcript = Transcript(expand_words(text, BUILD, build, folder))
        for name, file_lines in transcript.files.items():
            transcript.files[name] = [line for line in file_lines if not re.match(r"\s*" + DELIBERATE, line, re.I)]
        prepare_directory(transcript, folder, PROGRAMS, build)
        lines = [exchange.input[0] for exchange in transcript.exchanges if len(exchange.input) == 1]
        return [name for name, _ in named], mangle_session(chance, lines, self.corpus)

    def trace_file(self, chance, folder):
        shutil.copy(PROGRAMS / "counting.clang-O0", folder / "counting")
        (folder / "t.tf").write_bytes(trace_file_image(chance))
        return ["counting"], mangle_session(chance, TRACE_COMMANDS, TRACE_COMMANDS + self.corpus)

    def agent_expression(self, chance, folder):
        shutil.copy(PROGRAMS / "counting.clang-O0", folder / "counting")
        return ["counting"], mangle_session(chance, AGENT_SESSION, AGENT_SESSION)

    def core_file(self, chance, folder):
        return core_image(chance, folder)

    def machine_interface(self, chance, folder):
        shutil.copy(PROGRAMS / "front_end.clang-O0", folder / "front_end")
        return ["-i=" + chance.choice(["mi1", "mi2"]), "front_end"], mangle_session(chance, MI_SESSION, MI_SESSION)


KINDS = (["object_file"] * 13 + ["commands"] * 5 +
         ["image_file", "machine_interface", "probe_notes", "jit_list", "archive_file", "line_file", "trace_file",
          "agent_expression", "linked_object", "xcoff_file", "xcoff_link"] + ["core_file"] * 2)
KINDS += ["ecoff_tables", "hostile_stub"]


def limit_resources(process):
    resource.prlimit(process.pid, resource.RLIMIT_FSIZE, (OUTPUT_LIMIT * 8,) * 2)
    if not SANITIZED:  # a sanitizer needs the address space, and has a limit of its own
        resource.prlimit(process.pid, resource.RLIMIT_AS, (MEMORY_LIMIT_MIB << 20,) * 2)


def wait_with_patience(process, output, patience):
    """A command may rightly never end, as "while 1" does not; but then an interrupt must end it."""
    waited = interrupts = 0
    while interrupts < 40:
        try:
            process.wait(0.5)
            return "interrupted" if interrupts else "passed"
        except subprocess.TimeoutExpired:
            waited += 0.5
        if waited >= patience or output.stat().st_size > OUTPUT_LIMIT:
            process.send_signal(signal.SIGINT)
            interrupts += 1
    process.kill()
    process.wait()
    return "hang"


def judge(folder, arguments, lines, patience):
    """ARGUMENTS are the debugger's, unless they begin with another program of the build."""
    (folder / "input").write_text("".join(line + "\n" for line in lines), encoding="latin-1")
    program = [] if arguments and arguments[0] in (PROBE, LINKER, ECOFF_PROBE, REMOTE_PROBE) else [KIV, *SETUP]
    command = [str(word) for word in (*program, *arguments)]
    (folder / "again").write_text(f'cd "$(dirname "$0")" && "${{@:-env}}" {shlex.join(command)} < input\n')
    limits = f"hard_rss_limit_mb={MEMORY_LIMIT_MIB}:max_allocation_size_mb={MEMORY_LIMIT_MIB}"
    environment = clean_environment(folder) | {"PATH": "", "ASAN_OPTIONS": limits, "UBSAN_OPTIONS": "print_stacktrace=1"}
    with open(folder / "input") as script, open(folder / "output", "w") as output:
        process = subprocess.Popen(command, stdin=script, stdout=output, stderr=output, cwd=folder, env=environment)
    limit_resources(process)
    verdict = wait_with_patience(process, folder / "output", patience)
    if trouble := TROUBLE.search((folder / "output").read_bytes()[-OUTPUT_LIMIT // 10:]):
        return trouble[0].decode("latin-1")[-160:]
    refused = arguments and arguments[0] == LINKER and process.returncode == 1  # the link failed with a reason
    return f"exit status {process.returncode}" if process.returncode != 0 and not refused and verdict != "hang" else verdict


def run_case(cases, number, options):
    chance = random.Random(number)
    kind = options.kind or KINDS[number % len(KINDS)]
    with tempfile.TemporaryDirectory() as name:
        folder = pathlib.Path(name).resolve()
        arguments, lines = getattr(cases, kind)(chance, folder)
        verdict = judge(folder, arguments, lines, options.patience)
        # Only a command that was typed may ask for endless work. A file may not, unless it is the program that loops.
        if verdict == "interrupted" and kind.endswith("file") and b"signal SIGINT" not in (folder / "output").read_bytes():
            verdict = "slow"
        if verdict not in ("passed", "interrupted"):
            print(f"case {number} ({kind}): {verdict}", flush=True)
            if options.keep:
                shutil.copytree(folder, options.keep / str(number), symlinks=True, dirs_exist_ok=True)
    return kind, len(lines), verdict if verdict in ("passed", "interrupted") else "FAILED"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--first", type=int, default=0)
    parser.add_argument("--cases", type=int, default=100)
    parser.add_argument("--kind", choices=sorted(set(KINDS)))
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--patience", type=float, default=20, help="seconds before a session is interrupted")
    parser.add_argument("--keep", type=pathlib.Path)
    parser.add_argument("--programs", default="*", help="the damaged files are made of these programs only")
    options = parser.parse_args()

    cases = Cases(options.programs)
    tallies = collections.defaultdict(collections.Counter)
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        numbers = range(options.first, options.first + options.cases)
        for kind, line_count, verdict in pool.map(lambda number: run_case(cases, number, options), numbers):
            tallies[kind].update({verdict: 1, "lines of input": line_count})
    for kind, tally in sorted(tallies.items()):
        print(f"{kind}: " + ", ".join(f"{count} {what}" for what, count in sorted(tally.items())))
    return any(tally["FAILED"] for tally in tallies.values())


sys.exit(main())
