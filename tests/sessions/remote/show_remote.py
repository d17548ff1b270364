"""What "show remote" lists: every setting of the remote protocol by its own name, but for the Z-packet switch, the
switches named after packets and the plain commands among them."""
import unittest

from session import SessionTest

# The titles of the per-packet switches, one for each optional packet.
TITLES = """verbose-resume binary-download symbol-lookup set-register fetch-register software-breakpoint
hardware-breakpoint write-watchpoint read-watchpoint access-watchpoint hostio-open hostio-pread hostio-pwrite
hostio-close hostio-unlink hostio-readlink read-aux-vector target-features library-info library-info-svr4 memory-map
read-spu-object write-spu-object osdata threads read-sdata-object traceframe-info unwind-info-block
get-thread-information-block-address get-thread-local-storage-address supported-packets pass-signals program-signals
search-memory attach run noack kill read-siginfo-object write-siginfo-object query-attached conditional-tracepoints
conditional-breakpoints breakpoint-commands fast-tracepoints static-tracepoints install-in-trace reverse-continue
reverse-step TracepointSource allow read-fdpic-loadmap disable-randomization agent""".split()
SETTINGS = ["exec-file", "hardware-breakpoint-limit", "hardware-watchpoint-length-limit", "hardware-watchpoint-limit",
            "interrupt-on-connect", "interrupt-sequence"]


class ShowRemote(SessionTest):
    def show_remote(self, *commands):
        words = [word for command in (*commands, "show remote") for word in ("-ex", command)]
        status, output = self.kiv("-nx", "-q", "-batch", *words)
        self.assertEqual(status, 0)
        return dict(line.split(":  ", 1) for line in output.splitlines())

    def test_each_setting_once_by_its_own_name(self):
        shown = self.show_remote()
        self.assertEqual(sorted(shown), sorted([f"{title}-packet" for title in TITLES] + SETTINGS))
        self.assertEqual(shown["software-breakpoint-packet"],
                         "Support for the `Z0' packet is auto-detected, currently unknown.")
        self.assertEqual(shown["interrupt-sequence"], "Send the ASCII ETX character (Ctrl-c) to the remote target to "
                                                      "interrupt the execution of the program.")
        self.assertEqual(shown["hardware-breakpoint-limit"], "The maximum number of target hardware breakpoints is -1.")

    def test_values_as_they_were_set(self):
        shown = self.show_remote("set remote Z-packet off", "set remote P-packet on", "set remote exec-file /bin/x")
        for row in ["software-breakpoint", "hardware-breakpoint", "write-watchpoint", "read-watchpoint",
                    "access-watchpoint"]:
            self.assertRegex(shown[f"{row}-packet"], r"^Support for the `Z\d' packet is currently disabled\.$")
        self.assertEqual(shown["set-register-packet"], "Support for the `P' packet is currently enabled.")
        self.assertEqual(shown["exec-file"], 'The remote pathname for "run" is "/bin/x".')


if __name__ == "__main__":
    unittest.main()
