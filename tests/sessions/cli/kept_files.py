"""What the writers of whole files keep of the file that they write: its owner and group, its other names, its access
list and attributes; the files that a user may open for writing, which they write wherever a new file could not take
the name; and a session that a signal ends while a file is being written, which leaves the file as it was."""
# needs: counting (clang-O0)
# needs: long_names (clang-O0)
import errno
import os
import resource
import shutil
import signal
import stat
import struct
import subprocess
import unittest

from session import KIV, SessionTest, program, writes_beside

OTHER_USER = 65534
THIRD_USER = 1000
DUMPED = b"ABCD"  # the value dumped, in the target's order of bytes
# A file's capabilities: a version with no effective bit, then for the low and the high half of the capabilities a
# permitted and an inheritable word. It permits binding services to low ports.
CAPABILITY = struct.pack("<IIIII", 0x02000000, 1 << 10, 0, 0, 0)


def ex_words(commands):
    return [word for command in commands for word in ("-ex", command)]


def access_list():
    """The attribute of an access list that lets one more user write: a version, then for each entry a tag,
    permissions and identifier. Its mask (read and write) is what the group bits of the file's mode become."""
    entries = [(0x01, 6, 0xFFFFFFFF), (0x02, 6, THIRD_USER), (0x04, 4, 0xFFFFFFFF), (0x10, 6, 0xFFFFFFFF),
               (0x20, 0, 0xFFFFFFFF)]
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries)


def identity(path):
    """All that a write must not change of a file but its contents."""
    status = os.stat(path)
    attributes = {name: os.getxattr(path, name) for name in os.listxattr(path)}
    return status.st_uid, status.st_gid, stat.S_IMODE(status.st_mode), status.st_nlink, attributes


def become_other_user():
    os.setgroups([])
    os.setgid(OTHER_USER)
    os.setuid(OTHER_USER)


