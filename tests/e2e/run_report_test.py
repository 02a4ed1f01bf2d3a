"""The report after the run, on the terminal the program hands back."""

import os
import unittest

from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
NOTHING = "This run changed nothing on the host."


class RunReport(unittest.TestCase):
    def test_the_report_follows_the_restored_screen_unless_quiet(self):
        for quiet in (False, True):
            args = ["--quiet"] if quiet else []
            with self.subTest(quiet=quiet), TmuxTerminal(os.path.abspath(PROGRAM), args) as t:
                t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
                t.send("F7")
                self.assertEqual(t.exit_status(), 0)
                lines = [line for line in t.joined_text().split("\n")
                         if line.strip() and not line.startswith("Pane is dead")]
                self.assertEqual(lines, [] if quiet else [NOTHING])


if __name__ == "__main__":
    unittest.main()
