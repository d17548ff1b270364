"""Searches with Python's re: each line of the input is a pattern and a subject in hexadecimal ("-" when empty),
separated by a tab; each line of the output is where the leftmost match starts, -1 when there is none, or "slow" when
the search did not end within a quarter of a second."""
import re
import signal
import sys


class Slow(Exception):
    pass


def give_up(*_):
    raise Slow()


def main():
    signal.signal(signal.SIGALRM, give_up)
    answers = []
    for line in sys.stdin:
        pattern, subject = line.rstrip("\n").split("\t")
        subject = b"" if subject == "-" else bytes.fromhex(subject)
        try:
            signal.setitimer(signal.ITIMER_REAL, 0.25)
            found = re.compile(pattern.encode()).search(subject)
            answers.append(str(found.start()) if found else "-1")
        except Slow:
            answers.append("slow")
        finally:
            signal.setitimer(signal.ITIMER_REAL, 0)
    sys.stdout.write("".join(answer + "\n" for answer in answers))


main()
