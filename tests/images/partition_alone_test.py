"""`razadaruz --complete` on the partition of a raw hard-disk image changes a copy of that
partition alone and puts the image together again at the end: every byte outside the
partition (the MBR, the gap before the partition, a second partition after it) is the old one,
the image keeps its size, owner and access, and its file system checks sound with the new
files in it. Run on the file system of the temporary folder (which moves blocks to make room
before the partition, where it can) and on tmpfs (which cannot, so that the partition is copied
into a new image), with and without the checked partition copy kept for the command.
"""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
SECTORS = 8192
OFFSET = disk_images.PARTITION_OFFSET
TAIL = 3 * 1024 * 1024 + 512  # a second partition's bytes after the first, not block-aligned


class PartitionAlone(unittest.TestCase):

    def run_on(self, folder, argv_extra=()):
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        if not os.path.isdir(folder):
            self.skipTest("%s is missing" % folder)
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_partition_", dir=folder)
        self.addCleanup(scratch.cleanup)
        image = os.path.join(scratch.name, "hdd.img")
        disk_images.make_hard_disk_image(image, SECTORS, {
            "CONFIG.SYS": b"FILES=30\r\n", "AUTOEXEC.BAT": b"@ECHO OFF\r\n"})
        # Bytes of other programs' around the partition: the gap after the MBR and a tail.
        gap = os.urandom(OFFSET - 512)
        tail = os.urandom(TAIL)
        with open(image, "r+b") as f:
            f.seek(512)
            f.write(gap)
            f.seek(OFFSET + SECTORS * 512)
            f.write(tail)
        os.chmod(image, 0o640)
        with open(image, "rb") as f:
            before = f.read(OFFSET)
        size = os.path.getsize(image)
        inode = os.stat(image).st_ino
        # Held open for reading (no obstacle to the run), the old image keeps its inode number
        # from being given to a copy made after an earlier command renamed over it.
        old = os.open(image, os.O_RDONLY)
        self.addCleanup(os.close, old)
        run = subprocess.run(
            [os.path.abspath(PROGRAM), "--complete", "--drive", "C=" + image, "--settings",
             os.path.join(scratch.name, "razadaruz.set"), "--quiet", *argv_extra],
            cwd=scratch.name, stdin=subprocess.DEVNULL, capture_output=True, text=True,
            timeout=60, env=dict(os.environ, TMPDIR=scratch.name))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotEqual(os.stat(image).st_ino, inode, "the image is replaced by its copy")
        self.assertEqual(os.path.getsize(image), size)
        self.assertEqual(os.stat(image).st_mode & 0o777, 0o640)
        with open(image, "rb") as f:
            self.assertEqual(f.read(OFFSET), before, "the bytes before the partition")
            f.seek(OFFSET + SECTORS * 512)
            self.assertEqual(f.read(), tail, "the bytes after the partition")
        clean, output = disk_images.fsck(image, OFFSET, SECTORS)
        self.assertTrue(clean, output)
        self.assertIn(b"GSSCGI.SYS", disk_images.read_file(image, OFFSET, "CONFIG.SYS"))
        self.assertIn(b"PRINTER=", disk_images.read_file(image, OFFSET, "LQ50/GSS/CGI.CFG"))
        self.assertEqual(os.listdir(scratch.name), ["hdd.img"], "nothing is left beside the image")

    def test_on_a_file_system_that_moves_blocks(self):
        self.run_on(tempfile.gettempdir())

    def test_on_tmpfs_the_partition_goes_into_a_new_image(self):
        self.run_on("/dev/shm")

    def test_a_run_of_several_commands_copies_the_partition_for_each(self):
        # The checked copy serves the first run; a run with --backup makes more than one
        # command, and each after the first copies the partition anew.
        self.run_on(tempfile.gettempdir(), ["--backup"])


if __name__ == "__main__":
    unittest.main()
