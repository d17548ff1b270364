#!/usr/bin/env python3
"""Random sessions of the machine interface, as a careless or hostile front end would hold them.

usage: mi_campaign.py BUILD FIRST_SEED COUNT [JOBS] [--kiv KIV] [--keep FOLDER] [--lines N]
       mi_campaign.py --replay BUILD SEED [--lines N]

Each seed gives one session over pipes with the test program front_end: lines made of real commands, mangled
commands and random bytes. Every line that the debugger writes must be a well-formed record, every input line must
end with an answer that begins with its token, and the debugger must neither die nor stop answering. A failing
seed is printed with the fault and the last lines of its session; with --keep its whole transcript is written to
FOLDER/SEED.log. With --replay, a seed's input lines are printed."""
import argparse
import concurrent.futures
import os
import pathlib
import random
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

PATIENCE = 20  # seconds for one line's answer
NUDGE = 4  # seconds after which a line is taken to be waiting for more input
SENTINEL = "424242"


class Malformed(Exception):
    pass


# The grammar of the output, read strictly.
class Reader:
    def __init__(self, text):
        self.text, self.at = text, 0

    def fail(self, what):
        raise Malformed(f"{what} at column {self.at}: {self.text!r}")

    def peek(self):
        return self.text[self.at] if self.at < len(self.text) else ""

    def expect(self, c):
        if self.peek() != c:
            self.fail(f"expected {c!r}")
        self.at += 1

    def c_string(self):
        self.expect('"')
        while True:
            c = self.peek()
            if c == "":
                self.fail("unterminated string")
            self.at += 1
            if c == '"':
                return
            if c == "\\":
                e = self.peek()
                if e in "abtnfre\"\\":
                    self.at += 1
                elif re.match(r"[0-3][0-7][0-7]", self.text[self.at:self.at + 3]):
                    self.at += 3
                else:
                    self.fail("bad escape")
            elif not 32 <= ord(c) <= 126:
                self.fail(f"raw byte {ord(c)}")

    def name(self):
        m = re.compile(r"[A-Za-z_][A-Za-z0-9_-]*").match(self.text, self.at)
        if not m:
            self.fail("expected a name")
        self.at = m.end()

    def result(self):
        start = self.at
        self.name()
        named = self.text[start:self.at]
        self.expect("=")
        self.value()
        return named

    def member(self, after):
        """A result; after a breakpoint, in the first two versions, the tuples of its locations have no names."""
        if after == "bkpt" and self.peek() == "{":
            self.value()
            return after
        return self.result()

    def value(self):
        c = self.peek()
        if c == '"':
            self.c_string()
        elif c == "{":
            self.at += 1
            if self.peek() != "}":
                self.result()
                while self.peek() == ",":
                    self.at += 1
                    self.result()
            self.expect("}")
        elif c == "[":
            self.at += 1
            if self.peek() != "]":
                results = self.peek() not in '"{['
                named = self.result() if results else self.value()
                while self.peek() == ",":
                    self.at += 1
                    named = self.member(named) if results else self.value()
            self.expect("]")
        else:
            self.fail("expected a value")

    def results(self):
        named = None
        while self.peek() == ",":
            self.at += 1
            named = self.member(named)
        if self.at != len(self.text):
            self.fail("junk")


RESULT = re.compile(r"([0-9]*)\^(done|running|connected|error|exit)")
ASYNC = re.compile(r"([0-9]*)[*+=]([a-z-]+)")


def check_line(line):
    """The kind of a line of output: "prompt", "stream", "result" (with its token) or "async"."""
    if line == "(kiv) ":
        return ("prompt", None)
    if line[:1] in ("~", "@", "&"):
        reader = Reader(line)
        reader.at = 1
        reader.c_string()
        if reader.at != len(line):
            reader.fail("junk after a stream record")
        return ("stream", None)
    for kind, pattern in (("result", RESULT), ("async", ASYNC)):
        if m := pattern.match(line):
            reader = Reader(line)
            reader.at = m.end()
            reader.results()
            if kind == "result" and m.group(2) == "error" and not line[m.end():].startswith(",msg="):
                raise Malformed(f"an error without msg: {line!r}")
            return (kind, m.group(1))
    raise Malformed(f"not a record: {line!r}")


