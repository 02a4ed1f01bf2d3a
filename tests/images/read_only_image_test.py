"""A disk image its user may not write is a write-protected disk to `razadaruz --complete`:
each step fails with that reason, the status is 3, and the image and its folder are left as
they were; once the user may write it, the next run writes. Run as root, the program runs as
the user nobody, for whom the access bits hold.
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
NOBODY = 65534


class ReadOnlyImage(unittest.TestCase):
    def setUp(self):
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        self.as_user = []
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("setpriv not installed")
            self.as_user = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                            "--clear-groups"]
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_read_only_")
        self.addCleanup(scratch.cleanup)
        self.work = scratch.name
        self.pc = os.path.join(self.work, "pc")
        os.makedirs(self.pc)
        self.image = os.path.join(self.pc, "hdd.img")
        disk_images.make_hard_disk_image(self.image, 4096, {
            "CONFIG.SYS": b"FILES=30\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\n"})
        if self.as_user:
            os.chmod(self.work, 0o755)
            for path in (self.pc, self.image):
                os.chown(path, NOBODY, NOBODY)

    def complete(self):
        program = os.path.abspath(PROGRAM)
        if self.as_user and not os.access(program, os.X_OK):
            self.skipTest("the program cannot be run as nobody")
        return subprocess.run(
            self.as_user + [program, "--complete", "--drive", "C=" + self.image,
                            "--settings", os.path.join(self.pc, "razadaruz.set")],
            cwd=self.pc, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)

    def test_an_image_its_user_may_not_write_is_a_write_protected_disk(self):
        os.chmod(self.image, 0o444)
        before = disk_images.digest(self.image)
        run = self.complete()
        self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
        for step in ("C:\\CONFIG.SYS", "C:\\AUTOEXEC.BAT", "C:\\LQ50"):
            lines = [line for line in run.stdout.splitlines()
                     if line.strip().startswith(step + " (in the disk image %s)" % self.image)]
            self.assertTrue(lines, "%s not in the report:\n%s" % (step, run.stdout))
            self.assertIn("failed: the disk image cannot be written: Permission denied",
                          lines[0])
        self.assertIn("This run changed nothing on the host.", run.stdout)
        self.assertEqual(disk_images.digest(self.image), before)
        self.assertEqual(os.listdir(self.pc), ["hdd.img"])
        # Once the user may write it, the next run writes.
        os.chmod(self.image, 0o644)
        run = self.complete()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(disk_images.read_file(self.image, disk_images.PARTITION_OFFSET,
                                               "AUTOEXEC.BAT"),
                         b"SET CGIPATH=C:\\LQ50\\GSS\r\n@ECHO OFF\r\n")


if __name__ == "__main__":
    unittest.main()
