"""The machine interface as a front end uses it: over pipes, one command at a time, parsing every line strictly."""
# needs: front_end (clang-O0)
# needs: recursion (gcc-O2)
# needs: f_dummies (gcc-O0)
import re
import subprocess
import unittest

from session import KIV, SessionTest, bounded_memory, is_sanitized, program

PROGRAM = program("front_end.clang-O0")
STRING = r'"(?:[^"\\\x00-\x1f\x7f-\xff]|\\[abtnfre"\\]|\\[0-3][0-7][0-7])*"'
TOKEN = re.compile(rf"{STRING}|[A-Za-z_][\w-]*=|[][{{}},]")


def check_fields(text):
    """Raises unless the text is a run of ",name=value", a value being a string, a tuple or a list."""
    tokens = TOKEN.findall(text)
    assert "".join(tokens) == text, text
    shape = "".join("V" if token[0] == '"' else "N" if token[-1] == "=" else token for token in tokens)
    # Tuples hold results. Lists hold results or values.
    group = re.compile(r"\{(NV(,NV)*)?\}|\[(NV(,NV)*|V(,V)*)?\]")
    while group.search(shape):
        shape = group.sub("V", shape)
    assert re.fullmatch("(,NV)*", shape), text


def check_record(line):
    if not re.fullmatch(rf"\(kiv\) |[~&@]{STRING}", line):
        head = re.match(r"\d*(\^(done|running|connected|error|exit)|[*+=][a-z-]+)", line)
        assert head, line
        check_fields(line[head.end():])