# What the random front end says.
NAMES = """ada-task-info add-inferior break-after break-condition break-commands break-delete break-disable break-enable
break-info break-insert break-list break-passcount break-watch data-disassemble data-evaluate-expression
data-list-changed-registers data-list-register-names data-list-register-values data-read-memory data-read-memory-bytes
data-write-memory data-write-memory-bytes data-write-register-values enable-timings enable-pretty-printing environment-cd
environment-directory environment-path environment-pwd exec-arguments exec-continue exec-finish exec-jump exec-interrupt
exec-next exec-next-instruction exec-return exec-run exec-step exec-step-instruction exec-until file-exec-and-symbols
file-exec-file file-list-exec-source-file file-list-exec-source-files file-symbol-file kiv-set kiv-show
kiv-version inferior-tty-set inferior-tty-show info-os interpreter-exec list-features list-target-features
list-thread-groups remove-inferior stack-info-depth stack-info-frame stack-list-arguments stack-list-frames
stack-list-locals stack-list-variables stack-select-frame symbol-list-lines target-attach target-detach target-disconnect
target-download target-file-delete target-file-get target-file-put target-select thread-info thread-list-ids
thread-select trace-define-variable trace-find trace-list-variables trace-save trace-start trace-status trace-stop
var-assign var-create var-delete var-evaluate-expression var-info-path-expression var-info-expression
var-info-num-children var-info-type var-list-children var-set-format var-set-frozen var-set-update-range
var-set-visualizer var-show-attributes var-show-format var-update""".split()

WORDS = """main twice s s.a s.label s.next *pointer pointer object object.shown i j n 1 0 -1 2 3 7 100 65536 4294967295
4294967296 -4294967297 99999999999999999999999 0x10 0xffffffff 1/0 $pc $sp $r3 $1 $_ $nonexistent & * @ - -- v v.public
v.public.a var1 var2 var1.public o f front_end.cpp front_end.cpp:39 front_end.cpp:32 front_end.cpp:0 front_end.cpp:99999
*0 *main *0xffffffff x d o t u a c f s z r N natural hexadecimal binary decimal octal zero-hexadecimal -t -c -f -d -i
-p -h -a -r -w -o -s -e -n -l --all-values --simple-values --no-values --all --thread --frame --language
--thread-group i1 i2 i0 i99 i-1 --skip-unavailable --reverse yes no on off print console mi mi1 mi3 nosuch
--available-targets --recurse 1 2 * @ counted twice(3) main+4 &s sizeof(s) s.a=9 {int}&s (char)65 "" "a b" "\\" """.split()

CONSOLE = """print 1|print s|print $pc|info frame|info registers r3|break main|break twice|tbreak front_end.cpp:40|
run|start|next|step|finish|continue|kill|delete|delete 1|disable|info breakpoints|backtrace|up|down|frame 1|
thread 1|thread 2|info threads|echo hi\\n|echo "\\n|output 5|printf "%d\\n", 7|x/4x &s|display i|undisplay|
source /nonexistent|source|shell true|pwd|cd /|set confirm on|set var s.a = 3|call twice(2)|return|jump 40|
until|advance 40|watch s.a|rwatch s.a|info locals|info args|list|info line main|file|file /nonexistent|
file /etc/passwd|symbol-file|interpreter-exec mi "-break-list"|interpreter-exec mi "-exec-run"|set listsize 3|
show version|help|help all|info source|detach|inferior 1|add-inferior|info inferiors|set print pretty on|
define|document|if 1|while 0|end|else|python|commands|set height 0|quit|x/s s.label""".replace("\n", "").split("|")

CONTROL = ["define ff", "document ff", "if 1", "while 0", "commands", "python", "while-stepping 1", "if", "while"]


def mangle_word(rng, word):
    choice = rng.randrange(12)
    if choice == 0:
        return '"' + word.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if choice == 1:  # a quoted word with an escape, good or bad
        return '"' + word + rng.choice(["\\n", "\\t", "\\0", "\\101", "\\777", "\\", "\\x41", "\\\"", "\\q", "\\8"]) + \
            rng.choice(['"', '"', "", '"x', '" '])
    if choice == 2:
        return word * rng.choice([2, 50, 3000])
    if choice == 3:
        return "".join(chr(rng.choice([0, 1, 9, 13, 27, 34, 39, 92, 127, 128, 159, 160, 200, 233, 255]))
                       for _ in range(rng.randrange(1, 6)))
    if choice == 4:
        return str(rng.choice([0, -1, 1 << 31, (1 << 32) + 1, -(1 << 31) - 1, 10 ** 30, rng.randrange(-5, 20)]))
    return word


def mi_command(rng, names=NAMES):
    name = rng.choice(names)
    m = rng.randrange(20)
    if m == 0:
        name = name.upper()
    elif m == 1:
        name = name[:rng.randrange(len(name))]
    elif m == 2:
        name = name + rng.choice(["x", "-", "\0", "é"])
    parts = ["-" + name]
    for _ in range(rng.choice([0, 0, 1, 1, 2, 3])):
        parts.append(rng.choice(["--thread 1", "--thread 2", "--frame 0", "--frame 1", "--frame 99",
                                 "--thread-group i1", "--thread-group i2", "--all", "--thread", "--frame -1",
                                 "--thread 01", "--thread 4294967297", "--language c", "--"]))
    for _ in range(rng.choice([0, 1, 1, 2, 2, 3, 4, 6])):
        parts.append(mangle_word(rng, rng.choice(WORDS)))
    if name == "interpreter-exec" and rng.randrange(2):
        inner = rng.choice(CONSOLE) if rng.randrange(2) else mi_command(rng)
        parts[1:] = [rng.choice(["console", "mi", "mi2", "nosuch"]),
                     '"' + inner.replace("\\", "\\\\").replace('"', '\\"') + '"']
    return " ".join(parts)


