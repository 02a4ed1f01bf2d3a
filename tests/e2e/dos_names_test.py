"""A directory whose typed name is longer than DOS holds, made as DOS cuts it and found by DOS.

DOS cuts each level of a path to 8.3 before it looks it up: C:\\LEDGERQUILL\\GSS is the folder
LEDGERQU\\GSS of drive C:. The real program completes an installation there without the screens;
DOSBox (through tests/clients/dosbox_run.sh) then looks the file up by the path as typed and
runs the AUTOEXEC.BAT that was written.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOSBOX_RUN = os.path.join(REPOSITORY, "tests", "clients", "dosbox_run.sh")
TYPED = "C:\\LEDGERQUILL\\GSS"


def in_dos(c, *commands):
    """What DOSBox wrote to C:\\OUT.TXT after running `commands` on a copy of the folder c."""
    run = subprocess.run([DOSBOX_RUN, c, *commands], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=120)
    if run.returncode != 0:
        raise AssertionError("dosbox_run.sh failed with status %d: %s"
                             % (run.returncode, run.stderr.decode(errors="replace")))
    return run.stdout


class LongNames(unittest.TestCase):
    def test_a_long_named_directory_is_made_and_found_as_dos_cuts_it(self):
        work = tempfile.mkdtemp(prefix="razadaruz_names_")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        c = os.path.join(work, "c")
        os.makedirs(c)
        run = subprocess.run([os.path.abspath(PROGRAM), "--complete", "--quiet", "--drive",
                              "C=" + c, "--set", "gss_dir=" + TYPED, "--set", "device_id=219"],
                             cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))

        # On the host, the directory levels are the names DOS cuts them to.
        self.assertEqual(sorted(os.listdir(c)), ["AUTOEXEC.BAT", "CONFIG.SYS", "LEDGERQU"])
        self.assertEqual(os.listdir(os.path.join(c, "LEDGERQU")), ["GSS"])
        with open(os.path.join(c, "LEDGERQU", "GSS", "CGI.CFG"), "rb") as f:
            written = f.read()
        self.assertTrue(written)

        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (apt-get install dosbox)")
        # DOS finds that very file by the path as typed...
        self.assertEqual(in_dos(c, "type %s\\CGI.CFG > C:\\OUT.TXT" % TYPED), written)
        # ...and AUTOEXEC.BAT, run in DOS, gives the path as typed.
        environment = in_dos(c, "call C:\\AUTOEXEC.BAT", "set > C:\\OUT.TXT")
        self.assertIn("CGIPATH=" + TYPED, environment.decode("ascii").split("\r\n"))


if __name__ == "__main__":
    unittest.main()
