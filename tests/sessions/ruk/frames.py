"""Frame descriptions in a shared object that the object-file library links: the absolute pointers of ".eh_frame"
become PC-relative so that they need no dynamic relocations, and the search table of ".eh_frame_hdr" still finds
each FDE. Read back with llvm-dwarfdump and llvm-readelf."""
import re
import struct
import subprocess
import unittest

from session import BUILD, SessionTest

DRIVER = BUILD / "tests" / "ruk_link_driver"

CODE = """\
	.text
	.globl	f, g, h, global_personality
	.type	f,@function
f:	blr
	.size f, 4
	.type	g,@function
g:	nop
	blr
	.size g, 8
	.type	h,@function
h:	blr
	.size h, 4
	.type local_personality,@function
local_personality:
	blr
	.type global_personality,@function
global_personality:
	blr
	.section .gcc_except_table,"a",@progbits
.Lexcept:
	.long 0x11223344
"""

# Three CIEs, each with one FDE: no augmentation (absolute FDE pointers, one DW_CFA_set_loc); absolute personality,
# LSDA and FDE pointers; a personality that another object may take over, with the FDE encoding left out.
FRAMES = """\
	.section .eh_frame,"a",@progbits
.Lcie1:	.long .Lcie1_end - .Lcie1 - 4
	.long 0
	.byte 1
	.asciz "{first_augmentation}"
	.byte 4, 0x7c, 65
{first_data}	.byte 0x0c, 1, 0
	.p2align 2
.Lcie1_end:
.Lfde1:	.long .Lfde1_end - .Lfde1 - 4
	.long . - .Lcie1
	.long g
	.long 8
{first_fde_data}	.byte 0x01
	.long g + 4
	.byte 0x0e, 16
	.p2align 2
.Lfde1_end:
.Lcie2:	.long .Lcie2_end - .Lcie2 - 4
	.long 0
	.byte 1
	.asciz "zPLR"
	.byte 4, 0x7c, 65
	.byte 7, 0x00
	.long local_personality
	.byte 0x00, 0x00
	.byte 0x0c, 1, 0
	.p2align 2
.Lcie2_end:
.Lfde2:	.long .Lfde2_end - .Lfde2 - 4
	.long . - .Lcie2
	.long f
	.long 4
	.byte 4
	.long .Lexcept
	.p2align 2
.Lfde2_end:
.Lcie3:	.long .Lcie3_end - .Lcie3 - 4
	.long 0
	.byte 1
	.asciz "zP"
	.byte 4, 0x7c, 65
	.byte 5, 0x00
	.long global_personality
	.byte 0x0c, 1, 0
	.p2align 2
.Lcie3_end:
.Lfde3:	.long .Lfde3_end - .Lfde3 - 4
	.long . - .Lcie3
	.long h
	.long 4
	.byte 0
	.p2align 2
.Lfde3_end:
	.long 0
"""


