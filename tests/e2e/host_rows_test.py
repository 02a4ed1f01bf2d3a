"""The terminal's rows below the DOS screen, and the screens without colour, in tmux."""

import os
import unittest

from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")

MENU_HINT = "1-8 or A-G I: choose   Enter or Space: take 0   0, F1 or F7: Exit"

# Moments of a run: the keys that lead there, what row 25 then shows, and the hint of row 27.
MOMENTS = (
    ((), "Continue installation? (Y/N) Yes", "Y, Enter or Space: yes   N: no"),
    (("y",), "Selection: 0", MENU_HINT),
    (("5",), "Enter GSS drivers path: C:\\LQ50\\GSS",
     "Enter: done  F1: cancel  Ins: overwrite  Del BkSp: erase  Ctrl+End: erase to end"),
    (("F1",), "Selection: 0", MENU_HINT),
    (("1",), "Selection: 0",
     "1-6 or E F N-P S: choose   Enter or Space: take 0   0, F1 or F7: back"),
    (("2",), "8 Other:", "1-8 or O: choose   Enter or Space: take 0   0, F1 or F7: back"),
)


def start(height=25, **kwargs):
    return TmuxTerminal(os.path.abspath(PROGRAM), height=height, **kwargs)


def looks(row):
    return [(c.char, c.fg, c.bg, c.bold) for c in row]


class HostRows(unittest.TestCase):
    def test_row_27_names_the_keys_and_the_screen_above_stays_as_at_80x25(self):
        with start(30) as tall, start(26) as short, start(25) as exact:
            for keys, status, hint in MOMENTS:
                with self.subTest(status=status, hint=hint):
                    for terminal in (tall, short, exact):
                        if keys:
                            terminal.send(*keys)
                    tall.wait_for(lambda rows: status in rows[24] and rows[26].rstrip() == hint,
                                  "%r with its hint" % status)
                    for terminal in (short, exact):
                        terminal.wait_for_text(status, row=25)
                    screen = [looks(row) for row in exact.cells()[:25]]
                    tall_cells = tall.cells()
                    self.assertEqual([looks(row) for row in tall_cells[:25]], screen)
                    self.assertEqual([looks(row) for row in short.cells()[:25]], screen)
                    # The terminal's own colours, and nothing else below the screen.
                    for cell in tall_cells[26][:len(hint)]:
                        self.assertEqual((cell.fg, cell.bg, cell.bold), (None, None, False))
                    rows = tall.text()
                    self.assertEqual([rows[i].strip() for i in (25, 27, 28, 29)], [""] * 4)
                    self.assertEqual(short.text()[25].strip(), "")
                    self.assertFalse(any(hint in row for row in exact.text()))


class Monochrome(unittest.TestCase):
    def test_without_colour_the_highlight_is_bold_and_the_rest_plain(self):
        for args, environment, term in (((), {"NO_COLOR": "1"}, None),
                                        ((), {"NO_COLOR": "1"}, "screen"),
                                        (("--monochrome",), {}, None),
                                        (("--monochrome",), {}, "screen"),
                                        ((), {}, "vt100")):
            with self.subTest(args=args, environment=environment, term=term), \
                    TmuxTerminal(os.path.abspath(PROGRAM), args, term=term,
                                 environment=environment) as t:
                t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
                cells = t.cells()
                for row in cells[:25]:
                    for cell in row:
                        self.assertEqual((cell.fg, cell.bg), (None, None), repr(cell.char))
                title = "".join(c.char for c in cells[7]).index("*** WARNING ***")
                self.assertTrue(all(c.bold for c in cells[7][title:title + 15]))
                self.assertFalse(any(c.bold for c in cells[9][18:64]))   # a text row
                self.assertEqual(cells[5][17].char, "╔")
                self.assertFalse(cells[5][17].bold)
                self.assertTrue(all(c.bold for c in cells[24][:29]))   # the question
                t.send("n")
                self.assertEqual(t.exit_status(), 0)

    def test_an_empty_no_color_keeps_the_colours(self):
        with TmuxTerminal(os.path.abspath(PROGRAM), term="screen",
                          environment={"NO_COLOR": ""}) as t:
            t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
            self.assertEqual(t.cells()[5][17].pc_attribute(), 0x17)
            t.send("n")
            self.assertEqual(t.exit_status(), 0)


if __name__ == "__main__":
    unittest.main()
