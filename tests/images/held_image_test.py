"""A disk image that another process holds open for writing, as an emulator running on it does,
is not written by `razadaruz --complete`: each step fails, the status is 3, the report names
the process by its pid and command name, and the image is left as it was. A process that only
reads the image is no obstacle, and once the writer lets go the next run writes.
"""

import os
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")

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


class HeldImage(unittest.TestCase):
    def setUp(self):
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_held_")
        self.addCleanup(scratch.cleanup)
        self.work = scratch.name
        self.pc = os.path.join(self.work, "pc")
        os.makedirs(self.pc)
        self.image = os.path.join(self.pc, "hdd.img")
        disk_images.make_hard_disk_image(self.image, 4096, {
            "CONFIG.SYS": b"FILES=30\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\n"})

    def hold(self, flags):
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, self.image, str(flags)],
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.send_signal, signal.SIGKILL)
        self.assertEqual(holder.stdout.readline(), "holding\n")
        return holder

    def complete(self):
        return subprocess.run(
            [os.path.abspath(PROGRAM), "--complete", "--drive", "C=" + self.image,
             "--settings", os.path.join(self.work, "razadaruz.set")],
            cwd=self.work, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)

    def test_an_image_held_open_for_writing_is_not_written(self):
        for mode, flags in (("O_RDWR", os.O_RDWR), ("O_WRONLY", os.O_WRONLY)):
            with self.subTest(mode=mode):
                before = disk_images.digest(self.image)
                holder = self.hold(flags)
                run = self.complete()
                self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
                held = "held open for writing by process %d (pcemulator)" % holder.pid
                for step in ("C:\\CONFIG.SYS", "C:\\AUTOEXEC.BAT", "C:\\LQ50\\GSS\\CGI.CFG"):
                    lines = [line for line in run.stdout.splitlines()
                             if line.strip().startswith(step + " (in the disk image %s)"
                                                        % self.image)]
                    self.assertTrue(lines, "%s not in the report:\n%s" % (step, run.stdout))
                    self.assertIn(held, lines[0])
                self.assertIn("This run changed nothing on the host.", run.stdout)
                self.assertEqual(disk_images.digest(self.image), before)
                self.assertEqual(os.listdir(self.pc), ["hdd.img"])
                holder.send_signal(signal.SIGKILL)
                holder.wait()
        # Once the writer has let go, the next run writes.
        run = self.complete()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(disk_images.read_file(self.image, disk_images.PARTITION_OFFSET,
                                               "CONFIG.SYS"),
                         b"FILES=30\r\nDEVICE=C:\\LQ50\\GSS\\EPSONLQC.SYS\r\n"
                         b"DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\r\n")

    def test_a_process_that_only_reads_the_image_is_no_obstacle(self):
        self.hold(os.O_RDONLY)
        run = self.complete()
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertEqual(disk_images.read_file(self.image, disk_images.PARTITION_OFFSET,
                                               "AUTOEXEC.BAT"),
                         b"SET CGIPATH=C:\\LQ50\\GSS\r\n@ECHO OFF\r\n")


if __name__ == "__main__":
    unittest.main()
