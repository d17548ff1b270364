#!/usr/bin/env python3
"""Two builds' demanglers over the same names, byte for byte: every mangled name of some programs (their symbol
tables and the linkage names of their debug information), and as many truncated and damaged variants of them, each
put through the demangle_probe of both builds, which prints a name under every set of options that the debugger uses.

usage: demangler_sameness.py [--damaged N] [--seed S] OLD_BUILD NEW_BUILD PROGRAM...

Prints each name that the two read otherwise, with both texts, and a count; fails when there is one, or when a probe
finds a fault of its own. A PROGRAM that is no ELF file is taken for a list of names, one a line."""
import argparse
import pathlib
import random
import subprocess
import sys
import tempfile

from demangling_comparison import mangled_names

LINES_PER_NAME = 10  # the probe's sets of options, and the constructor and destructor variants
CHARACTERS = "0123456789_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz$."


def damaged(names, count, rng):
    """Names cut short, with characters changed, put in or taken out, or with a piece of another name put in."""
    result = []
    for _ in range(count):
        name = rng.choice(names)
        if rng.randrange(6) == 0 and len(name) > 2:
            result.append(name[:rng.randrange(2, len(name))])
            continue
        characters = list(name)
        for _ in range(rng.randrange(1, 4)):
            at = rng.randrange(2, max(3, len(characters)))
            change = rng.randrange(4)
            if change == 0 and at < len(characters):
                characters[at] = rng.choice(CHARACTERS)
            elif change == 1:
                characters.insert(at, rng.choice(CHARACTERS))
            elif change == 2 and at < len(characters):
                del characters[at]
            else:
                other = rng.choice(names)
                start = rng.randrange(len(other))
                characters[at:at] = other[start:start + rng.randrange(1, 12)]
        result.append("".join(characters))
    return result


def probe(build, names_file):
    run = subprocess.run([str(pathlib.Path(build) / "tests" / "demangle_probe")], stdin=open(names_file, "rb"),
                         capture_output=True, check=False)
    return run.stdout.split(b"\n")[:-1], run.returncode, run.stderr.decode("latin-1")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--damaged", type=int, default=300000)
    parser.add_argument("--seed", type=int, default=64)
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("programs", nargs="+")
    arguments = parser.parse_args()

    names = mangled_names(arguments.programs)
    names += damaged(names, arguments.damaged, random.Random(arguments.seed))
    names = [name for name in names if "\n" not in name]
    with tempfile.NamedTemporaryFile("w", encoding="latin-1", suffix=".names") as file:
        file.write("".join(name + "\n" for name in names))
        file.flush()
        old, _, _ = probe(arguments.old, file.name)
        new, status, faults = probe(arguments.new, file.name)
    if len(old) != LINES_PER_NAME * len(names) or len(new) != LINES_PER_NAME * len(names):
        sys.exit(f"{len(names)} names gave {len(old)} and {len(new)} lines")
    differing = 0
    for index, name in enumerate(names):
        block = slice(index * LINES_PER_NAME, (index + 1) * LINES_PER_NAME)
        if old[block] != new[block]:
            differing += 1
            if differing <= 20:
                print(name)
                for before, after in zip(old[block], new[block]):
                    if before != after:
                        print("  was ", before.decode("latin-1")[:300])
                        print("  now ", after.decode("latin-1")[:300])
    print(f"{len(names)} names, {differing} read otherwise")
    if status != 0:
        print(faults, end="")
    sys.exit(1 if differing or status else 0)


if __name__ == "__main__":
    main()
