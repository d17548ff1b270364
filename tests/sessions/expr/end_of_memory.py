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

    def test_machine_interface(self):
        commands = ["-data-read-memory 0xfffffff8 x 4 1 4", "-data-read-memory 0xfffffff8 x 4 1 2",
                    "-data-read-memory-bytes 0xfffffff8 16", "-data-read-memory-bytes -o 4 0xfffffff8 4",
                    "-kiv-exit"]
        printed = self.kiv("--interpreter=mi", "-nx", "-q", "top", input="".join(c + "\n" for c in commands))[1]
        records = [line for line in printed.splitlines() if line.startswith("^")]
        self.assertEqual(records, [
            '^error,msg="Value out of range."',
            '^done,addr="0xfffffff8",nr-bytes="8",total-bytes="8",next-row="0x00000000",prev-row="0xfffffff0",'
            'next-page="0x00000000",prev-page="0xfffffff0",memory=[{addr="0xfffffff8",data=["0x00000003","0x00000004"]}]',
            '^error,msg="Value out of range."',
            '^done,memory=[{begin="0xfffffffc",offset="0x00000000",end="0x00000000",contents="00000004"}]',
            "^exit"])


if __name__ == "__main__":
    unittest.main()
