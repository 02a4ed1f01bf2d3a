"""The line editor's keys typed for real, in the GSS files directory prompt of the main menu."""

import os
import unittest

from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
PROMPT = "Enter GSS drivers path: "


class LineEditor(unittest.TestCase):
    def test_editing_keys(self):
        for term in (None, "xterm-256color", "screen", "linux"):
            with self.subTest(term=term), TmuxTerminal(os.path.abspath(PROGRAM),
                                                       term=term) as t:
                t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
                t.send("y")
                t.wait_for_text("Selection: 0", row=25)
                t.send("5")
                t.wait_for_text(PROMPT + "C:\\LQ50\\GSS", row=25)
                self.assertEqual(t.cursor(), (25, 25))

                def step(keys, text, column):
                    t.send(*keys)
                    t.wait_for(lambda rows: rows[24].rstrip() == PROMPT + text
                               and t.cursor() == (column, 25), "%r at %d" % (text, column))

                step(["End"], "C:\\LQ50\\GSS", 36)
                step(["BSpace"], "C:\\LQ50\\GS", 35)
                step(["Home"], "C:\\LQ50\\GS", 25)
                step(["IC", "d"], "d:\\LQ50\\GS", 26)         # Ins: overwrite
                step(["Right", "Right"], "d:\\LQ50\\GS", 28)
                step(["C-End"], "d:\\", 28)
                step(["IC", "N", "E", "W"], "d:\\NEW", 31)     # Ins again: insert
                step(["Left", "Left", "Left", "DC"], "d:\\EW", 28)
                t.send("F1")
                rows = t.wait_for_text("Selection: 0", row=25)
                self.assertIn("C:\\LQ50\\GSS", rows[11])

                t.send("5")
                t.wait_for_text(PROMPT + "C:\\LQ50\\GSS", row=25)
                t.send("C-End")
                t.send_text("c:\\tmp1")
                t.send("Enter")
                t.wait_for_text("C:\\TMP1 does not exist.  Create? (Y/N) Yes", row=25)
                t.send("y")
                rows = t.wait_for_text("Selection: 0", row=25)
                self.assertIn("C:\\TMP1", rows[11])
                self.assertTrue(os.path.isdir(os.path.join(t.cwd, "dos", "c", "TMP1")))
                t.send("8")
                t.wait_for_text("Exit without completing the installation? (Y/N) Yes", row=25)
                t.send("Enter")
                self.assertEqual(t.exit_status(), 0)


if __name__ == "__main__":
    unittest.main()
