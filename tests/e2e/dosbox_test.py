"""An installation on the drives of a DOSBox configuration file, checked by a real DOSBox.

Debian's dosbox writes its default configuration on its first run; the test adds the mount lines
a user would, completes an installation in tmux on those drives, and then lets DOS itself run
the AUTOEXEC.BAT that was written: once through tests/clients/dosbox_run.sh on a copy of C:,
once through the very configuration file with the [autoexec] line the report tells the user to
add.
"""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from screen_steps import install_the_default_device_and_exit
from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOSBOX_RUN = os.path.join(REPOSITORY, "tests", "clients", "dosbox_run.sh")
SELECTION = "Selection: 0"
HEADLESS = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}


def dosbox(home, *args):
    """Runs Debian's dosbox headless with `home` as the home folder."""
    environment = dict(os.environ, HOME=home, **HEADLESS)
    return subprocess.run(["timeout", "60", "dosbox", "-noconsole", *args], cwd=home,
                          env=environment, stdin=subprocess.DEVNULL, capture_output=True)


class DosboxConfiguration(unittest.TestCase):
    def setUp(self):
        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (apt-get install dosbox)")
        self.work = tempfile.mkdtemp(prefix="razadaruz_dosbox_")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)

    def test_an_installation_on_the_drives_of_dosbox_runs_in_dos(self):
        dosbox(self.home, "-c", "exit")
        written = glob.glob(os.path.join(self.home, ".dosbox", "dosbox-*.conf"))
        self.assertEqual(len(written), 1, "dosbox wrote no default configuration")
        conf = written[0]
        with open(conf, "a") as f:
            f.write('mount c "~/dosbox c"\nMOUNT A ~/gss-disk -t floppy\n'
                    "mount d /media/cdrom -t cdrom\n")
        c = os.path.join(self.home, "dosbox c")
        disk = os.path.join(self.home, "gss-disk")
        os.makedirs(c)
        os.makedirs(disk)
        drivers = {"GSSCGI.SYS": b"MZ\x00base", "EPSONLQC.SYS": b"\xff\xff\xff\xff\x00\x80lq"}
        for name, data in drivers.items():
            with open(os.path.join(disk, name), "wb") as f:
                f.write(data)
        run = os.path.join(self.work, "run")
        os.makedirs(run)

        conf_argument = "~/.dosbox/" + os.path.basename(conf)
        with TmuxTerminal(os.path.abspath(PROGRAM), args=["--dosbox-conf", conf_argument],
                          cwd=run, environment={"HOME": self.home}) as t:
            # The report stands on the terminal handed back, the CD-ROM line among its notes.
            report = install_the_default_device_and_exit(self, t, SELECTION)
            self.assertIn("D: is a CD-ROM (/media/cdrom), not a drive for the installer", report)

        # The drives were the configuration's: nothing went to dos/ of the working directory.
        self.assertEqual(os.listdir(run), ["razadaruz.set"])
        self.assertEqual(sorted(os.listdir(c)), ["AUTOEXEC.BAT", "CONFIG.SYS", "LQ50"])
        for name, data in drivers.items():
            with open(os.path.join(c, "LQ50", "GSS", name), "rb") as f:
                self.assertEqual(f.read(), data)

        # DOS runs the AUTOEXEC.BAT written and ends up with the CGIPATH typed.
        run = subprocess.run([DOSBOX_RUN, c, "call C:\\AUTOEXEC.BAT", "set > C:\\OUT.TXT"],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        self.assertIn("CGIPATH=C:\\LQ50\\GSS", run.stdout.decode("ascii").split("\r\n"))

        # The user's own configuration with the line the report offers: DOS ends up with the
        # same CGIPATH.
        with open(conf, "a") as f:
            f.write("call C:\\AUTOEXEC.BAT\nset > C:\\ENV.TXT\nexit\n")
        dosbox(self.home, "-conf", conf)
        with open(os.path.join(c, "ENV.TXT"), "rb") as f:
            environment = f.read().decode("ascii").replace("\r", "").split("\n")
        self.assertIn("CGIPATH=C:\\LQ50\\GSS", environment)


if __name__ == "__main__":
    unittest.main()
