"""Memory at the end of the address space: what is read there stops at its end rather than going on at its start."""
import subprocess
import unittest

from session import SessionTest

# Four words that end the address space, and two at its start, where a read that wrapped round would land.
IMAGE = """--- !ELF
FileHeader: {Class: ELFCLASS32, Data: ELFDATA2MSB, Type: ET_EXEC, Machine: EM_PPC}
Sections:
  - {Name: .low, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Address: 0x0, Content: "deadbeefcafef00d"}
  - {Name: .top, Type: SHT_PROGBITS, Flags: [SHF_ALLOC, SHF_WRITE], Address: 0xfffffff0,
     Content: "00000001000000020000000300000004"}
"""


class EndOfMemory(SessionTest):
    def setUp(self):
        super().setUp()
        (self.directory / "top.yaml").write_text(IMAGE)
        subprocess.run(["yaml2obj", "top.yaml", "-o", "top"], check=True, cwd=self.directory)

    def console(self, *commands):
        return self.kiv("-nx", "-batch", "-ex", "file top", *(word for command in commands for word in ("-ex", command)))

    def test_examine(self):
        self.assertEqual(self.console("x/6xw 0xfffffff0", "x", "x/2xg 0xfffffff8", "x/xw 0xfffffffc", "x",
                                      "x/2s 0xfffffffe", "x"),
                         (0, "0xfffffff0:\t0x00000001\t0x00000002\t0x00000003\t0x00000004\n"
                             "Value out of range.\n"
                             "Value out of range.\n"
                             "0xfffffff8:\t0x0000000300000004\tValue out of range.\n"
                             "0xfffffffc:\t0x00000004\n"
                             "Value out of range.\n"
                             '0xfffffffe:\t""\n'
                             '0xffffffff:\t"\\004"\n'
                             "Value out of range.\n"))

    def test_values(self):
        self.assertEqual(self.console("print ((unsigned *) 0xfffffff0)[3]", "print ((unsigned *) 0xfffffff0)[4]",
                                      "print &((unsigned *) 0)[-1]", "print *(unsigned *) 0xfffffff0@4",
                                      "print *(unsigned *) 0xfffffff0@5", "print *(unsigned long long *) 0xfffffff8",
                                      "print *(unsigned long long *) 0xfffffffc"),
                         (0, "$1 = 4\n"
                             "Value out of range.\n"
                             "Value out of range.\n"
                             "$2 = {1, 2, 3, 4}\n"
                             "Value out of range.\n"
                             "$3 = 12884901892\n"
                             "Value out of range.\n"))

    def test_instructions(self):
        # None of these words is an instruction, so each is shown as the word that it is; one that would take bytes
        # from the start of memory is refused, and a listing that meets the end stops there. A listing whose end
        # is the end of memory lists up to it; one whose end lies beyond is refused before anything is shown.
        self.assertEqual(self.console("x/i 0xfffffffc", "x/i 0xfffffffe", "x/3i 0xfffffffa",
                                      "disassemble 0xfffffff6,0xffffffff", "disassemble /r 0xfffffff8,0xffffffff",
                                      "disassemble 0xfffffff8,+8", "disassemble 0xfffffff8,+12",
                                      "disassemble 0xfffffffc,+0xffffffff"),
                         (0, "   0xfffffffc:\t.long 0x4\n"
                             "   0xfffffffe:\tValue out of range.\n"
                             "   0xfffffffa:\t.long 0x30000\n"
                             "   0xfffffffe:\tValue out of range.\n"
                             "Dump of assembler code from 0xfffffff6 to 0xffffffff:\n"
                             "   0xfffffff6:\t.long 0x20000\n"
                             "   0xfffffffa:\t.long 0x30000\n"
                             "   0xfffffffe:\tValue out of range.\n"
                             "Dump of assembler code from 0xfffffff8 to 0xffffffff:\n"
                             "   0xfffffff8:\t00 00 00 03\t.long 0x3\n"
                             "   0xfffffffc:\t00 00 00 04\t.long 0x4\n"
                             "End of assembler dump.\n"
                             "Dump of assembler code from 0xfffffff8 to 0x100000000:\n"
                             "   0xfffffff8:\t.long 0x3\n"
                             "   0xfffffffc:\t.long 0x4\n"
                             "End of assembler dump.\n"
                             "Value out of range.\n"
                             "Value out of range.\n"))

    def test_writes(self):
        # Nothing is written of what would run past the end, neither its first bytes nor its last at the start of the
        # address space, which keeps its words.
        mi = lambda command: f'interpreter-exec mi "{command}"'
        commands = ["set var *(unsigned *) 0xfffffffe = 0x55667788", 'set var *(char (*)[4]) 0xfffffffe = "abc"',
                    mi("-data-write-memory-bytes 0xfffffffe 99887766"), mi("-data-write-memory 0xfffffffe x 4 1"),
                    mi("-data-write-memory-bytes 0xfffffffc 0102030405060708"),
                    "set var *(unsigned short *) 0xfffffffe = 0x5566", mi("-data-write-memory-bytes 0xfffffffc 0a0b"),
                    "x/2xw 0xfffffff8", "x/2xw 0"]
        self.assertEqual(self.kiv("-nx", "-batch", "-ex", "set write on", "-ex", "file top",
                                  *(word for command in commands for word in ("-ex", command))),
                         (0, "Value out of range.\n"
                             "Value out of range.\n"
                             '^error,msg="Could not write memory"\n'
                             '^error,msg="Cannot access memory at address 0xfffffffe"\n'
                             '^error,msg="Could not write memory"\n'
                             "^done\n"
                             "0xfffffff8:\t0x00000003\t0x0a0b5566\n"
                             "0x0:\t0xdeadbeef\t0xcafef00d\n"))

    def test_search(self):
        # A search space that would go on at the start is searched up to the end of the space, and never at its start;
        # one that ends with the space is searched whole.
        self.assertEqual(self.console("find /b 0xfffffffc, +6, 0xde", "find /b 0xfffffff0, +0x20, 0xdeadbeef",
                                      "find /b 0xfffffff0, +0x20, 3, 0", "find /b 0xfffffffc, +4, 0x04",
                                      "find /h 0xfffffffe, 0xffffffff, 0x0004"),
                         (0, "Pattern not found.\n"
                             "Pattern not found.\n"
                             "0xfffffffb\n1 pattern found.\n"
                             "0xffffffff\n1 pattern found.\n"
                             "0xfffffffe\n1 pattern found.\n"))

    def test_machine_interface(self):
        # What a read asks for past the end of memory is not available, and none of it is read at the start; one that
        # starts there reads nothing. The rows and pages next to a table stop at the ends of memory: after one that
        # reaches its end comes that end, and before one that starts near 0 comes address 0.
        commands = ["-data-read-memory 0xfffffff8 x 4 1 4", "-data-read-memory 0xfffffff8 x 4 1 2",
                    "-data-read-memory 0xfffffff8 x 4 2 2 .",
                    "-data-read-memory-bytes 0xfffffff8 16", "-data-read-memory-bytes -o 4 0xfffffff8 4",
                    "-data-read-memory-bytes -o 8 0xfffffff8 4", "-data-read-memory -o 8 0xfffffff8 x 4 1 1",
                    "-data-write-memory -o 2 0xfffffff8 x 4 7", "-data-read-memory-bytes -o -4 4 4",
                    "-data-read-memory-bytes -o -4 0 8",
                    "-data-read-memory -o -8 0xc x 4 1 1", "-data-read-memory 2 x 2 1 3",
                    "-data-disassemble -s 0xfffffffa -e 0xffffffff -- 0",
                    "-data-disassemble -s 0xfffffff8 -e 0xffffffff -- 2", "-kiv-exit"]
        printed = self.kiv("--interpreter=mi", "-nx", "-q", "top", input="".join(c + "\n" for c in commands))[1]
        records = [line for line in printed.splitlines() if line.startswith("^")]
        self.assertEqual(records, [
            '^done,addr="0xfffffff8",nr-bytes="8",total-bytes="16",next-row="0x100000000",prev-row="0xffffffe8",'
            'next-page="0x100000000",prev-page="0xffffffe8",'
            'memory=[{addr="0xfffffff8",data=["0x00000003","0x00000004","N/A","N/A"]}]',
            '^done,addr="0xfffffff8",nr-bytes="8",total-bytes="8",next-row="0x100000000",prev-row="0xfffffff0",'
            'next-page="0x100000000",prev-page="0xfffffff0",memory=[{addr="0xfffffff8",data=["0x00000003","0x00000004"]}]',
            '^done,addr="0xfffffff8",nr-bytes="8",total-bytes="16",next-row="0x100000000",prev-row="0xfffffff0",'
            'next-page="0x100000000",prev-page="0xffffffe8",'
            'memory=[{addr="0xfffffff8",data=["0x00000003","0x00000004"],ascii="........"},'
            '{addr="0x100000000",data=["N/A","N/A"],ascii="XXXXXXXX"}]',
            '^done,memory=[{begin="0xfffffff8",offset="0x00000000",end="0x100000000",contents="0000000300000004"}]',
            '^done,memory=[{begin="0xfffffffc",offset="0x00000000",end="0x100000000",contents="00000004"}]',
            '^error,msg="Unable to read memory."',
            '^error,msg="Unable to read memory."',
            '^error,msg="Value out of range."',
            '^done,memory=[{begin="0x00000000",offset="0x00000000",end="0x00000004",contents="deadbeef"}]',
            '^done,memory=[{begin="0x00000000",offset="0x00000004",end="0x00000004",contents="deadbeef"}]',
            '^done,addr="0x00000004",nr-bytes="4",total-bytes="4",next-row="0x00000008",prev-row="0x00000000",'
            'next-page="0x00000008",prev-page="0x00000000",memory=[{addr="0x00000004",data=["0xcafef00d"]}]',
            '^done,addr="0x00000002",nr-bytes="6",total-bytes="6",next-row="0x00000008",prev-row="0x00000000",'
            'next-page="0x00000008",prev-page="0x00000000",memory=[{addr="0x00000002",data=["0xbeef","0xcafe","0xf00d"]}]',
            '^error,msg="Value out of range."',
            '^done,asm_insns=[{address="0xfffffff8",opcodes="00 00 00 03",inst=".long 0x3"},'
            '{address="0xfffffffc",opcodes="00 00 00 04",inst=".long 0x4"}]',
            "^exit"])


if __name__ == "__main__":
    unittest.main()
