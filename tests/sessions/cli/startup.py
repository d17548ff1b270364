"""Options, init files and piped input."""
import os
import subprocess
import threading
import time
import unittest

from session import KIV, PATIENCE, SessionTest


class Startup(SessionTest):
    def test_commands_run_in_order_and_a_failure_stops_nothing(self):
        self.assertEqual(self.kiv("-nx", "--batch", "-ex", r"echo b\n", "-ex", "nosuch", "-ex", r"echo c\n",
                                  "-iex", r"echo a\n", "-x", "absent"),
                         (1, 'a\nb\nUndefined command: "nosuch".  Try "help".\nc\n'
                             "absent: No such file or directory.\n"))

    def test_only_a_command_file_that_cannot_be_read_fails_a_batch_session(self):
        (self.directory / "wrong.kiv").write_text("nosuch\n")
        for arguments, status, output in [
            (["--batch", "-ix", ".", "-ex", r"echo after\n"], 1, ".: Is a directory.\nafter\n"),
            (["--batch", "-x", "wrong.kiv"], 0,
             'wrong.kiv:1: Error in sourced command file:\nUndefined command: "nosuch".  Try "help".\n'),
            (["-q", "-x", "absent"], 0, "absent: No such file or directory.\n(kiv) quit\n"),
        ]:
            with self.subTest(arguments):
                self.assertEqual(self.kiv("-nx", *arguments), (status, output))

    def test_a_sourced_file_that_cannot_be_read_is_reported_and_init_files_are_not(self):
        (self.directory / "outer").write_text("source absent\necho never\\n\n")
        for arguments, output in [
            (["-ex", "source absent", "-ex", r"echo after\n"], "absent: No such file or directory.\nafter\n"),
            (["-x", "outer", "-ex", r"echo after\n"],
             "outer:1: Error in sourced command file:\nabsent: No such file or directory.\nafter\n"),
        ]:
            with self.subTest(arguments):
                self.assertEqual(self.kiv("-nx", "--batch", *arguments), (0, output))
        # The init files are only looked for: one that is there but cannot be read is passed over.
        project = self.directory / "project"
        (self.directory / ".kivinit").mkdir()
        (project / ".kivinit").mkdir(parents=True)
        self.assertEqual(self.kiv("--batch", "-iex", f"add-auto-load-safe-path {project}", "-ex", r"echo last\n",
                                  directory=project), (0, "last\n"))

    def test_what_ends_it_at_once(self):
        usage = r"Use `.*kiv --help' for a complete list of options\.\n"
        for arguments, status, output in [
            (["--interpreter=x"], 1, "(.*\n)?Interpreter `x' unrecognized\n"),
            (["-zz"], 1, ".*kiv: unrecognized option `-zz'\n" + usage),
            (["prog", "-bat"], 1, ".*kiv: option `-bat' is ambiguous\n" + usage),
            (["-tui"], 1, ".*kiv: TUI mode is not supported\n"),
            (["--args"], 1, ".*kiv: `--args' specified but no program specified\n"),
            (["-q", "-c", "core", "-p", "1"], 1, "Can't attach to process and specify a core file at the same time.\n"),
            (["--help", "--version"], 0, r'Zelk kiv \(KIV\) 7\.5\.1\n(.*\n){2}This KIV was configured as "ppc-amigaos"\.\n'
                                         r"For bug reporting instructions, please see:\n.*\.\n"),
            (["--help"], 0, r"This is the Zelk debugger\.  Usage:\n(.*\n)*Report bugs to .*\n\n"),
            (["--batch-silent", "-ex", "help", "-ex", "quit 1 + 2"], 3, ""),
            (["--batch", "-b", "abc", "-l", "0x10", "-ex", "show remotetimeout", "-ex", "show prompt"], 0,
             "warning: could not set baud rate to `abc'.\nTimeout limit .* is 16.\n"
             r'''Kiv's prompt is "\(kiv\) ".\n'''),
            (["--batch", "p", "a", "b", "c"], 0, r"Excess command line arguments ignored\. \(b \.\.\.\)\n(.*\n)*"),
            (["--batch", "-ex", "show args", "--args", "p", "-x", "1"], 0, r'.*\n.* is "-x 1"\.\n'),
        ]:
            with self.subTest(arguments):
                result = self.kiv(*arguments)
                self.assertRegex(result[1], rf"\A{output}\Z")
                self.assertEqual(result[0], status)

    def test_command_files_that_are_pipes(self):
        # A FIFO's writer may open it after the debugger does, or never: that wait alone is cut short.
        fifo = self.directory / "fifo"
        os.mkfifo(fifo)
        for arguments in [["-x", "fifo"], ["-ex", "source fifo"]]:
            with self.subTest(arguments):
                writer = threading.Thread(target=lambda: fifo.write_text("print 7\n"))
                writer.start()
                result = self.kiv("-nx", "--batch", *arguments)
                # A writer that is still waiting for a reader is let go.
                os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
                writer.join()
                self.assertEqual(result, (0, "$1 = 7\n"))
        self.assertEqual(self.kiv("-nx", "--batch", "-x", "fifo", "-ex", "print 8"),
                         (1, "fifo: No process writes this FIFO.\n$1 = 8\n"))

        # A writer that has opened it is waited for however long it takes to write, as any script's writer is.
        def slow_writer():
            with open(fifo, "w") as commands:
                time.sleep(6)
                commands.write("print 9\n")
        writer = threading.Thread(target=slow_writer)
        writer.start()
        result = self.kiv("-nx", "--batch", "-x", "fifo")
        writer.join()
        self.assertEqual(result, (0, "$1 = 9\n"))

        self.assertEqual(self.kiv("-nx", "--batch", "-x", "/dev/stdin", input="print 6\n"), (0, "$1 = 6\n"))
        reading, writing = os.pipe()
        os.write(writing, b"print 5\n")
        os.close(writing)
        with os.fdopen(reading):
            done = subprocess.run([KIV, "-nx", "--batch", "-iex", "set debug target 0", "-x", f"/dev/fd/{reading}"],
                                  pass_fds=[reading], cwd=self.directory, env=self.environment,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, encoding="latin-1",
                                  timeout=PATIENCE)
        self.assertEqual((done.returncode, done.stdout), (0, "[New inferior 0]\n$1 = 5\n"))

    def test_init_files(self):
        project = self.directory / "project"
        project.mkdir()
        (self.directory / ".kivinit").write_text("echo home\\n\n")
        (project / ".kivinit").write_text("echo local\\n\n")
        self.assertEqual(self.kiv("--batch")[1], "home\n")
        self.assertEqual(self.kiv("--batch", "-nx", directory=project)[1], "")
        self.assertRegex(self.kiv("--batch", directory=project)[1], r"\Ahome\nwarning: .*auto-loading has been declined")
        self.assertEqual(self.kiv("--batch", "-iex", f"add-auto-load-safe-path {project}", "-ex", r"echo last\n",
                                  directory=project)[1], "home\nlocal\nlast\n")
        # A safe path is a pattern: a bracket expression that has matched passes over an equivalence class whole.
        (project / "sub").mkdir()
        (project / "sub" / ".kivinit").write_text("echo sub\\n\n")
        self.assertEqual(self.kiv("--batch", "-iex", f"set auto-load safe-path {project}/s[u[=x=]]b",
                                  directory=project / "sub")[1], "home\nsub\n")

    def test_piped_lines_are_continued_and_repeated(self):
        script = "echo a\\\nb\\n\n\nserver echo c\\n\n  \n# comment\n\n"
        self.assertEqual(self.kiv("-q", input=script),
                         (0, "(kiv) ab\n(kiv) ab\n(kiv) c\n(kiv) ab\n(kiv) (kiv) (kiv) quit\n"))

    def test_closed_standard_streams_are_empty_ones(self):
        # A file that the debugger opens for itself must not take the place of a closed stream, and be read as input.
        for closed in [(0,), (0, 2)]:
            with self.subTest(closed=closed):
                done = subprocess.run([KIV, "-nx", "-q", "-iex", "set debug target 0"],
                                      preexec_fn=lambda: [os.close(descriptor) for descriptor in closed],
                                      cwd=self.directory, env=self.environment, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, encoding="latin-1", timeout=PATIENCE)
                self.assertEqual((0, "[New inferior 0]\n(kiv) quit\n"), (done.returncode, done.stdout))

    def test_redirected_log(self):
        script = "set logging redirect on\nset logging on log\necho hidden\\n\nset logging redirect off\necho both\\n\n"
        self.assertEqual(self.kiv("-q", "-iex", "set prompt", input=script)[1],
                         "Redirecting output to log.\nCopying output to log.\nboth\nquit\n")
        self.assertEqual((self.directory / "log").read_text(), "hidden\nboth\nquit\n")

    def test_lines_are_wrapped_at_marked_points(self):
        output = self.kiv("-q", "-ex", "set width 20", "-ex", "output {1000, 2000, 3000, 4000, 5000}")[1]
        self.assertEqual(output, "{1000, 2000, 3000, \n  4000, 5000}(kiv) quit\n")

    def test_annotations_frame_prompts_and_errors(self):
        prompt = "\n>pre-prompt\n(kiv) \n>prompt\n\n>post-prompt\n"
        self.assertEqual(self.kiv("-q", "--annotate=2", input="pwd x\n")[1].replace("\032\032", ">"),
                         prompt + '\n>error-begin\nThe "pwd" command does not take an argument: x\n\n>error\n' +
                         prompt + "quit\n")

    def test_an_early_quit_leaves_the_history_alone(self):
        (self.directory / ".kivinit").write_text("set history save on\nset history filename ~/saved\n")
        (self.directory / "saved").write_text("echo kept\n")
        self.kiv("-ex", "quit")
        self.environment["HISTSIZE"] = "-1"
        self.kiv("--batch")
        self.assertEqual((self.directory / "saved").read_text(), "echo kept\n")


unittest.main()
