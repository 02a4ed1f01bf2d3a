"""Whole installations on the real program in tmux, with the files checked byte for byte."""

import os
import unittest

from screen_steps import choose_plotter_on_com1, complete_installation, copy_both_drivers
from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
SELECTION = "Selection: 0"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Installation(unittest.TestCase):
    def test_the_typical_run(self):
        for term in (None, "xterm-256color"):
            with self.subTest(term=term), TmuxTerminal(os.path.abspath(PROGRAM), term=term) as t:
                floppy = os.path.join(t.cwd, "dos", "a")
                os.makedirs(floppy)
                drivers = {"GSSCGI.SYS": b"MZ\x00base\x1a\r\n", "HPGLPLTR.SYS": b"MZ\xffplot\n\r"}
                for name, data in drivers.items():
                    with open(os.path.join(floppy, name), "wb") as f:
                        f.write(data)

                t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
                t.send("y")
                t.wait_for_text(SELECTION, row=25)
                choose_plotter_on_com1(t)

                # The two driver files, the GSS files directory made on the way.
                rows = copy_both_drivers(self, t, "HPGLPLTR.SYS", second_key="Enter")
                self.assertEqual(rows[0].rstrip(), "Checking A:\\")
                self.assertEqual(rows[1].rstrip(), "Checking C:\\LQ50\\GSS")
                self.assertEqual(rows[2].rstrip(), "Copying GSSCGI.SYS from A:\\ to C:\\LQ50\\GSS")

                complete_installation(t)
                t.wait_for_text(SELECTION, row=25)
                t.send("8")  # leaves at once after a completed installation
                self.assertEqual(t.exit_status(), 0)

                c = os.path.join(t.cwd, "dos", "c")
                self.assertEqual(read(os.path.join(c, "CONFIG.SYS")),
                                 b"FILES=20\r\nBUFFERS=20\r\nDEVICE=C:\\LQ50\\GSS\\HPGLPLTR.SYS\r\n"
                                 b"DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\r\n")
                self.assertEqual(read(os.path.join(c, "AUTOEXEC.BAT")),
                                 b"SET CGIPATH=C:\\LQ50\\GSS")
                self.assertEqual(read(os.path.join(c, "LQ50", "GSS", "CGI.CFG")),
                                 b"PRINTER=HPGLPLTR\r\nHPGLPLTR=COM1\r\nORIENTATION=LANDSCAPE\r\n"
                                 b"COM1=9600,N,8,1\r\nFLAGGING=HARDWIRE\r\nHP_TYPE=7475,A,6,N,N\r\n")
                for name, data in drivers.items():
                    self.assertEqual(read(os.path.join(c, "LQ50", "GSS", name)), data)
                self.assertEqual(read(os.path.join(t.cwd, "razadaruz.set")),
                                 b"C:\\LQ50\\GSS\r\n219\r\nCOM1\r\nLANDSCAPE\r\nA\r\n6\r\n6\r\nON\r\n"
                                 b"OFF\r\nNONE\r\n9600\r\nN\r\n8\r\n1\r\nC\r\n\x00\r\n\x01\r\n")
                self.assertEqual(sorted(os.listdir(c)), ["AUTOEXEC.BAT", "CONFIG.SYS", "LQ50"])

    def test_a_declined_run_writes_nothing(self):
        with TmuxTerminal(os.path.abspath(PROGRAM)) as t:
            t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
            t.send("F7")
            self.assertEqual(t.exit_status(), 0)
            self.assertEqual(os.listdir(t.cwd), ["dos"])
            self.assertEqual(os.listdir(os.path.join(t.cwd, "dos")), ["c"])
            self.assertEqual(os.listdir(os.path.join(t.cwd, "dos", "c")), [])

    def test_ctrl_c_at_the_main_menu_saves_nothing(self):
        with TmuxTerminal(os.path.abspath(PROGRAM)) as t:
            t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
            t.send("y")
            t.wait_for_text(SELECTION, row=25)
            t.send("2")
            t.wait_for_text("Enter CONFIG.SYS drive: C", row=25)
            t.send("d")
            t.wait_for_text("D:\\CONFIG.SYS", row=10)
            t.send("C-c")
            self.assertEqual(t.exit_status(), 130)
            self.assertEqual(t.info("alternate_on"), "0")
            self.assertFalse(os.path.exists(os.path.join(t.cwd, "razadaruz.set")))

    def test_a_file_size_limit_fails_the_step_as_a_full_disk_would(self):
        # 300 KB may be written, and CONFIG.SYS alone is twice that.
        with TmuxTerminal("prlimit", ["--fsize=307200", os.path.abspath(PROGRAM)]) as t:
            c = os.path.join(t.cwd, "dos", "c")
            os.makedirs(c, exist_ok=True)
            config_sys = b"REM a long CONFIG.SYS\r\n" * 26000
            with open(os.path.join(c, "CONFIG.SYS"), "wb") as f:
                f.write(config_sys)
            t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
            t.send("y")
            t.wait_for_text(SELECTION, row=25)
            complete_installation(t)
            t.wait_for_text("CONFIG.SYS file not saved.", row=25)
            # The other steps go on: AUTOEXEC.BAT and CGI.CFG are small.
            t.wait_for_text("C:\\LQ50\\GSS does not exist.  Create? (Y/N) Yes", row=25)
            t.send("y")
            t.wait_for_text(SELECTION, row=25)
            t.send("8", "y")
            # The run ends as it chose to, not killed by the limit (128 + SIGXFSZ).
            self.assertLess(t.exit_status(), 128)
            self.assertIn("echo", t.terminal_modes())
            self.assertEqual(t.info("alternate_on"), "0")
            self.assertEqual(read(os.path.join(c, "CONFIG.SYS")), config_sys)
            self.assertNotIn("ZQGSSCGI.TMP", os.listdir(c))


if __name__ == "__main__":
    unittest.main()
