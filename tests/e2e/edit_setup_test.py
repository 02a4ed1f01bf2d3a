"""--edit-setup on the configuration Debian's dosbox writes, checked by that dosbox.

The real program completes an installation without the screens on the drives of the file and
puts the call of AUTOEXEC.BAT into its [autoexec] section; DOSBox, started from the very file
through tests/clients/dosbox_run.sh, then has the CGIPATH that AUTOEXEC.BAT sets.
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOSBOX_RUN = os.path.join(REPOSITORY, "tests", "clients", "dosbox_run.sh")
HEADLESS = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy"}
CALL = b"call C:\\AUTOEXEC.BAT\n"


def read(path):
    with open(path, "rb") as f:
        return f.read()


class EditSetup(unittest.TestCase):
    def setUp(self):
        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (apt-get install dosbox)")
        self.work = tempfile.mkdtemp(prefix="razadaruz_edit_setup_")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)

    def razadaruz(self, *args):
        run = subprocess.run([os.path.abspath(PROGRAM), "--complete", "--dosbox-conf",
                              self.conf, *args], cwd=self.work, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60,
                             env=dict(os.environ, HOME=self.home))
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        return run.stdout.decode()

    def test_the_edited_configuration_runs_autoexec_bat_in_dosbox(self):
        subprocess.run(["timeout", "60", "dosbox", "-noconsole", "-c", "exit"], cwd=self.home,
                       env=dict(os.environ, HOME=self.home, **HEADLESS),
                       stdin=subprocess.DEVNULL, capture_output=True)
        self.conf = os.path.join(self.home, ".dosbox", "dosbox-0.74-3.conf")
        self.assertTrue(os.path.isfile(self.conf), "dosbox wrote no default configuration")
        c = os.path.join(self.work, "dosbox c")
        disk = os.path.join(self.work, "gss")
        os.makedirs(c)
        os.makedirs(disk)
        drivers = {"GSSCGI.SYS": b"MZ\x00base", "EPSONLQC.SYS": b"\xff\xff\xff\xff"}
        for name, data in drivers.items():
            with open(os.path.join(disk, name), "wb") as f:
                f.write(data)
        mount = ('MOUNT C: "%s"\n' % c).encode()
        with open(self.conf, "ab") as f:
            f.write(mount + ("mount a %s -t floppy\n" % disk).encode() + b"# the user's own\n")
        original = read(self.conf)
        backup = os.path.join(self.home, ".dosbox", "dosbox-0.74-3.sav")

        # The dry run shows the line it would add and changes nothing.
        shown = self.razadaruz("--copy-from", "A:\\", "--edit-setup", "--dry-run")
        self.assertIn("\n+call C:\\AUTOEXEC.BAT\n", shown)
        self.assertIn("Would back %s up as %s.\n" % (self.conf, backup), shown)
        self.assertEqual(read(self.conf), original)
        self.assertFalse(os.path.exists(backup))
        self.assertEqual(os.listdir(c), [])

        report = self.razadaruz("--copy-from", "A:\\", "--edit-setup")
        self.assertIn("  %s, backup of the DOSBox 0.74 configuration\n" % backup, report)
        self.assertIn("  %s, DOSBox 0.74 configuration\n" % self.conf, report)
        self.assertNotIn("add this line", report)
        # The call right after the mount of C:, every other byte as it was; the old file kept.
        at = original.index(mount) + len(mount)
        self.assertEqual(read(self.conf), original[:at] + CALL + original[at:])
        self.assertEqual(read(backup), original)

        # DOSBox, started from the file, runs the AUTOEXEC.BAT the installation wrote.
        run = subprocess.run([DOSBOX_RUN, "--conf", self.conf, c, "set > C:\\OUT.TXT"],
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(run.returncode, 0, run.stderr.decode(errors="replace"))
        self.assertIn("CGIPATH=C:\\LQ50\\GSS", run.stdout.decode("ascii").split("\r\n"))

        # A second run finds the line there: the file and its backup stay as they are.
        edited = read(self.conf)
        report = self.razadaruz("--edit-setup")
        self.assertNotIn("  %s, DOSBox 0.74 configuration\n" % self.conf, report)
        self.assertEqual(read(self.conf), edited)
        self.assertEqual(read(backup), original)


class EditSetupWithoutDosbox(unittest.TestCase):
    """What --edit-setup does to a file it cannot or need not edit, and to a link."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="razadaruz_edit_setup_")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)
        os.makedirs(os.path.join(self.work, "c"))

    def razadaruz(self, conf, *args):
        return subprocess.run([os.path.abspath(PROGRAM), "--complete", "--drive", "C=c",
                               "--dosbox-conf", conf, "--edit-setup", *args], cwd=self.work,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def test_a_file_that_mounts_no_boot_drive_fails_the_step_and_stays_as_it_was(self):
        conf = os.path.join(self.work, "d.conf")
        with open(conf, "wb") as f:
            f.write(b"[autoexec]\r\nmount d d\r\n")
        for dry in ([], ["--dry-run"]):
            run = self.razadaruz(conf, *dry)
            self.assertEqual(run.returncode, 3, run.stderr)
            self.assertIn("no line of its [autoexec] section mounts C:", run.stdout.decode())
            self.assertEqual(read(conf), b"[autoexec]\r\nmount d d\r\n")
            self.assertEqual(sorted(os.listdir(self.work)), ["c", "d.conf"])  # no backup

    def test_the_json_report_of_a_dry_run_holds_the_edit_and_the_advice(self):
        conf = os.path.join(self.work, "dosbox.conf")
        with open(conf, "wb") as f:
            f.write(b"[autoexec]\nmount c c\n")
        run = self.razadaruz(conf, "--dry-run", "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        report = json.loads(run.stdout)
        steps = {step["step"]: step for step in report["steps"]}
        edit = steps["DOSBox 0.74 configuration"]
        self.assertEqual((edit["host_path"], edit["outcome"]), (conf, "would_write"))
        self.assertIn("\n+call C:\\AUTOEXEC.BAT\n", edit["diff"])
        self.assertEqual(steps["backup of the DOSBox 0.74 configuration"]["host_path"],
                         os.path.join(self.work, "dosbox.sav"))
        self.assertTrue(any("    call C:\\AUTOEXEC.BAT" in advice for advice in report["advice"]))
        self.assertEqual(read(conf), b"[autoexec]\nmount c c\n")

    def test_a_linked_file_is_edited_where_it_lies_and_the_link_stays(self):
        folder = os.path.join(self.work, "dotfiles")
        os.makedirs(folder)
        target = os.path.join(folder, "dosbox.conf")
        with open(target, "wb") as f:
            f.write(b"[autoexec]\nmount c c\n")
        link = os.path.join(self.work, "dosbox.conf")
        os.symlink(target, link)
        run = self.razadaruz(link)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(read(target), b"[autoexec]\nmount c c\n" + CALL)
        self.assertEqual(read(os.path.join(folder, "dosbox.sav")), b"[autoexec]\nmount c c\n")


if __name__ == "__main__":
    unittest.main()
