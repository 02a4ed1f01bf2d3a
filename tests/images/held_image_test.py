"""A disk image that `razadaruz --complete` may not write is left as it was: one that another
process holds open for writing, as an emulator running on it does, and one whose access bits
forbid its user to write it (a write-protected disk). Each step then fails with the reason,
the status is 3, the report names the obstacle (a holder by its pid and command name), and the
image and its folder are as they were. A process that only reads the image is no obstacle, and
once the obstacle is gone the next run writes. Run as root, the program meets the access bits
as the user nobody.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
NOBODY = 65534

# A child that opens the image with the given flags under a command name of its own, says so,
# and waits to be killed.
HOLDER = """
import os, signal, sys
with open("/proc/self/comm", "w") as f:
    f.write("pcemulator")
fd = os.open(sys.argv[1], int(sys.argv[2]))
print("holding", flush=True)
signal.pause()
"""


class ImageRun(unittest.TestCase):
    """A hard-disk image with startup files in a folder of its own, and runs on it."""

    as_user = []

    def setUp(self):
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_image_run_")
        self.addCleanup(scratch.cleanup)
        self.work = scratch.name
        self.pc = os.path.join(self.work, "pc")
        os.makedirs(self.pc)
        self.image = os.path.join(self.pc, "hdd.img")
        disk_images.make_hard_disk_image(self.image, 4096, {
            "CONFIG.SYS": b"FILES=30\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\n"})

    def complete(self):
        program = os.path.abspath(PROGRAM)
        if self.as_user and not os.access(program, os.X_OK):
            self.skipTest("the program cannot be run as nobody")
        return subprocess.run(
            self.as_user + [program, "--complete", "--drive", "C=" + self.image,
                            "--settings", os.path.join(self.work, "razadaruz.set")],
            cwd=self.work, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)

    def expect_nothing_written(self, run, reason, before):
        """Every step of `run` failed with `reason`, and the image is still `before`."""
        self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
        for step in ("C:\\CONFIG.SYS", "C:\\AUTOEXEC.BAT", "C:\\LQ50\\GSS\\CGI.CFG"):
            lines = [line for line in run.stdout.splitlines()
                     if line.strip().startswith(step + " (in the disk image %s, raw)" % self.image)]
            self.assertTrue(lines, "%s not in the report:\n%s" % (step, run.stdout))
            self.assertIn(reason, lines[0])
        self.assertIn("This run changed nothing on the host.", run.stdout)
        self.assertEqual(disk_images.digest(self.image), before)
        self.assertEqual(os.listdir(self.pc), ["hdd.img"])

    def expect_written(self, run):
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(disk_images.read_file(self.image, disk_images.PARTITION_OFFSET,
                                               "AUTOEXEC.BAT"),
                         b"SET CGIPATH=C:\\LQ50\\GSS\r\n@ECHO OFF\r\n")
        self.assertEqual(disk_images.read_file(self.image, disk_images.PARTITION_OFFSET,
                                               "CONFIG.SYS"),
                         b"FILES=30\r\nDEVICE=C:\\LQ50\\GSS\\EPSONLQC.SYS\r\n"
                         b"DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\r\n")


class HeldImage(ImageRun):
    def hold(self, flags):
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, self.image, str(flags)],
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.send_signal, signal.SIGKILL)
        self.assertEqual(holder.stdout.readline(), "holding\n")
        return holder

    def test_an_image_held_open_for_writing_is_not_written(self):
        for mode, flags in (("O_RDWR", os.O_RDWR), ("O_WRONLY", os.O_WRONLY)):
            with self.subTest(mode=mode):
                before = disk_images.digest(self.image)
                holder = self.hold(flags)
                self.expect_nothing_written(
                    self.complete(),
                    "held open for writing by process %d (pcemulator)" % holder.pid, before)
                holder.send_signal(signal.SIGKILL)
                holder.wait()
        # Once the writer has let go, the next run writes.
        self.expect_written(self.complete())

    def test_a_process_that_only_reads_the_image_is_no_obstacle(self):
        self.hold(os.O_RDONLY)
        self.expect_written(self.complete())


class ReadOnlyImage(ImageRun):
    def setUp(self):
        super().setUp()
        if os.geteuid() == 0:
            if shutil.which("setpriv") is None:
                self.skipTest("setpriv not installed")
            self.as_user = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                            "--clear-groups"]
            os.chmod(self.work, 0o755)
            for path in (self.work, self.pc, self.image):
                os.chown(path, NOBODY, NOBODY)

    def test_an_image_its_user_may_not_write_is_a_write_protected_disk(self):
        os.chmod(self.image, 0o444)
        before = disk_images.digest(self.image)
        self.expect_nothing_written(
            self.complete(), "the disk image cannot be written: Permission denied", before)
        # Once the user may write it, the next run writes.
        os.chmod(self.image, 0o644)
        self.expect_written(self.complete())


if __name__ == "__main__":
    unittest.main()