def token(rng):
    choice = rng.randrange(10)
    if choice < 4:
        return ""
    if choice == 4:
        return "0" * rng.randrange(1, 5) + str(rng.randrange(100))
    if choice == 5:
        return str(rng.randrange(10 ** 40, 10 ** 41))
    if choice == 6:
        return "9" * rng.choice([100, 5000])
    return str(rng.randrange(1, 1000))


# A session that reaches a stop now and then.
SETUP = ["-break-insert twice", "-break-insert main", "-exec-run", "-var-create v * s", "-var-create - * i",
         "-var-list-children v", "-var-list-children --all-values v.public", "-exec-next", "-exec-step",
         "-exec-finish", "-var-update *", "-var-update --all-values *", "-stack-list-frames", "-exec-continue",
         "-var-delete v", "-var-set-frozen v 1", "-data-evaluate-expression s.a", "-break-list",
         "-var-create w @ object", "-var-list-children w", "-exec-interrupt", "-thread-info", "kill",
         "-add-inferior", "-enable-timings", "-enable-timings no", "-kiv-set logging file log", "-kiv-set logging on",
         "-kiv-set logging off", "-exec-run --all", "-list-thread-groups --recurse 1", "-break-commands 1 \"print n\"",
         "-break-watch s.a", "-var-set-frozen w 1", "-var-update --all-values w", "-stack-list-variables 2",
         "-file-exec-and-symbols", "-var-delete -c v", "-data-list-changed-registers", "-break-insert -t front_end.cpp:40",
         "-file-exec-and-symbols /nonexistent", "-file-exec-and-symbols /etc/passwd", "-file-exec-and-symbols .",
         "-file-exec-and-symbols @PROGRAM@", "-file-symbol-file @PROGRAM@", "-file-exec-file @PROGRAM@"]


def input_line(rng):
    choice = rng.randrange(30)
    if choice < 8:
        return token(rng) + rng.choice(SETUP)
    if choice < 20:
        return token(rng) + mi_command(rng)
    if choice < 25:
        return token(rng) + rng.choice(["", " "]) + rng.choice(CONSOLE)
    if choice == 25:
        return rng.choice(["", " ", "\t", "\r", "  \r"])
    if choice == 26:
        return token(rng) + rng.choice(["-break-insert ", "-data-evaluate-expression ", "print ", "-var-create - * "]) + \
            rng.choice(["x" * (1 << 20), "(" * 3000 + "1" + ")" * 3000, "1+" * 20000 + "1", "s" + ".a" * 2000])
    if choice == 27:  # not a shell command, whose output is the shell's own
        return token(rng) + "".join(chr(rng.randrange(256)) for _ in range(rng.randrange(1, 40))).replace("!", "?").replace(
            "\n", " ")
    if choice == 28:
        return token(rng) + mi_command(rng) + "\r"
    return token(rng) + rng.choice(CONTROL)


def control_body(rng):
    return [rng.choice(["print 1", "else", "end", "loop_break", "-break-list", "if 0", "while 0", "echo x\\n"])
            for _ in range(rng.randrange(0, 4))] + ["end"]


def session_lines(seed, count):
    rng = random.Random(seed)
    lines = ["-break-insert twice", "-exec-run"] if rng.randrange(2) else []
    for _ in range(count):
        line = input_line(rng)
        lines.append(line)
        if any(re.sub(r"^[0-9]*[ \t\n\v\f\r]*", "", line).startswith(c) for c in CONTROL):
            lines += control_body(rng)
    return lines


