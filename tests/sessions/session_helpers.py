"""The helpers that the Python sessions share leave nothing of their own open behind them."""
import os
import unittest
import warnings

from session import SessionTest, writes_beside


class SessionHelpers(SessionTest):
    def test_looking_for_a_file_written_beside_another_leaves_nothing_open(self):
        # This process holds a file beside "name" open: the look for one ends at it, and the look for another goes
        # through all that the process holds.
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            with open(self.directory / "name.new", "w"):
                self.assertTrue(writes_beside(os.getpid(), self.directory, "name"))
                self.assertFalse(writes_beside(os.getpid(), self.directory, "other"))
        self.assertEqual([str(warning.message) for warning in caught if warning.category is ResourceWarning], [])


if __name__ == "__main__":
    unittest.main()
