"""The opening screens and the terminal's handling, on the real program in tmux."""

import os
import signal
import sys
import time
import unittest

from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")

BANNER_ROWS = range(4, 12)
WARNING_ROWS = range(6, 19)
PROMPT = "Continue installation? (Y/N) Yes"


def start(term=None, **kwargs):
    return TmuxTerminal(os.path.abspath(PROGRAM), term=term, **kwargs)


# The terminal types and locales the screens must stand under; the C locale has no UTF-8.
SETUPS = ((None, None), ("xterm-256color", None), ("screen", None), (None, {"LC_ALL": "C"}))


def _running(pid):
    """Whether process `pid` is alive (a zombie is not)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):  # gone before or while it was read
        return False


class OpeningScreens(unittest.TestCase):
    def check_frame(self, terminal, rows, left, right, title, title_row):
        cells = terminal.cells()
        for row in rows:
            line = cells[row - 1]
            self.assertEqual(len([c for c in line if c.char != " "]) > 0, True)
            for column in (left, right):
                cell = line[column - 1]
                self.assertIn(cell.char, "╔╗╚╝║╠╣", "row %d column %d" % (row, column))
                self.assertEqual(cell.pc_attribute(), 0x17, "row %d column %d" % (row, column))
            self.assertEqual("".join(c.char for c in line).rstrip(), "".join(
                c.char for c in line[:right]).rstrip(), "nothing right of the frame")
        start = "".join(c.char for c in cells[title_row - 1]).index(title)
        for cell in cells[title_row - 1][start:start + len(title)]:
            self.assertEqual(cell.pc_attribute(), 0x1F)

    def test_banner_then_warning_then_no_hands_the_terminal_back(self):
        for term, environment in SETUPS:
            with self.subTest(term=term, environment=environment), \
                    start(term, environment=environment) as terminal:
                terminal.wait_for_text("Ledgerquill", row=6)
                self.assertEqual(terminal.info("alternate_on"), "1")
                self.check_frame(terminal, BANNER_ROWS, 26, 52, "Ledgerquill", 6)
                terminal.wait_for_text(PROMPT, row=25)
                self.check_frame(terminal, WARNING_ROWS, 18, 64, "*** WARNING ***", 8)
                self.assertEqual(terminal.cursor(), (30, 25))
                terminal.send("n")
                self.assertEqual(terminal.exit_status(), 0)
                self.assertEqual(terminal.info("alternate_on"), "0")
                self.assertFalse(os.path.exists(os.path.join(terminal.cwd, "razadaruz.set")))

    def test_a_terminal_that_goes_away_ends_the_run(self):
        # Closing the multiplexer leaves the program reading a terminal that is gone; it must
        # end, not spin on the empty reads for ever.
        terminal = start()
        try:
            terminal.wait_for_text(PROMPT, row=25)
            pid = terminal.program_pid()
        finally:
            terminal.close()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and _running(pid):
            time.sleep(0.05)
        self.assertFalse(_running(pid), "the program still runs after its terminal went away")

    def test_function_keys_arrive_as_dos_keys(self):
        # Other function and cursor keys answer nothing; F7 and F1 answer no.
        for term in (None, "xterm-256color", "screen", "linux"):
            for no in ("F1", "F7"):
                with self.subTest(term=term, key=no), start(term) as terminal:
                    terminal.wait_for_text(PROMPT, row=25)
                    terminal.send("F2", "Up", "Home", "End", "IC", "DC", "C-End", "Escape", "Tab")
                    terminal.wait_for_text(PROMPT, row=25)
                    self.assertEqual(terminal.cursor(), (30, 25))
                    self.assertFalse(os.path.exists(terminal.status_file))
                    terminal.send(no)
                    self.assertEqual(terminal.exit_status(), 0)

    def check_restored(self, terminal):
        self.assertEqual(terminal.info("alternate_on"), "0")
        modes = terminal.terminal_modes()
        for mode in ("echo", "icanon", "isig", "icrnl"):
            self.assertIn(mode, modes)

    def test_signals_end_the_run_with_128_plus_their_number(self):
        for how, status in (("C-c", 130), ("C-\\", 131), (signal.SIGTERM, 143),
                            (signal.SIGHUP, 129), (signal.SIGQUIT, 131)):
            with self.subTest(signal=how), start() as terminal:
                terminal.wait_for_text(PROMPT, row=25)
                if isinstance(how, str):
                    terminal.send(how)
                else:
                    terminal.kill(how)
                self.assertEqual(terminal.exit_status(), status)
                self.check_restored(terminal)

    def test_ctrl_z_suspends_and_the_screen_comes_back_whole(self):
        with start(interactive_shell=True) as terminal:
            terminal.wait_for_text("$")
            terminal.send_text(terminal.command)
            terminal.send("Enter")
            terminal.wait_for_text(PROMPT, row=25)
            terminal.send("C-z")
            terminal.wait_for_text("Stopped")
            self.assertEqual(terminal.info("alternate_on"), "0")
            terminal.send_text("fg; echo $? > %s" % terminal.status_file)
            terminal.send("Enter")
            terminal.wait_for_text(PROMPT, row=25)
            self.check_frame(terminal, WARNING_ROWS, 18, 64, "*** WARNING ***", 8)
            self.assertEqual(terminal.cursor(), (30, 25))
            terminal.send("n")
            self.assertEqual(terminal.exit_status(), 0)

    def test_a_small_terminal_asks_to_be_enlarged_and_the_screen_comes_back(self):
        with start() as terminal:
            terminal.wait_for_text(PROMPT, row=25)
            terminal.resize(70, 20)
            rows = terminal.wait_for_text("enlarge the terminal to 80x25")
            self.assertEqual(rows[0].rstrip(),
                             "Please enlarge the terminal to 80x25 (it is 70x20); Ctrl+C leaves.")
            terminal.resize(80, 25)
            rows = terminal.wait_for_text(PROMPT, row=25)
            self.assertIn("*** WARNING ***", rows[7])
            self.check_frame(terminal, WARNING_ROWS, 18, 64, "*** WARNING ***", 8)
            terminal.send("Enter")
            terminal.wait_for_text("Selection: 0", row=25)
            terminal.send("8")
            terminal.wait_for_text("Exit without completing the installation? (Y/N) Yes", row=25)
            terminal.send("y")
            self.assertEqual(terminal.exit_status(), 0)
            self.assertTrue(os.path.exists(os.path.join(terminal.cwd, "razadaruz.set")))

    def test_a_key_typed_while_the_terminal_is_too_small_is_taken_once_it_is_large_enough(self):
        with start() as terminal:
            terminal.wait_for_text(PROMPT, row=25)
            terminal.resize(60, 20)
            # Too narrow for the whole request: the short form.
            terminal.wait_for_text("Enlarge to 80x25 (now 60x20); Ctrl+C leaves.", row=1)
            terminal.send("y")
            terminal.wait_for_text("Enlarge to 80x25", row=1)
            terminal.resize(80, 25)
            # No second key: the y typed meanwhile answers the warning.
            terminal.wait_for_text("Selection: 0", row=25)
            terminal.send("8", "y")
            self.assertEqual(terminal.exit_status(), 0)

    def test_a_terminal_that_cannot_show_the_screen_is_refused_before_it_is_taken(self):
        for term, reason in (("dumb", "the terminal type 'dumb' cannot move the cursor"),
                             ("no-such-terminal", "unknown terminal type 'no-such-terminal'")):
            with self.subTest(term=term), start(term) as terminal:
                self.assertEqual(terminal.exit_status(), 1)
                # The pane is read once tmux has marked it dead: all the program wrote stands.
                # tmux does not always print its "Pane is dead" line, so ask it instead.
                deadline = time.monotonic() + 10
                while terminal.info("pane_dead") != "1" and time.monotonic() < deadline:
                    time.sleep(0.02)
                self.assertEqual(terminal.info("pane_dead"), "1", "the pane to end")
                shown = [r for r in terminal.history()
                         if r.strip() and not r.startswith("Pane is dead")]
                self.assertEqual(shown, ["razadaruz: " + reason])
                self.assertFalse(os.path.exists(os.path.join(terminal.cwd, "dos")))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        PROGRAM = sys.argv.pop(1)
    unittest.main()