class Session:
    def __init__(self, kiv, program, directory, version, loaded):
        environment = {"PATH": os.environ["PATH"], "HOME": str(directory), "TERM": "dumb"}
        environment.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        self.process = subprocess.Popen([kiv, f"--interpreter={version}", "-nx", "-q", "-iex", "set debug target 0",
                                         *([program] if loaded else [])],
                                        cwd=directory, env=environment, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, bufsize=0)
        self.pending = b""
        self.transcript = []

    def read_line(self, deadline):
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if not ready:
                return None
            chunk = os.read(self.process.stdout.fileno(), 1 << 16)
            if not chunk:
                if self.pending:
                    line, self.pending = self.pending, b""
                    return line.decode("latin-1")
                return ""
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.decode("latin-1") + "\n"

    def send(self, text):
        self.transcript.append(">> " + text[:300])
        try:
            self.process.stdin.write(text.encode("latin-1", "replace") + b"\n")
        except BrokenPipeError:
            pass

    def until_sentinel(self, number):
        """The lines up to the answer to the sentinel, which are checked as they come."""
        lines, deadline, nudged = [], time.monotonic() + NUDGE, 0
        while True:
            line = self.read_line(deadline)
            if line is None:
                if nudged < 3:  # a command may be reading a body of lines
                    nudged += 1
                    self.send("end")
                    self.send(f"{SENTINEL}{number}-list-target-features")
                    deadline = time.monotonic() + (PATIENCE if nudged == 3 else NUDGE)
                    continue
                raise Malformed("no answer: hangs")
            if line == "":
                return lines, True
            if not line.endswith("\n"):
                raise Malformed(f"output ends without a newline: {line!r}")
            line = line[:-1]
            self.transcript.append(line[:300])
            check_line(line)
            if line.startswith(f"{SENTINEL}{number}^"):
                return lines, False
            lines.append(line)


def run_seed(kiv, program, seed, count, keep):
    lines = session_lines(seed, count)
    directory = pathlib.Path(tempfile.mkdtemp(prefix="mi-campaign-"))
    choices = random.Random(-seed)
    session = Session(kiv, program, directory, choices.choice(["mi", "mi", "mi1", "mi2", "mi3"]), choices.randrange(3))
    fault = None
    try:
        for number, line in enumerate(lines):
            session.send(line.replace("@PROGRAM@", program))
            session.send(f"{SENTINEL}{number}-list-target-features")
            received, ended = session.until_sentinel(number)
            if ended:
                kind = re.sub(r"^[0-9]*[ \t\n\v\f\r]*", "", line)
                if not re.search(r"kiv-exit|\bq(u|ui|uit)?\b", kind):  # asked to end, if only from inside
                    fault = f"ended after {line[:200]!r}"
                break
            results = [(check_line(each)[1], each) for each in received if check_line(each)[0] == "result"]
            if any("A problem internal to KIV" in each for each in received):
                fault = f"internal error after {line[:200]!r}"
                break
            if any("AddressSanitizer" in each or "runtime error" in each for each in received):
                fault = f"sanitizer after {line[:200]!r}"
                break
            own = re.match(r"[ \t\n\v\f\r]*([0-9]*)", line).group(1)  # as the debugger reads a token
            if (not results or results[-1][0] != own) and line.strip() not in ("end",):
                # A body of lines eats the line that opens it; so does what follows a control line.
                opened = (re.sub(r"^[0-9]*[ \t\n\v\f\r]*", "", each) for each in lines[:number + 1])
                if not any(each.startswith(tuple(CONTROL)) for each in opened):
                    fault = f"the last answer has not the token {own[:20]!r} of {line[:200]!r}"
                    break
        else:
            session.send("-kiv-exit")
        session.process.stdin.close()
        session.process.wait(timeout=PATIENCE)
        if fault is None and session.process.returncode not in (0, 1):
            fault = f"exit status {session.process.returncode}"
    except Malformed as error:
        fault = str(error)
    except subprocess.TimeoutExpired:
        fault = "does not end"
    finally:
        if session.process.poll() is None:
            session.process.kill()
            session.process.wait()
        shutil.rmtree(directory, ignore_errors=True)
    if fault and keep:
        pathlib.Path(keep, f"{seed}.log").write_text("\n".join(session.transcript) + "\n", errors="replace")
    return seed, fault, session.transcript[-12:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("first", type=int)
    parser.add_argument("count", type=int, nargs="?", default=1)
    parser.add_argument("jobs", type=int, nargs="?", default=2)
    parser.add_argument("--kiv")
    parser.add_argument("--keep")
    parser.add_argument("--lines", type=int, default=40)
    parser.add_argument("--replay", action="store_true")
    arguments = parser.parse_args()
    if arguments.replay:
        for line in session_lines(arguments.first, arguments.lines):
            print(repr(line)[:400])
        return 0
    build = pathlib.Path(arguments.build).resolve()
    kiv = str(pathlib.Path(arguments.kiv).resolve()) if arguments.kiv else str(build / "kiv")
    program = str(build / "tests" / "programs" / "front_end.clang-O0")
    if arguments.keep:
        os.makedirs(arguments.keep, exist_ok=True)
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        runs = [pool.submit(run_seed, kiv, program, seed, arguments.lines, arguments.keep)
                for seed in range(arguments.first, arguments.first + arguments.count)]
        for run in concurrent.futures.as_completed(runs):
            seed, fault, tail = run.result()
            if fault:
                faults += 1
                print(f"seed {seed}: {fault}")
                for line in tail:
                    print("    " + line[:200])
                sys.stdout.flush()
    print(f"{faults} of {arguments.count} sessions failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
