"""What README.md shows a newcomer: its session with the example, its recipe for a program, and the example's init file."""
import re
import shutil
import subprocess
import unittest

from run_transcript import difference, matches
from session import BUILD, KIV, PROMPT, SOURCES, SessionTest, Terminal

PROJECT = SOURCES.parents[1]
EXAMPLE = BUILD / "examples" / "inventory"


def readme_blocks():
    return re.findall(r"^```\n(.*?)^```\n", (PROJECT / "README.md").read_text(), re.M | re.S)


def exchanges(block):
    """The commands of a session shown in the README, each with the lines printed after it; "..." stands for any."""
    found = []
    for line in block.splitlines():
        if line.startswith("(kiv) "):
            found.append((line.removeprefix("(kiv) "), []))
        else:
            found[-1][1].append(line)
    return found


class Readme(SessionTest):
    def test_the_session_with_the_example_is_what_it_prints(self):
        session = next(block for block in readme_blocks() if block.startswith("(kiv) "))
        terminal = self.terminal("-iex", "set width 0", "-iex", "set height 0", EXAMPLE)
        for command, expected in exchanges(session):
            with self.subTest(command):
                actual = terminal.command(command).splitlines()
                self.assertTrue(matches(expected, actual), "\n".join(difference(expected, actual)))

    def test_the_recipe_for_a_program_of_ones_own(self):
        recipe = next(block for block in readme_blocks() if block.startswith("clang "))
        (self.directory / "hello.c").write_text(
            '#include "runtime.h"\n\nint main(void)\n{\n    int answer = 6 * 7;\n    printf("%d\\n", answer);\n'
            "    return answer;\n}\n")
        *build_lines, run_line = recipe.splitlines()
        self.assertEqual(run_line, "scripts/run hello")
        for line in build_lines:  # the paths are the project's and its build's, the rest the current directory's
            line = line.replace("-I tests/", f"-I {PROJECT}/tests/").replace(" build/", f" {BUILD}/")
            subprocess.run(line, shell=True, check=True, cwd=self.directory)
        _, output = self.kiv("-nx", "--batch", "-ex", "break 6", "-ex", "run", "-ex", "print answer", "-ex",
                                  "continue", "hello")
        self.assertRegex(output, r"\nBreakpoint 1, main \(\) at hello\.c:6\n(.*\n)*\$1 = 42\n42\n"
                                 r"\[Inferior 1 \(process \d+\) exited with code 052\]\n")

    def scripts_run(self):
        """The script itself, in a project whose build is already there and whose tools have nothing left to do."""
        root = self.directory / "project"
        (root / "scripts").mkdir(parents=True)
        shutil.copy(PROJECT / "scripts" / "run", root / "scripts" / "run")
        (root / "build").mkdir()
        (root / "build" / "build.ninja").touch()
        (root / "build" / "kiv").symlink_to(KIV)
        tools = self.directory / "tools"
        tools.mkdir()
        for stub in (root / "scripts" / "install-packages", tools / "cmake"):
            stub.write_text("#!/bin/sh\nexit 0\n")
            stub.chmod(0o755)
        self.environment["PATH"] = f"{tools}:{self.environment['PATH']}"
        return root / "scripts" / "run"

    def test_scripts_run_gives_the_recommended_settings_to_any_program(self):
        terminal = Terminal([EXAMPLE], self.directory, self.environment, self.scripts_run())
        self.addCleanup(terminal.close)
        terminal.expect(PROMPT)
        self.assertEqual(terminal.command("show interactive-mode"),
                         "Debugger's interactive mode is auto (currently on).\n")
        terminal.command("break worth")
        ran = terminal.command("run")
        self.assertIn("Breakpoint 1, worth (", ran)
        self.assertNotIn("<", ran.split("Breakpoint 1")[0])  # a trace of the target begins "<routine>"

    def test_scripts_run_leaves_questions_to_their_defaults_when_its_input_is_no_terminal(self):
        claim = "Questions wait for an answer when KIV's input is a terminal, and take their default answers"
        readme = " ".join((PROJECT / "README.md").read_text().split())
        self.assertTrue(claim in readme, f"README.md does not say: {claim}")
        piped = subprocess.run([self.scripts_run(), "-q", EXAMPLE], input="show interactive-mode\nshow debug target\n",
                               capture_output=True, text=True, cwd=self.directory, env=self.environment, timeout=60)
        self.assertIn("Debugger's interactive mode is auto (currently off).\n", piped.stdout)
        self.assertIn("Target debugging is 0.\n", piped.stdout)

    def test_scripts_bench_answers_help_and_refuses_other_options_before_it_builds(self):
        """A folder is never built for an option: the tools it runs first, which here only note that they ran, are
        not run at all."""
        root = self.directory / "project"
        (root / "scripts").mkdir(parents=True)
        shutil.copy(PROJECT / "scripts" / "bench", root / "scripts" / "bench")
        tools = self.directory / "tools"
        tools.mkdir()
        ran = self.directory / "ran"
        for stub in (root / "scripts" / "install-packages", tools / "cmake"):
            stub.write_text(f"#!/bin/sh\necho \"$0\" >> {ran}\nexit 1\n")
            stub.chmod(0o755)
        self.environment["PATH"] = f"{tools}:{self.environment['PATH']}"
        for words, code, usage_to in ((["--help"], 0, "stdout"), (["-h"], 0, "stdout"), (["--bogus"], 1, "stderr")):
            with self.subTest(words[0]):
                result = subprocess.run([root / "scripts" / "bench", *words], capture_output=True, text=True,
                                        cwd=self.directory, env=self.environment, timeout=60)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn("usage: bench [--against OTHER] [BUILD_FOLDER [ROW...]]", getattr(result, usage_to))
                self.assertFalse(ran.exists(), ran.read_text() if ran.exists() else "")
                self.assertFalse((self.directory / words[0]).exists())

    def test_the_example_init_file(self):
        init_file = PROJECT / "examples" / "kivinit"
        self.assertRegex(init_file.read_text(), r"(?m)^set debug target 0\n")
        _, output = self.kiv("-nx", "--batch", "-ix", init_file, "-ex", "break worth", "-ex", "run", "-ex",
                                  "show-stock", "-ex", "print item->count", "-ex", "show history save", EXAMPLE)
        self.assertRegex(output, r"\n36\t    if \(!item\)\nchisel     3\nhammer    10\nprimer     6\nrake       4\n"
                                 r"\$1 = 3\nSaving of the history record on exit is on\.\n")


unittest.main()