class SharedFrames(SessionTest):
    def run_in(self, command):
        return subprocess.run(command, shell=True, cwd=self.directory, capture_output=True, encoding="latin-1")

    def ok(self, command):
        done = self.run_in(command)
        self.assertEqual(done.returncode, 0, f"{command}: {done.stderr}")
        return done

    def assemble(self, first_augmentation="", first_data="", first_fde_data=""):
        frames = FRAMES.format(first_augmentation=first_augmentation, first_data=first_data,
                               first_fde_data=first_fde_data)
        (self.directory / "frames.s").write_text(CODE + frames)
        self.ok("llvm-mc -triple=powerpc-unknown-linux-gnu -filetype=obj frames.s -o frames.o")

    def symbols(self, name):
        text = self.ok(f"llvm-readelf -sW {name}").stdout
        return {m[2]: int(m[1], 16) for m in re.finditer(r"^\s*\d+: ([0-9a-f]+)\s+\d+\s+\w+\s+\w+\s+\w+\s+\w+ (\S+)$",
                                                        text, re.M)}

    def sections(self, name):
        text = self.ok(f"llvm-readelf -SW {name}").stdout
        return {m[1]: (int(m[2], 16), int(m[3], 16), int(m[4], 16))
                for m in re.finditer(r"\] (\S+)\s+\S+\s+([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+)", text)}

    def contents(self, name, section):
        address, offset, size = self.sections(name)[section]
        return address, (self.directory / name).read_bytes()[offset:offset + size]

    def frames(self, name):
        """Each entry as (offset, kind, augmentation or pc range, personality, LSDA, augmentation data)."""
        # llvm-dwarfdump takes a DW_CFA_set_loc operand as absolute whatever the FDE encoding: it complains about
        # the rows, which are not what is checked here.
        done = self.run_in(f"llvm-dwarfdump --eh-frame {name}")
        self.assertEqual(re.sub(r"error: (decoding the FDE opcodes into rows failed|DW_CFA_set_loc .*)\n", "",
                                done.stderr), "")
        text = done.stdout
        entries = []
        for block in re.split(r"\n(?=[0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} )", text)[1:]:
            head = re.match(r"([0-9a-f]{8}) [0-9a-f]{8} [0-9a-f]{8} (CIE|FDE)", block)
            if not head:
                continue
            def field(pattern):
                found = re.search(pattern, block)
                return found[1] if found else None
            entries.append((int(head[1], 16), head[2],
                            field(r'Augmentation:\s+"([^"]*)"') if head[2] == "CIE"
                            else field(r"pc=([0-9a-f]+\.\.\.[0-9a-f]+)"),
                            field(r"Personality Address: ([0-9a-f]+)"), field(r"LSDA Address: ([0-9a-f]+)"),
                            field(r"Augmentation data:\s+([0-9A-F ]+)")))
        return entries

    def dynamic_relocations(self, name):
        text = self.ok(f"llvm-readelf -rW {name}").stdout
        return [(int(m[1], 16), m[2], m[3] or "")
                for m in re.finditer(r"^([0-9a-f]{8})[ \t]+[0-9a-f]+[ \t]+(R_PPC_\w+)(?:[ \t]+[0-9a-f]+[ \t]+(\S+))?", text, re.M)]

    def test_absolute_pointers_become_pc_relative_in_a_shared_object_only(self):
        self.assemble()
        done = self.ok(f"{DRIVER} --shared --eh-frame-hdr -o frames.so frames.o")
        self.assertEqual(done.stderr, "")
        at = self.symbols("frames.so")
        pc = lambda name, size: f"{at[name]:08x}...{at[name] + size:08x}"
        except_table = self.sections("frames.so")[".gcc_except_table"][0]
        entries = self.frames("frames.so")
        # The CIE without augmentation gets "zR" with the encoding of a PC-relative pointer, and its FDE the data
        # length that "z" needs; an absolute personality, LSDA and FDE encoding are each made PC-relative; a CIE
        # that left the FDE encoding out gets one in front of its personality, which stays absolute.
        self.assertEqual([entry[1:] for entry in entries], [
            ("CIE", "zR", None, None, "1B"),
            ("FDE", pc("g", 8), None, None, None),
            ("CIE", "zPLR", f"{at['local_personality']:016x}", None, "1B 00 00 00 {:02X} 1B 1B".format(
                (at["local_personality"] - (self.sections("frames.so")[".eh_frame"][0] + entries[2][0] + 19))
                & 0xff)),
            ("FDE", pc("f", 4), None, f"{except_table:016x}", None),
            ("CIE", "zRP", "0000000000000000", None, "1B 00 00 00 00 00"),
            ("FDE", pc("h", 4), None, None, None),
        ])
        eh_frame, frames = self.contents("frames.so", ".eh_frame")
        self.assertEqual(len(frames) % 4, 0)

        # The DW_CFA_set_loc operand of g's FDE is relative to itself now: after the length, CIE pointer, location,
        # range, the added data length and the operation.
        operand = entries[1][0] + 4 + 4 + 8 + 1 + 1
        (value,) = struct.unpack(">i", frames[operand:operand + 4])
        self.assertEqual(eh_frame + operand + value, at["g"] + 4)

        # Only the personality that may be taken over keeps a dynamic relocation, at its new place; the others
        # became null ones.
        personality = eh_frame + entries[4][0] + 4 + 4 + 1 + len("zRP\0") + 3 + 1 + 2
        relocations = self.dynamic_relocations("frames.so")
        self.assertEqual([r for r in relocations if r[1] != "R_PPC_NONE"],
                         [(personality, "R_PPC_ADDR32", "global_personality")])
        self.assertEqual(sum(r[1] == "R_PPC_NONE" for r in relocations), 6)

        # The search table holds every FDE, sorted by the code that it describes.
        header, table = self.contents("frames.so", ".eh_frame_hdr")
        self.assertEqual(table[:4], bytes([1, 0x1b, 0x03, 0x3b]))
        (to_frames, count) = struct.unpack(">iI", table[4:12])
        self.assertEqual((header + 4 + to_frames, count), (eh_frame, 3))
        pairs = [struct.unpack(">ii", table[12 + 8 * n:20 + 8 * n]) for n in range(count)]
        fdes = {entries[n][2]: eh_frame + entries[n][0] for n in (1, 3, 5)}
        self.assertEqual([(header + code, header + fde) for code, fde in pairs],
                         [(at["f"], fdes[pc("f", 4)]), (at["g"], fdes[pc("g", 8)]), (at["h"], fdes[pc("h", 4)])])

        # A program keeps the absolute pointers as they are.
        self.ok(f"{DRIVER} --entry f --eh-frame-hdr -o frames frames.o")
        at = self.symbols("frames")
        self.assertEqual([entry[2] for entry in self.frames("frames")],
                         ["", pc("g", 8), "zPLR", pc("f", 4), "zP", pc("h", 4)])

    def test_an_fde_that_cannot_be_made_relative_leaves_the_search_table_out(self):
        # An aligned FDE encoding can be made neither relative nor part of the table.
        self.assemble(first_augmentation="zR", first_data="\t.byte 1, 0x50\n", first_fde_data="\t.byte 0\n")
        done = self.ok(f"{DRIVER} --shared --eh-frame-hdr -o frames.so frames.o")
        self.assertEqual(done.stderr,
                         "fde encoding in frames.o(.eh_frame) prevents .eh_frame_hdr table being created.\n")
        _, table = self.contents("frames.so", ".eh_frame_hdr")
        self.assertEqual(table[:4], bytes([1, 0x1b, 0xff, 0xff]))
        self.assertEqual(len(table), 8)
        # The other CIEs are converted all the same.
        self.assertEqual([entry[2] for entry in self.frames("frames.so") if entry[1] == "CIE"], ["zR", "zPLR", "zRP"])


if __name__ == "__main__":
    unittest.main()