class FrontEnd(SessionTest):
    def start(self, *arguments, version="mi", mebibytes=None):
        variables, prepare = bounded_memory(self.environment, mebibytes) if mebibytes else ({}, None)
        self.kiv = self.enterContext(subprocess.Popen(
            [KIV, f"--interpreter={version}", "-nx", "-q", "-iex", "set debug target 0", *arguments], cwd=self.directory,
            env=self.environment | variables, preexec_fn=prepare, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, bufsize=0))
        return self.read_to_prompt()

    def read_to_prompt(self):
        lines = []
        while (line := self.kiv.stdout.readline().decode("latin-1")) not in ("(kiv) \n", ""):
            check_record(line.removesuffix("\n"))
            lines.append(line.removesuffix("\n"))
        return lines

    def send(self, command):
        self.kiv.stdin.write(command.encode("latin-1") + b"\n")
        lines = self.read_to_prompt()
        if any(re.fullmatch(r"\d*\^running", line) for line in lines):
            lines += ["(kiv) "] + self.read_to_prompt()
        return lines

    def assert_lines(self, lines, *expected):
        """In the expected lines, "..." stands for anything."""
        pattern = re.escape("\n".join(expected)).replace(r"\.\.\.", ".*")
        self.assertRegex("\n".join(lines), rf"\A{pattern}\Z")

    def check(self, command, *expected):
        """The records that a command gives, apart from console text."""
        with self.subTest(command):
            self.assert_lines([line for line in self.send(command) if line[0] not in "~&"], *expected)

    def stop_at(self, location):
        self.start(PROGRAM)
        self.send(f"-break-insert -t {location}")
        self.send("-exec-run")

    def test_whole_session(self):
        self.assertEqual(self.start(), ['=thread-group-added,id="i1"'])
        self.assert_lines(self.send("5print 1"), r'&"print 1\n"', '~"$1 = 1"', r'~"\n"', "5^done")
        self.check(f"-file-exec-and-symbols {PROGRAM}", "^done")
        self.check("-break-insert front_end.cpp:39", '^done,bkpt={number="1",type="breakpoint",...line="39"...}')
        self.check("3-exec-run", '=thread-group-started,id="i1",pid="..."', '=thread-created,id="1",group-id="i1"',
                   "3^running", '*running,thread-id="all"', "(kiv) ",
                   '=breakpoint-modified,bkpt={number="1",...times="1"...}',
                   '*stopped,reason="breakpoint-hit",disp="keep",bkptno="1",frame={addr="0x...",func="main",args=[],'
                   'file="front_end.cpp",fullname="...",line="39"},thread-id="1",stopped-threads="all"')
        self.check("-data-evaluate-expression 1+2", '^done,value="3"')
        self.check("-stack-list-locals 0", '^done,locals=[name="i",name="j"]')
        self.check("-var-create v * s", '^done,name="v",numchild="1",value="{...}",type="point",has_more="0"')
        self.check("-var-list-children v",
                   '^done,numchild="1",children=[child={name="v.public",exp="public",numchild="4"}],has_more="0"')
        self.check("-var-list-children --all-values v.public 0 1",
                   '^done,numchild="1",children=[child={name="v.public.a",exp="a",numchild="0",value="1",type="int"}],'
                   'has_more="1"')
        self.check("-exec-next", "^running", '*running,thread-id="..."', "(kiv) ",
                   '*stopped,reason="end-stepping-range",frame={...line="40"},thread-id="1",stopped-threads="all"')
        self.check("-var-update 1 *",
                   '^done,changelist=[{name="v.public.a",value="5",in_scope="true",type_changed="false",has_more="0"}]')
        self.send("-exec-step")
        self.check("-stack-list-frames", '^done,stack=[frame={level="0",addr="0x...",func="twice",...},'
                                         'frame={level="1",addr="0x...",func="main",...line="40"}]')
        self.check("-stack-list-arguments 1", '^done,stack-args=[frame={level="0",args=[{name="n",value="2"}]},'
                                              'frame={level="1",args=[]}]')
        self.check("-stack-list-variables --thread 1 --frame 1 --simple-values",
                   '^done,variables=[{name="i",type="int",value="1"},{name="j",type="int",value="2"}]')
        self.check("-stack-select-frame 0", "^done")
        self.assert_lines(self.send("-exec-finish")[-1:],
                          '*stopped,reason="function-finished",frame={...},kiv-result-var="$2",return-value="4",...')
        self.check("-exec-continue", "^running", '*running,thread-id="all"', "(kiv) ",
                   '=thread-exited,id="1",group-id="i1"',
                   '=thread-group-exited,id="i1",exit-code="010"', '*stopped,reason="exited",exit-code="010"')
        self.check("-var-update *", "^done,changelist=[...]")
        self.assertEqual(self.send("7-kiv-exit"), ["7^exit"])
        self.assertEqual(self.kiv.wait(), 0)

    def test_a_malformed_command_gets_an_error_and_the_next_one_works(self):
        self.start(PROGRAM)
        for command, message in [
            ("-bogus", "Undefined MI command: bogus"),
            ("-break-list --thread 2x", "Invalid value for the '--thread' option"),
            ("-break-list --thread 1 --thread 2", "Duplicate '--thread' option"),
            ("-break-list --thread-group 3", "Invalid thread group id"),
            ("-break-list --thread 9", "Invalid thread id: 9"),
            ("-break-list --thread 99999999999", "Invalid thread id: 99999999999"),
            ("-break-list --thread -4294967295", "Invalid thread id: -4294967295"),
            ("-stack-list-frames --thread 1 --frame 4294967296", "Invalid frame id: 4294967296"),
            ("-stack-list-frames --thread -", "Invalid value for the '--thread' option"),
            ("-stack-list-frames --frame + 0 1", "Invalid value for the '--frame' option"),
            ("-break-list --frame 1", "Cannot specify --frame without --thread"),
            ('-var-create v * "a', r'Problem parsing arguments: var-create v * \"a'),
            (r'-var-create v * "\0"', "Problem parsing arguments: ..."),
            ("-break-insert -x main", "-break-insert: Unknown option ``x''"),
            ("-break-insert -c", "-break-insert: Option -c requires an argument"),
            ("-break-insert a b", "-break-insert: Garbage following <location>"),
            ("-break-insert \xe9", r'...\351...'),
            ("-break-commands x", r'breakpoint number argument \"x\" is not a number.'),
            ("-data-read-memory main x -1 1 1", "Unable to read memory."),
            ("-data-read-memory main x 4 65536 65536", "Unable to read memory."),
            ("-data-read-memory main s 1 1 1", r'Undefined output format \"s\".'),
            ('-data-read-memory main "" 1 1 1', r'Undefined output format \"\".'),
            ("-data-read-memory main q 1 1 1", r'Undefined output format \"q\".'),
            ("-data-write-memory main x -4 0", "-data-write-memory: Usage: ..."),
            ("-data-write-memory-bytes main zz", "Usage: ADDR DATA."),
            ("-data-list-register-names 9999", "bad register number"),
            ("-data-disassemble -s 0 -e 4 -- 4", "-data-disassemble: Mode argument must be 0, 1, 2, or 3."),
            ("-stack-list-frames", "No registers."),
            ("-exec-next", "The program is not being run."),
            ("-exec-continue --reverse", "Target ... does not support this command."),
            ("-remove-inferior i1", "Cannot remove last inferior"),
            ("-target-file-delete x", "command can only be used with remote target"),
            ("-var-create v * nosuch", "-var-create: unable to create variable object"),
            ("-var-update nosuch", "Variable object not found"),
            ("-interpreter-exec console pwd nosuch", r'Undefined command: \"nosuch\".  Try \"help\".'),
            ('-interpreter-exec console "source absent"', "absent: No such file or directory."),
        ]:
            self.check("12" + command, f'12^error,msg="{message}"')
        self.check("-list-target-features", "^done,features=[]")

    def test_what_follows_a_location_is_taken_or_refused(self):
        self.start(PROGRAM)
        self.check('-break-insert "twice if n == 2"', '^done,bkpt={number="1",...cond="n == 2",...}')
        self.check('-break-insert "twice thread 99"', '^error,msg="Unknown thread 99."')
        self.check('-break-insert -c "n > 1" "twice if n == 2"', '^error,msg="The condition is given twice."')
        self.check('-break-insert "twice if n ==="', '^error,msg="A syntax error in expression, near `=\'."')
        # The thread of -p shows once in the tuple, as its row gives it.
        [answer] = self.send("-break-insert -p 1 twice")
        self.assertEqual(1, answer.count('thread="1"'), answer)

    def test_breakpoints(self):
        self.start(PROGRAM)
        self.check('break twice if n == sizeof "a\\\\b"',
                   r'=breakpoint-created,bkpt={number="1",...cond="n == sizeof \"a\\\\b\"",...}', "^done")
        self.check('-break-insert -t -d -i 2 -c "n > 3" twice',
                   '^done,bkpt={number="2",type="breakpoint",disp="del",enabled="n",...cond="n > 3",...ignore="2",...}')
        self.check("-break-insert -f nosuch", '^done,bkpt={number="3",...pending="nosuch",...}')
        self.check('-break-commands 2 silent "print n"', "^done")
        self.check("-break-info 2", '^done,BreakpointTable={nr_rows="1",nr_cols="6",hdr=[{width="7",alignment="-1",'
                                    'col_name="number",colhdr="Num"},...],body=[bkpt={...script=["silent","print n"],...}]}')
        self.check("-break-watch s.a", '^done,wpt={number="4",exp="s.a"}')
        self.check("-break-insert -a -h twice", '^done,bkpt={number="5",type="fast tracepoint",...}')
        self.check("-break-passcount 5 3", "^done")
        # A number is the one given: no int wraps it round to another breakpoint's.
        self.check('-break-commands 4294967298 "print 2"', '^error,msg="breakpoint 4294967298 not found."')
        self.check("-break-passcount 4294967301 3", '^error,msg="Could not find tracepoint 4294967301"')
        self.check("save breakpoints saved", "^done")
        self.assertRegex((self.directory / "saved").read_text(),
                         r"\nmaintenance with-pending-breakpoints ftrace twice\n  passcount 3\n")
        # A line end in a command would begin another line of the script: such a breakpoint is not saved.
        self.check('-break-commands 1 "print 1\\nshell touch pwned"', "^done")
        self.check("save breakpoints unsafe", '^error,msg="Cannot save breakpoint 1: its command list holds a line end, '
                                             'which the script cannot keep."')
        self.assertFalse((self.directory / "unsafe").exists())
        # The word that is no number is passed over with a warning; the reader then refuses the negative number.
        self.check("-break-delete x -2", '^error,msg="negative value"')
        self.check("-break-delete 2 3 5", "^done")
        self.check("delete 1", '=breakpoint-deleted,id="1"', "^done")
        self.assert_lines(self.send("run")[-1:], '*stopped,reason="watchpoint-trigger",wpt={number="4",exp="s.a"},'
                                                 'value={old="1",new="5"},frame={...},thread-id="1",...')

    def test_memory_and_registers(self):
        self.stop_at("main")
        self.check("-data-write-memory-bytes s.label 417f0", "^done")
        self.check("-data-write-memory -o 2 s.label x 1 66", "^done")
        self.check("-data-read-memory-bytes -o 4 &s 3",
                   '^done,memory=[{begin="0x...",offset="0x00000000",end="0x...",contents="417f42"}]')
        # A length far beyond what is mapped reads what there is, a piece at a time.
        self.check("-data-read-memory-bytes &s 922337203685477580716",
                   '^done,memory=[{begin="0x...",offset="0x00000000",end="0x...",contents="..."}]')
        self.check("-data-read-memory &s x 2 2 2 .",
                   '^done,addr="0x...",nr-bytes="8",total-bytes="8",...memory=[{addr="0x...",data=["0x0000","0x0001"],'
                   'ascii="...."},{addr="0x...",data=["0x417f","0x4200"],ascii="A.B."}]')
        self.check("-data-list-register-names 1 32", '^done,register-names=["r1","f0"]')
        self.check("-data-list-changed-registers", '^done,changed-registers=["0","1",...]')
        self.check("-data-write-register-values x 20 255", "^done")
        self.check("-data-list-changed-registers", '^done,changed-registers=["20"]')
        self.check("-data-list-register-values r 20", '^done,register-values=[{number="20",value="0x000000ff"}]')
        self.check("-data-list-register-values N 20", '^done,register-values=[{number="20",value="255"}]')
        self.check("-data-disassemble -s main -e main+8 -- 0",
                   '^done,asm_insns=[{address="0x...",func-name="main...",offset="0",inst="..."},'
                   '{address="0x...",func-name="main...",offset="4",inst="..."}]')

    def test_start_up_commands_are_console_commands(self):
        # What they print is console text, as at the prompt, and no part of a record that follows.
        lines = self.start("-ex", "break main", "-ex", "run", "-ex", "info breakpoints", PROGRAM)
        lines += ["(kiv) "] + self.read_to_prompt()
        self.assertIn('~"Starting program: ' + PROGRAM + ' \\n"', lines)
        self.assertIn('~"Num     Type           Disp Enb Address    What\\n"', lines)
        self.assert_lines([line for line in lines if line[0] not in "~&"],
                          '=thread-group-added,id="i1"', "=breakpoint-created,bkpt={number=\"1\",...}",
                          '=thread-group-started,id="i1",pid="..."', '=thread-created,id="1",group-id="i1"',
                          "^running", '*running,thread-id="all"', "(kiv) ", "=breakpoint-modified,...",
                          '*stopped,reason="breakpoint-hit",disp="keep",bkptno="1",frame={...}...')

    def test_environment_and_groups(self):
        self.start(PROGRAM)
        self.check("-environment-cd /usr", "^done")
        self.check("-environment-pwd", '^done,cwd="/usr"')
        self.check("-environment-directory /usr /tmp", '^done,source-path="/usr:/tmp:$cdir:$cwd"')
        self.check("-environment-directory -r", '^done,source-path="$cdir:$cwd"')
        self.check("-environment-path /a /b", '^done,path="/a:/b:..."')
        self.check("-kiv-set height 7", "^done")
        self.check("-kiv-show height", '^done,value="7"')
        self.check("-file-list-exec-source-file", '^done,line="...",file="front_end.cpp",fullname="/...",macro-info="0"')
        self.check("-symbol-list-lines front_end.cpp", '^done,lines=[{pc="0x...",line="..."},...]')
        self.check("-add-inferior", '=thread-group-added,id="i2"', '^done,inferior="i2"')
        self.check("-list-thread-groups",
                   f'^done,groups=[{{id="i2",type="process"}},{{id="i1",type="process",executable="{PROGRAM}"}}]')
        self.check("-remove-inferior i2", '=thread-group-removed,id="i2"', "^done")
        self.check('1-interpreter-exec mi "2-list-target-features"', "2^done,features=[]", "1^done")
        self.check("-kiv-set logging on " + str(self.directory / "log"), "^done")
        self.check("-enable-timings", "^done")
        self.check("-thread-info", '^done,threads=[],time={wallclock="...",user="...",system="..."}')
        self.assertRegex((self.directory / "log").read_text(), r"\^done,threads=\[\]")

    def test_variable_objects(self):
        self.stop_at("front_end.cpp:32")
        self.check("-var-create - * n", '^done,name="var1",numchild="0",value="2",type="int",thread-id="1",has_more="0"')
        self.check("-var-set-format var1 h", '^done,format="hexadecimal",value="0x2"')
        self.check("-var-assign var1 10", '^done,value="0xa"')
        self.check("-var-evaluate-expression -f bin var1", '^done,value="1010"')
        self.check("-var-create f @ j", '''^done,name="f",numchild="0",value="106 'j'",type="char",...''')
        self.check("-var-update var1", '^done,changelist=[{name="var1",in_scope="true",type_changed="false",has_more="0"}]')

        self.send("-var-create o * object")
        self.check("-var-list-children o", '^done,numchild="3",children=[child={name="o.base",exp="base",numchild="1",'
                   'type="base"},child={name="o.public",...},child={name="o.private",exp="private",numchild="1"}],...')
        self.send("-var-list-children o.base")
        self.send("-var-list-children o.base.public")
        self.check("-var-info-path-expression o.base.public.inherited",
                   '^done,path_expr="((((class base) object)).inherited)"')
        self.check("-var-delete -c o", '^done,ndeleted="5"')
        self.send("-kiv-set print object on")
        self.check("-var-create p * pointer", '^done,name="p",numchild="3",value="0x...",type="derived *",has_more="0"')

        # A child of a frozen object has never been read, and can be assigned all the same.
        for command in ("-var-create s * s", "-var-set-frozen s 1", "-var-list-children s", "-var-list-children s.public"):
            self.send(command)
        self.check("-var-evaluate-expression s.public.a", '^done,value=""')
        self.check("-var-assign s.public.a 6", '^done,value="6"')
        self.send("-var-list-children s.public.2_anonymous")
        self.send("-var-list-children s.public.2_anonymous.public")
        self.check("-var-info-path-expression s.public.2_anonymous.public.half", '^done,path_expr="((s).half)"')
        self.check("-var-list-children 1 s.public.next", '^done,numchild="1",...')

        self.send("-exec-finish")
        self.check("-var-update 1 *", '^done,changelist=[{name="f",value="2",in_scope="true",type_changed="true",'
                   'new_type="int",new_num_children="0",has_more="0"},'
                   '{name="var1",in_scope="false",type_changed="false",has_more="0"}]')
        self.check("-var-update *", "^done,changelist=[]")

    def test_variable_objects_survive_new_symbols(self):
        self.stop_at("main")
        for command in ("-var-create local * i", "-var-create global * s", "-var-create floating @ s",
                        "-var-list-children floating", "kill", f"-file-exec-and-symbols {PROGRAM}"):
            self.send(command)
        self.check("-var-info-num-children local", '^done,numchild="0"')
        self.check("-var-show-attributes local", '^done,attr="noneditable"')
        self.check("-var-list-children floating", '^done,numchild="0",has_more="0"')
        self.check("-var-update *", '^done,changelist=[{name="floating",in_scope="true",type_changed="true",'
                   'new_type="point",new_num_children="1",has_more="0"},{name="local",in_scope="invalid",has_more="0"}]')
        self.check("-var-info-type global", '^done,type="point"')

    def test_locations_of_a_breakpoint(self):
        # Optimised code gives the function several places to stop at. Their rows lie in a list inside the
        # breakpoint's tuple, where the parser above can read them.
        self.start(program("recursion.gcc-O2"), version="mi3")
        rows = ('original-location="fib",locations=[{number="1.1",enabled="y",addr="0x...",func="fib",'
                'file="recursion.c",fullname="...",line="5"},{number="1.2",enabled="n",...}]}')
        self.check("-break-insert fib", '^done,bkpt={number="1",type="breakpoint",...addr="<MULTIPLE>",...}')
        self.check("-break-disable 1.2", "^done")
        self.check("-break-list", '^done,BreakpointTable={...body=[bkpt={number="1",...' + rows + "]}")
        # The hit is announced with the same rows.
        self.check("-exec-run", "=thread-group-started,...", "=thread-created,...", "^running", '*running,thread-id="all"', "(kiv) ",
                   '=breakpoint-modified,bkpt={number="1",...times="1",' + rows,
                   '*stopped,reason="breakpoint-hit",...')

    def test_an_array_that_the_program_shapes_changes_its_children(self):
        self.start(program("f_dummies.gcc-O0"))
        self.send("-break-insert total_")
        self.send("-exec-run")
        self.check("-var-create v * items",
                   '^done,name="v",numchild="3",value="[3]",type="integer(kind=4) (3)",thread-id="1",has_more="0"')
        self.send("-exec-continue")
        self.check("-var-update --all-values *",
                   '^done,changelist=[{name="v",value="[2]",in_scope="true",type_changed="true",'
                   'new_type="integer(kind=4) (2)",new_num_children="2",has_more="0"}]')
        self.check("-var-list-children --all-values v",
                   '^done,numchild="2",children=[child={name="v.1",exp="1",numchild="0",value="5",'
                   'type="integer(kind=4)",thread-id="1"},child={name="v.2",exp="2",numchild="0",value="6",'
                   'type="integer(kind=4)",thread-id="1"}],has_more="0"')

    def test_a_nested_command_that_runs_the_program_leaves_the_outer_its_answer(self):
        self.start(PROGRAM)
        self.check('1-interpreter-exec mi "2-exec-run"', "=thread-group-started,...", "=thread-created,...",
                   "2^running", '*running,thread-id="all"', "(kiv) ", "=thread-exited,...", "=thread-group-exited,...",
                   '*stopped,reason="exited",exit-code="010"', "1^done")
        self.check('3interpreter-exec mi "-exec-run"', "=thread-group-started,...", "=thread-created,...", "^running",
                   '*running,thread-id="all"', "(kiv) ", "=thread-exited,...", "=thread-group-exited,...",
                   '*stopped,reason="exited",exit-code="010"', "3^done")
        # The console's own resumption answers for the command that ran it.
        self.check("4-interpreter-exec console run", "=thread-group-started,...", "=thread-created,...", "4^running",
                   '*running,thread-id="all"', "(kiv) ", "=thread-exited,...", "=thread-group-exited,...", "*stopped")

    # The sanitizer's allocator refuses only large blocks and ends the process once it holds the bound, so that a
    # listing which grows a child at a time never sees its memory exhausted there.
    @unittest.skipIf(is_sanitized(), "a sanitized build ends the process at its memory bound")
    def test_a_listing_that_memory_cannot_hold_fails_and_makes_nothing(self):
        self.start("-iex", "maint set internal-error quit no", "-iex", "maint set internal-error corefile no", PROGRAM,
                   mebibytes=600)
        self.send("-var-create big * *(char(*)[100000000])&s")
        self.assert_lines(self.send("-var-list-children big"),
                          r'&"...internal-error: virtual memory exhausted: ... bytes.\n...\n"',
                          '^error,msg="unknown error"')
        self.check("-var-list-children big 5 6", '^done,numchild="1",children=[child={name="big.5",...}],has_more="1"')
        self.check("-var-delete big", '^done,ndeleted="2"')

    def test_a_call_that_stops_leaves_no_fields_of_its_stop_in_the_answer(self):
        # No record reports the stop in a called function at a breakpoint, and the object is made all the same,
        # without a value.
        self.start(PROGRAM)
        self.send("-break-insert twice")
        self.send("-exec-run")
        self.check("-var-create - * twice(3)", '=breakpoint-modified,bkpt={number="1",...times="2"...}',
                   '^done,name="var1",numchild="0",value="",type="int",has_more="0"')
        self.check("-var-update *", '=breakpoint-modified,bkpt={number="1",...times="3"...}', "^done,changelist=[]")
        # Nor of a signal that ends one.
        self.check("-var-create - * ((int(*)(int))0x4000)(1)",
                   '^done,name="var2",numchild="0",value="",type="int",has_more="0"')
        # The end of the program is reported, with its reason, in the middle of the answer.
        self.send("kill")
        self.send("-exec-run")
        self.check("-var-create - * ((void(*)(int))exit)(3)", "=thread-exited,...",
                   '=thread-group-exited,id="i1",exit-code="03"', '*stopped,reason="exited",exit-code="03"',
                   '^done,name="var3",numchild="0",value="",type="void",has_more="0"')

    def test_a_condition_whose_call_stops_still_reports_the_breakpoint(self):
        # The call is abandoned with an error, and the breakpoint stops where the called function did.
        for condition, why in (("twice(1) == 2", "stopped"), ("((int(*)(int))0x4000)(1)", "was signaled")):
            with self.subTest(condition):
                self.start(PROGRAM)
                self.send("-break-insert twice")
                self.send(f'-break-insert -c "{condition}" main')
                lines = self.send("-exec-run")
                self.assertIn(f"The program being debugged {why} while in a function called from KIV.",
                              "\n".join(lines))
                self.assert_lines([line for line in lines if line.startswith("*stopped")],
                                  '*stopped,reason="breakpoint-hit",disp="keep",bkptno="2",frame={...},thread-id="1",'
                                  'stopped-threads="all"')
                self.check("-stack-info-depth", '^done,depth="3"')
                self.kiv.stdin.close()
                self.kiv.wait()

    def test_first_version(self):
        self.start(PROGRAM, version="mi1")
        self.assert_lines(self.send("-environment-pwd"), r'~"Working directory ....\n"', "^done")
        self.send("set language c")
        self.send("-var-create v * s.label")
        self.check("-var-list-children v 2 3",
                   '^done,numchild="1",children={child={name="v.2",exp="2",numchild="0",type="char"}},has_more="0"')
        self.check("-var-info-path-expression v.2", '^done,path_expr="(s.label)[2]"')


unittest.main()
