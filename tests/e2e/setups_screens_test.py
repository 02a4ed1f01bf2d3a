"""The screens on the drives of an emulator's set-up: a DOSBox-X configuration, as DOSBox-X
writes it, whose mount lines take their folders from the configuration's own folder (-pr)."""

import os
import shutil
import tempfile
import unittest

from screen_steps import install_the_default_device_and_exit
from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
TESTDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "setups",
                        "testdata")
SELECTION = "Selection: 0"


class SetupScreens(unittest.TestCase):
    def test_the_screens_install_on_the_drives_of_a_dosbox_x_setup(self):
        work = tempfile.mkdtemp(prefix="razadaruz_setup_screens_")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        home = os.path.join(work, "home")
        games = os.path.join(work, "games")
        run = os.path.join(work, "run")
        for folder in (home, run, os.path.join(games, "drive_c"), os.path.join(games, "gss")):
            os.makedirs(folder)
        drivers = {"GSSCGI.SYS": b"MZ\x00base", "EPSONLQC.SYS": b"\xff\xff\xff\xff\x00\x80lq"}
        for name, data in drivers.items():
            with open(os.path.join(games, "gss", name), "wb") as f:
                f.write(data)
        with open(os.path.join(TESTDATA, "dosbox-x.conf")) as f:
            conf = f.read()
        with open(os.path.join(games, "dosbox-x.conf"), "w") as f:
            f.write(conf + "mount c drive_c -pr\nmount a gss -pr -t floppy\n")

        with TmuxTerminal(os.path.abspath(PROGRAM), args=["--setup", "../games/dosbox-x.conf"],
                          cwd=run, environment={"HOME": home}) as t:
            report = install_the_default_device_and_exit(self, t, SELECTION)
            self.assertIn("Set-up read (DOSBox-X): %s/dosbox-x.conf" % games, report)

        c = os.path.join(games, "drive_c")
        self.assertEqual(sorted(os.listdir(c)), ["AUTOEXEC.BAT", "CONFIG.SYS", "LQ50"])
        with open(os.path.join(c, "CONFIG.SYS"), "rb") as f:
            self.assertIn(b"DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS", f.read())
        for name, data in drivers.items():
            with open(os.path.join(c, "LQ50", "GSS", name), "rb") as f:
                self.assertEqual(f.read(), data)
        # Nothing went to the working directory's dos/ folders.
        self.assertEqual(os.listdir(run), ["razadaruz.set"])


if __name__ == "__main__":
    unittest.main()
