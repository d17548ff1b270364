#!/usr/bin/env python3
"""Runs one transcript against the real debugger; see tests/sessions/README.md.

usage: run_transcript.py BUILD_FOLDER TRANSCRIPT [PROGRAM_BUILD]
"""
import dataclasses
import difflib
import functools
import pathlib
import re
import resource
import shlex
import shutil
import subprocess
import sys
import tempfile

from session import SOURCES, clean_environment

PROMPT = "(kiv)"
# The prompt of the session, which no command prints by itself.
SEPARATOR = "\036"
DIRECTIVE = re.compile(r"# (program|needs|options|environment|file|status): *(.*)")
PROGRAM = re.compile(r"(\S+) *\((.*)\)")
# The sanitizers make the debugger's frames about ten times larger, so that recursion which its stack guard allows in
# the ordinary build ends in "Nesting too deep." there; a sanitized debugger gets the largest stack that the guard uses.
SANITIZED_STACK = 64 << 20
SANITIZE_SETTING = re.compile(r"^KIV_SANITIZE:BOOL=(ON|1|YES|TRUE|Y)$", re.MULTILINE | re.IGNORECASE)


@dataclasses.dataclass
class Exchange:
    line_number: int
    input: list
    expected: list = dataclasses.field(default_factory=list)


class Transcript:
    def __init__(self, text):
        self.directives = {name: [] for name in ("program", "needs", "options", "environment", "file", "status")}
        self.files = {}
        self.exchanges = [Exchange(1, [])]
        for number, line in enumerate(text.rstrip("\n").split("\n"), 1):
            self.read_line(number, line)

    def read_line(self, number, line):
        last = self.exchanges[-1]
        if directive := DIRECTIVE.fullmatch(line):
            self.directives[directive[1]].append(directive[2])
        elif line.startswith("#|"):
            self.files.setdefault(self.directives["file"][-1], []).append(line[3:])
        elif line.startswith("# ") or line == "#":
            pass
        elif line == PROMPT or line.startswith(PROMPT + " "):
            self.exchanges.append(Exchange(number, [line[len(PROMPT) + 1:]]))
        elif line.startswith(">") and last.input and not last.expected:
            last.input.append(line[1:])
        else:
            last.expected.append(line)

    def programs(self, directive):
        return [(found[1], found[2].split()) for found in map(PROGRAM.match, self.directives[directive])]


@functools.cache
def line_pattern(expected):
    """A line that is printed just as it is written matches too, so nested aggregates need no escapes."""
    pieces = re.split(r"\{\{(?!\{)((?:\\.|\{[\d,]+\}|.)*?)\}\}", expected)
    pattern = "".join(f"(?:{piece})" if i % 2 else re.escape(piece) for i, piece in enumerate(pieces))
    try:
        return re.compile(rf"(?:{re.escape(expected)}|{pattern})[ \t]*")
    except re.error:
        return re.compile(re.escape(expected))


def matches(expected, actual):
    """Follows every way in which the "..." lines could be matched at once."""
    positions = {0}
    for line in expected:
        if line == "...":
            positions = set(range(min(positions), len(actual) + 1))
        else:
            positions = {i + 1 for i in positions if i < len(actual) and line_pattern(line).fullmatch(actual[i])}
        if not positions:
            return False
    return len(actual) in positions


def difference(expected, actual):
    """Lines that match are shown as they are expected, so that only the real differences stand out."""
    def as_expected(line):
        return next((e for e in expected if e != "..." and line_pattern(e).fullmatch(line)), line)
    return [line for line in difflib.ndiff(expected, list(map(as_expected, actual))) if not line.startswith("?")]


def output_lines(exchange, output):
    if len(exchange.input) > 1:  # without the prompts for the further input
        output = re.sub(r"(?m)^( *>){1,%d}" % (len(exchange.input) - 1), "", output, count=1)
    return output.removesuffix("\n").split("\n") if output else []


