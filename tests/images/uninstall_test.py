"""`razadaruz --uninstall` after `--complete`, through the real program, on a C: that is a host
folder and on one that is a hard-disk image: the startup files come back as they were (byte for
byte where they had CR LF line ends and named neither GSSCGI.SYS nor CGIPATH, else with the
installer's lines alone gone), the GSS files and the directories they leave empty go, a dry run
changes nothing and gives the real run's status, and a second uninstall finds nothing to do.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
SECTORS = 8192
DRIVERS = {"GSSCGI.SYS": b"\xff\xff\xff\xff base", "EPSONLQC.SYS": b"\xff\xff\xff\xff lq",
           "AMPLOT.SYS": b"\xff\xff\xff\xff plot"}
MADE_CONFIG = b"FILES=20\r\nBUFFERS=20\r\n"

# Starting states of C: {name: bytes}, and what the uninstall leaves of the startup files where
# that is not the start itself.
STATES = [
    ("an empty C:", {}, {"CONFIG.SYS": MADE_CONFIG, "AUTOEXEC.BAT": b""}),
    ("CR LF startup files with the user's own lines",
     {"CONFIG.SYS": b"FILES=30\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\nrem keep\r\n",
      "AUTOEXEC.BAT": b"@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\n"}, {}),
    ("line feeds alone",
     {"CONFIG.SYS": b"FILES=30\nBUFFERS=9\n", "AUTOEXEC.BAT": b"@ECHO OFF\nVER\n"},
     {"CONFIG.SYS": b"FILES=30\r\nBUFFERS=9\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\nVER\r\n"}),
    ("carriage returns alone",
     {"CONFIG.SYS": b"FILES=30\rBUFFERS=9\r", "AUTOEXEC.BAT": b"@ECHO OFF\rVER\r"},
     {"CONFIG.SYS": b"FILES=30\r\nBUFFERS=9\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\nVER\r\n"}),
    ("an older installation's lines among the user's",
     {"CONFIG.SYS": b"FILES=30\r\nDEVICE=C:\\OLD\\HPGLPLTR.SYS\r\nDEVICE=C:\\OLD\\GSSCGI.SYS /T\r\n"
                    b"LASTDRIVE=Z\r\n",
      "AUTOEXEC.BAT": b"@ECHO OFF\r\nSET CGIPATH=C:\\OLD\r\nPATH C:\\DOS\r\n",
      "OLD/GSSCGI.SYS": b"old"},
     {"CONFIG.SYS": b"FILES=30\r\nLASTDRIVE=Z\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\nPATH C:\\DOS\r\n"}),
]


def with_directories(files):
    """`files` and an entry ("NAME/": None) for each directory they are in."""
    entries = dict(files)
    for name in files:
        levels = name.split("/")
        for depth in range(1, len(levels)):
            entries["/".join(levels[:depth]) + "/"] = None
    return entries


class FolderDrive:
    """C: as a host folder."""

    def __init__(self, work):
        self.path = os.path.join(work, "c")

    def make(self, files):
        if os.path.exists(self.path):
            shutil.rmtree(self.path)
        os.makedirs(self.path)
        for name, data in files.items():
            path = os.path.join(self.path, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def tree(self):
        entries = {}
        for root, dirs, files in os.walk(self.path):
            for name in dirs:
                entries[os.path.relpath(os.path.join(root, name), self.path) + "/"] = None
            for name in files:
                with open(os.path.join(root, name), "rb") as f:
                    entries[os.path.relpath(os.path.join(root, name), self.path)] = f.read()
        return entries

    def clean(self):
        return True, ""


class ImageDrive:
    """C: as a hard-disk image."""

    def __init__(self, work):
        self.path = os.path.join(work, "hdd.img")

    def make(self, files):
        self.offset = disk_images.make_hard_disk_image(self.path, SECTORS, files)

    def tree(self):
        return disk_images.tree(self.path, self.offset)

    def clean(self):
        return disk_images.fsck(self.path, self.offset, SECTORS)


class Uninstall(unittest.TestCase):
    def setUp(self):
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_uninstall_")
        self.addCleanup(scratch.cleanup)
        self.work = scratch.name
        self.a = os.path.join(self.work, "a")
        os.makedirs(self.a)
        for name, data in DRIVERS.items():
            with open(os.path.join(self.a, name), "wb") as f:
                f.write(data)

    def run_program(self, drive, *options):
        run = subprocess.run(
            [os.path.abspath(PROGRAM), *options, "--drive", "C=" + drive.path, "--drive",
             "A=" + self.a, "--settings", os.path.join(self.work, "razadaruz.set")],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return run.returncode, run.stdout.decode(errors="replace") + run.stderr.decode(
            errors="replace")

    def install(self, drive, *assignments):
        sets = [word for assignment in assignments for word in ("--set", assignment)]
        status, output = self.run_program(drive, "--complete", "--copy-from", "A:\\", *sets)
        self.assertEqual(status, 0, output)

    def uninstall(self, drive, *options):
        """A dry run that changes nothing, then the real run with the same status."""
        before = drive.tree()
        dry_status, dry_output = self.run_program(drive, "--uninstall", "--dry-run", *options)
        self.assertEqual(drive.tree(), before, dry_output)
        status, output = self.run_program(drive, "--uninstall", *options)
        self.assertEqual(status, dry_status, dry_output + output)
        return status, output

    def check_states(self, drive):
        for name, start, after in STATES:
            with self.subTest(name):
                drive.make(start)
                self.install(drive)
                self.assertIn("LQ50/GSS/EPSONLQC.SYS", drive.tree())
                status, output = self.uninstall(drive)
                self.assertEqual(status, 0, output)
                expected = with_directories(start)
                expected.update(after)
                self.assertEqual(drive.tree(), expected, output)
                clean, report = drive.clean()
                self.assertTrue(clean, report)
                # A second uninstall finds nothing of the installation and changes nothing.
                status, output = self.uninstall(drive)
                self.assertEqual(status, 0, output)
                self.assertIn("No installation was found", output)
                self.assertEqual(drive.tree(), expected)

    def test_the_installation_comes_out_of_a_folder(self):
        self.check_states(FolderDrive(self.work))

    def test_the_installation_comes_out_of_a_disk_image(self):
        self.check_states(ImageDrive(self.work))

    def test_a_second_installation_with_another_device_comes_out_alone(self):
        for drive in (FolderDrive(self.work), ImageDrive(self.work)):
            with self.subTest(type(drive).__name__):
                start = {"CONFIG.SYS": b"FILES=30\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\n"}
                drive.make(start)
                self.install(drive)
                self.install(drive, "device_id=201", "port_name=COM1")
                status, output = self.uninstall(drive)
                self.assertEqual(status, 0, output)
                # The first device's driver is named by no line that went: it stays, and so
                # does its directory.
                expected = dict(start)
                expected.update({"LQ50/": None, "LQ50/GSS/": None,
                                 "LQ50/GSS/EPSONLQC.SYS": DRIVERS["EPSONLQC.SYS"]})
                self.assertEqual(drive.tree(), expected, output)

    def test_backup_keeps_a_backup_that_is_there(self):
        drive = FolderDrive(self.work)
        drive.make({"CONFIG.SYS": b"FILES=30\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\n",
                    "CONFIG.SAV": b"the user's own\r\n"})
        self.install(drive)
        installed = drive.tree()
        status, output = self.uninstall(drive, "--backup")
        self.assertEqual(status, 0, output)
        tree = drive.tree()
        self.assertEqual(tree["CONFIG.SAV"], b"the user's own\r\n")
        self.assertEqual(tree["AUTOEXEC.SAV"], installed["AUTOEXEC.BAT"])
        self.assertIn("CONFIG.SAV", output)

    def test_a_removal_that_fails_is_status_3(self):
        drive = FolderDrive(self.work)
        drive.make({"CONFIG.SYS": b"FILES=30\r\n"})
        self.install(drive)
        # A directory where CGI.CFG was cannot go as a file.
        cgi_cfg = os.path.join(drive.path, "LQ50", "GSS", "CGI.CFG")
        os.unlink(cgi_cfg)
        os.makedirs(os.path.join(cgi_cfg, "KEEP"))
        status, output = self.uninstall(drive)
        self.assertEqual(status, 3, output)
        self.assertIn("CGI.CFG", output)
        tree = drive.tree()
        self.assertEqual(tree["CONFIG.SYS"], b"FILES=30\r\n")
        self.assertNotIn("LQ50/GSS/GSSCGI.SYS", tree)
        self.assertIn("LQ50/GSS/CGI.CFG/KEEP/", tree)


if __name__ == "__main__":
    unittest.main()