@unittest.skipUnless(os.geteuid() == 0, "the files are other users'")
class KeptFiles(SessionTest):
    def setUp(self):
        super().setUp()
        self.directory.chmod(0o777)
        shutil.copy(program("counting.clang-O0"), self.directory / "counting")
        (self.directory / "counting").chmod(0o755)

    def names_present(self):
        return sorted(str(path.relative_to(self.directory)) for path in self.directory.rglob("*")
                      if path.name != "counting")

    def make(self, name, owner=0, group=0, mode=0o644, contents=b"the user's own\n"):
        path = self.directory / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(contents)
        os.chown(path, owner, group)
        path.chmod(mode)
        return path

    def run_kiv(self, *commands, become=None):
        status, output = self.kiv("-nx", "-q", "-batch", *ex_words(commands), "counting", preexec_fn=become)
        self.assertEqual((status, output), (0, ""))

    def test_the_administrator_keeps_the_owner_the_links_and_the_access_list(self):
        own = self.make("own.bin", OTHER_USER, OTHER_USER, 0o640)
        linked = self.make("hl.bin")
        os.link(linked, self.directory / "hl2.bin")
        listed = self.make("acl.bin", OTHER_USER, OTHER_USER, 0o600)
        try:
            os.setxattr(listed, "system.posix_acl_access", access_list())
            os.setxattr(listed, "user.note", b"kept")
        except OSError as error:
            self.skipTest(f"no access lists or attributes here: {error}")
        history = self.make("hist", contents=b"first\nsecond\n")
        os.link(history, self.directory / "hist2")
        self.assertEqual(stat.S_IMODE(listed.stat().st_mode), 0o660)
        before = {path: identity(path) for path in (own, linked, listed, history)}

        self.run_kiv(*(f"dump value {path.name} 0x41424344" for path in (own, linked, listed)))
        # A history of one line, which the one read is cut to.
        status, output = self.kiv("-nx", "-q", *ex_words(["set history filename hist", "set history save on"]),
                                  input="echo typed\\n\n", variables={"HISTSIZE": "1"})
        self.assertEqual((status, output), (0, "(kiv) typed\n(kiv) quit\n"))
        for path in (own, linked, listed, history):
            self.assertEqual(identity(path), before[path], path.name)
        for path in (own, linked, listed):
            self.assertEqual(path.read_bytes(), DUMPED, path.name)
        self.assertEqual((self.directory / "hl2.bin").read_bytes(), DUMPED)
        self.assertEqual(history.read_text(), "second\n")
        self.assertEqual((self.directory / "hist2").read_text(), "second\n")
        self.assertEqual(self.names_present(), ["acl.bin", "hist", "hist2", "hl.bin", "hl2.bin", "own.bin"])

    def test_the_core_file_and_the_image_keep_the_owner_and_the_other_names(self):
        # Of one name, the file is made anew and given the old one's owner; of two, it is written in place.
        for name in ("core", "srec.bin"):
            self.make(name, OTHER_USER, OTHER_USER, 0o640)
            os.link(self.make(f"two.{name}", OTHER_USER, OTHER_USER, 0o640), self.directory / f"two.{name}.other")
        before = {name: identity(self.directory / name) for name in ("core", "srec.bin", "two.core", "two.srec.bin")}
        status, output = self.kiv("-nx", "-q", "-batch", *ex_words(["break main", "run", "gcore core", "gcore two.core",
                                                                     "dump srec value srec.bin 0x41424344",
                                                                     "dump srec value two.srec.bin 0x41424344"]),
                                  "counting")
        self.assertEqual(status, 0)
        self.assertIn("\nSaved corefile core\nSaved corefile two.core\n", output)
        for name, start in [("core", b"\x7fELF"), ("srec.bin", b"S0")]:
            for written in (name, f"two.{name}"):
                self.assertEqual(identity(self.directory / written), before[written], written)
                self.assertTrue((self.directory / written).read_bytes().startswith(start), written)
            self.assertEqual((self.directory / f"two.{name}.other").read_bytes(),
                             (self.directory / f"two.{name}").read_bytes())
        self.assertEqual(self.names_present(), ["core", "srec.bin", "two.core", "two.core.other", "two.srec.bin",
                                                "two.srec.bin.other"])

    def test_another_user_writes_every_file_that_he_may_open_for_writing(self):
        self.make("group.bin", THIRD_USER, OTHER_USER, 0o660)
        self.make("locked/own.bin", OTHER_USER, OTHER_USER, 0o644)
        (self.directory / "locked").chmod(0o555)
        self.make("sticky/group.bin", THIRD_USER, OTHER_USER, 0o660)
        (self.directory / "sticky").chmod(0o1777)
        # The core file and the S-records are made anew where they may be, and written in place where not.
        self.make("sticky/core", THIRD_USER, OTHER_USER, 0o660)
        self.make("locked/srec.bin", OTHER_USER, OTHER_USER, 0o644)
        names = ["group.bin", "locked/own.bin", "sticky/group.bin"]
        before = {name: identity(self.directory / name) for name in [*names, "sticky/core", "locked/srec.bin"]}
        self.run_kiv(*(f"dump value {name} 0x41424344" for name in names), become=become_other_user)
        status, output = self.kiv("-nx", "-q", "-batch", *ex_words(["break main", "run", "gcore sticky/core",
                                                                     "dump srec value locked/srec.bin 0x41424344"]),
                                  "counting", preexec_fn=become_other_user)
        self.assertEqual(status, 0)
        self.assertIn("\nSaved corefile sticky/core\n", output)
        self.assertNotRegex(output, "denied|not permitted")
        self.assertEqual((self.directory / "sticky/core").read_bytes()[:4], b"\x7fELF")
        self.assertTrue((self.directory / "locked/srec.bin").read_text().startswith("S0"))
        for name in [*names, "sticky/core", "locked/srec.bin"]:
            self.assertEqual(identity(self.directory / name), before[name], name)
        for name in names:
            self.assertEqual((self.directory / name).read_bytes(), DUMPED, name)
        # Its owner may still write it.
        self.run_kiv("dump value group.bin 0x45464748", become=lambda: (os.setgroups([]), os.setgid(THIRD_USER),
                                                                         os.setuid(THIRD_USER)))
        self.assertEqual((self.directory / "group.bin").read_bytes(), b"EFGH")
        self.assertEqual(self.names_present(), ["group.bin", "locked", "locked/own.bin", "locked/srec.bin", "sticky",
                                                "sticky/core", "sticky/group.bin"])

    def test_a_path_as_long_as_may_be_and_a_file_mounted_over_another(self):
        deep = self.directory
        while len(str(deep)) + 1 + 200 < os.pathconf("/", "PC_PATH_MAX") - 10:
            deep /= "d" * 200
        deep.mkdir(parents=True)
        longest = deep / ("f" * (os.pathconf("/", "PC_PATH_MAX") - 2 - len(str(deep))))
        self.assertEqual(len(str(longest)), os.pathconf("/", "PC_PATH_MAX") - 1)
        longest.write_bytes(b"old")
        self.run_kiv(f"dump value {longest} 0x41424344")
        self.assertEqual(longest.read_bytes(), DUMPED)
        self.assertEqual(os.listdir(deep), [longest.name])

        under = self.make("under")
        mounted = self.make("mounted", contents=b"mounted\n")
        if subprocess.run(["mount", "--bind", mounted, under], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("no mount may be made here")
        try:
            self.run_kiv("dump value under 0x41424344")
        finally:
            subprocess.run(["umount", under], check=True)
        self.assertEqual(mounted.read_bytes(), DUMPED)
        self.assertEqual(under.read_bytes(), b"the user's own\n")

    def test_set_id_bits_and_capabilities_go_or_stay_as_a_write_in_place_decides(self):
        # The administrator's write keeps the set-ID bits and the sticky bit; any write takes capabilities away.
        kept = self.make("setuid.bin", mode=0o6755)
        sticky = self.make("sticky.bin", mode=0o1644)
        capable = self.make("capable.bin", mode=0o755)
        try:
            os.setxattr(capable, "security.capability", CAPABILITY)
        except OSError as error:
            self.skipTest(f"no capabilities here: {error}")
        self.run_kiv(*(f"dump value {path.name} 0x41424344" for path in (kept, sticky, capable)))
        self.assertEqual(stat.S_IMODE(kept.stat().st_mode), 0o6755)
        self.assertEqual(stat.S_IMODE(sticky.stat().st_mode), 0o1644)
        self.assertEqual(os.listxattr(capable), [])
        for path in (kept, sticky, capable):
            self.assertEqual(path.read_bytes(), DUMPED, path.name)

        # Another user's write takes the set-ID bits of his own file, but one that fails gives back all that it
        # took, as it gives back the contents.
        old = b"x" * 40
        for commands, mode, contents in [(["dump value own.bin 0x41424344"], 0o755, DUMPED),
                                         (["break main", "run", "dump memory own.bin 0x10010000 0x10011000"], 0o6755,
                                          old)]:
            with self.subTest(commands[-1]):
                own = self.make("own.bin", OTHER_USER, OTHER_USER, 0o6755, contents=old)
                status, output = self.kiv("-nx", "-q", "-batch", *ex_words(commands), "counting",
                                          preexec_fn=lambda: (become_other_user(),
                                                              resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))))
                self.assertEqual(status, 0)
                self.assertEqual(output.count("File too large"), 0 if contents == DUMPED else 1, output)
                self.assertEqual(stat.S_IMODE(own.stat().st_mode), mode)
                self.assertEqual(own.read_bytes(), contents)
                os.unlink(own)
        self.assertEqual(self.names_present(), ["capable.bin", "setuid.bin", "sticky.bin"])

    def test_the_program_that_the_debugger_reads_is_written_in_place(self):
        # Its string table is large enough to be mapped, and the mapping's lease must not refuse the write.
        shutil.copy(program("long_names.clang-O0"), self.directory / "prog")
        os.link(self.directory / "prog", self.directory / "prog2")
        status, output = self.kiv("-nx", "-q", "-batch",
                                  *ex_words(["dump value prog 0x41424344", "info address main"]), "prog")
        self.assertEqual(status, 0)
        self.assertRegex(output, r"^Symbol \"main\" is a function at address 0x[0-9a-f]+\.\n$")
        self.assertEqual((self.directory / "prog2").read_bytes(), DUMPED)

    def large_program(self):
        """A program of many symbols, whose listing takes a while to write."""
        source = self.directory / "large.s"
        with source.open("w") as out:
            out.write(".text\n.globl _start\n_start:\n blr\n")
            out.writelines(f".globl a_function_with_a_long_name_{n}\na_function_with_a_long_name_{n}:\n nop\n"
                           for n in range(200000))
        subprocess.run(["llvm-mc", "-triple=powerpc-unknown-linux", "-filetype=obj", source, "-o",
                        self.directory / "large.o"], check=True)
        subprocess.run(["ld.lld", "-static", self.directory / "large.o", "-o", self.directory / "large"], check=True)
        source.unlink()
        (self.directory / "large.o").unlink()
        return self.directory / "large"

    def stop_mid_write(self, process, name, old):
        """Stops the debugger once it is writing NAME, beside it or in place; false if it finished first."""
        while process.poll() is None:
            if writes_beside(process.pid, self.directory, name) or (self.directory / name).read_bytes() != old:
                os.kill(process.pid, signal.SIGSTOP)
                return (writes_beside(process.pid, self.directory, name) or
                        len((self.directory / name).read_bytes()) < self.listing_size)
        return False

    def test_a_signal_that_ends_the_session_mid_write_leaves_the_file_as_it_was(self):
        large = self.large_program()
        status, _ = self.kiv("-nx", "-q", "-batch", "-ex", "maintenance print msymbols whole.txt", large)
        self.assertEqual(status, 0)
        self.listing_size = (self.directory / "whole.txt").stat().st_size
        (self.directory / "whole.txt").unlink()
        old = b"an earlier listing\n"
        for ending in (signal.SIGTERM, signal.SIGHUP):
            for other_name in (False, True):  # written beside its name, or in place
                with self.subTest(signal=ending.name, other_name=other_name):
                    self.make("ms.txt", contents=old)
                    if other_name:
                        os.link(self.directory / "ms.txt", self.directory / "ms.other")
                    for attempt in range(5):
                        process = subprocess.Popen(
                            [KIV, "-nx", "-q", "-batch", "-iex", "set debug target 0", "-ex",
                             "maintenance print msymbols ms.txt", large], cwd=self.directory, env=self.environment,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        caught = self.stop_mid_write(process, "ms.txt", old)
                        if caught:
                            os.kill(process.pid, ending)
                        process.send_signal(signal.SIGCONT)  # nothing once it has ended
                        process.wait(timeout=60)
                        if caught:
                            break
                        self.make("ms.txt", contents=old)
                    else:
                        self.fail("the listing was always written before the signal could come")
                    self.assertEqual(process.returncode, 0)
                    self.assertEqual((self.directory / "ms.txt").read_bytes(), old)
                    if other_name:
                        self.assertEqual((self.directory / "ms.other").read_bytes(), old)
                        self.assertEqual(self.names_present(), ["large", "ms.other", "ms.txt"])
                        (self.directory / "ms.other").unlink()
                    self.assertEqual(self.names_present(), ["large", "ms.txt"])


if __name__ == "__main__":
    unittest.main()