def expand_words(text, build_folder, build, directory):
    for word, meaning in {"PROGRAMS": build_folder / "tests" / "programs", "SOURCES": SOURCES, "BUILD": build,
                          "KIV": build_folder / "kiv", "CWD": directory}.items():
        text = text.replace(f"@{word}@", str(meaning))
    return text


def prepare_directory(transcript, directory, programs, build):
    for name, _ in transcript.programs("program"):
        shutil.copy2(programs / f"{name}.{build}", directory / name)
    for name, builds in transcript.programs("needs"):
        for each in builds:
            shutil.copy2(programs / f"{name}.{each}", directory)
    for name, lines in transcript.files.items():
        (directory / name).parent.mkdir(parents=True, exist_ok=True)
        (directory / name).write_text("".join(line + "\n" for line in lines), encoding="latin-1")


def run_session(transcript, kiv, directory):
    """Returns the output and the exit status, which is None if the session hung."""
    command = [kiv, "-nx", "-q"]
    for setting in ("width 0", "height 0", "debug target 0", r"prompt \036"):
        command += ["-iex", "set " + setting]
    command += shlex.split(" ".join(transcript.directives["options"]))
    command += [name for name, _ in transcript.programs("program")]
    environment = clean_environment(directory) | dict(v.split("=", 1) for v in transcript.directives["environment"])
    script = "".join(line + "\n" for exchange in transcript.exchanges for line in exchange.input)
    try:
        done = subprocess.run(command, input=script.encode("latin-1"), cwd=directory, env=environment,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=200)
        return done.stdout.decode("latin-1"), done.returncode
    except subprocess.TimeoutExpired as expired:
        return (expired.stdout or b"").decode("latin-1"), None


def find_failures(transcript, output, status):
    outputs = output.split(SEPARATOR)
    for exchange, printed in zip(transcript.exchanges, outputs):
        actual = output_lines(exchange, printed)
        if (exchange.input or any(exchange.expected)) and not matches(exchange.expected, actual):
            heading = f"{PROMPT} {exchange.input[0]}" if exchange.input else "start-up"
            yield exchange.line_number, "\n".join([heading] + difference(exchange.expected, actual))
    last = transcript.exchanges[min(len(outputs), len(transcript.exchanges)) - 1]
    if len(outputs) < len(transcript.exchanges):
        yield last.line_number, "the session ended here"
    if status != int((transcript.directives["status"] or [0])[0]):
        yield last.line_number, ("kiv hung" if status is None else f"exit status {status}") + " after:\n" + outputs[-1]


def check(build_folder, path, build):
    programs, kiv = build_folder / "tests" / "programs", build_folder / "kiv"
    with tempfile.TemporaryDirectory() as name:
        directory = pathlib.Path(name).resolve()
        transcript = Transcript(expand_words(path.read_text(encoding="latin-1"), build_folder, build, directory))
        prepare_directory(transcript, directory, programs, build)
        failures = list(find_failures(transcript, *run_session(transcript, kiv, directory)))
    for line_number, report in failures:
        print(f"{path}:{line_number}: [{build}; - expected, + printed] {report}\n")
    return not failures


def allow_for_sanitizers(build_folder):
    cache = build_folder / "CMakeCache.txt"
    if not cache.exists() or not SANITIZE_SETTING.search(cache.read_text(errors="replace")):
        return
    soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    wanted = SANITIZED_STACK if hard == resource.RLIM_INFINITY else min(SANITIZED_STACK, hard)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_STACK, (wanted, hard))


def main(build_folder, path, *builds):
    path = pathlib.Path(path)
    allow_for_sanitizers(pathlib.Path(build_folder).resolve())
    named = Transcript(path.read_text(encoding="latin-1")).programs("program")
    builds = builds or (named[0][1] if named else [""])
    sys.stdout.reconfigure(errors="backslashreplace")
    return 0 if all([check(pathlib.Path(build_folder).resolve(), path, build) for build in builds]) else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]) if len(sys.argv) > 2 else __doc__)
