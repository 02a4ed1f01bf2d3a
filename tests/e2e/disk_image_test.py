"""A whole installation in tmux with disk images as the drives: a floppy image as A: holding the
drivers, a hard-disk image as C:. The result is read back with mtools: the files byte for byte,
DOS names in upper case and no long names, the partition clean under fsck.fat -n, the floppy
as it was, and the report after the run naming the image."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402
from screen_steps import choose_plotter_on_com1, complete_installation, copy_both_drivers
from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
SELECTION = "Selection: 0"
SECTORS = 8192
OFFSET = disk_images.PARTITION_OFFSET


class DiskImages(unittest.TestCase):
    def setUp(self):
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))

    def test_an_installation_from_a_floppy_image_onto_a_hard_disk_image(self):
        drivers = {"GSSCGI.SYS": b"MZ\x00base\x1a\r\n" + bytes(range(256)) * 40,
                   "HPGLPLTR.SYS": b"\xff\xff\xff\xff\x00\x80plot\n\r" + bytes(range(255, -1, -1))}
        config_sys = b"FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n"
        autoexec_bat = b"@ECHO OFF\r\nPATH C:\\DOS\r\n"
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_images_")
        self.addCleanup(scratch.cleanup)
        pc = os.path.join(os.path.realpath(scratch.name), "pc")
        disks = os.path.join(os.path.realpath(scratch.name), "disks")
        os.makedirs(pc)
        os.makedirs(disks)
        hdd = os.path.join(pc, "hdd.img")
        floppy = os.path.join(disks, "gss.img")
        disk_images.make_hard_disk_image(hdd, SECTORS, {
            "CONFIG.SYS": config_sys, "AUTOEXEC.BAT": autoexec_bat,
            "DOS/ANSI.SYS": b"\xff\xff\xff\xffansi"})
        disk_images.make_floppy_image(floppy, drivers)
        floppy_before = disk_images.digest(floppy)

        with TmuxTerminal(os.path.abspath(PROGRAM),
                          args=["--drive", "C=" + hdd, "--drive", "a:=" + floppy]) as t:
            t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
            t.send("y")
            t.wait_for_text(SELECTION, row=25)
            choose_plotter_on_com1(t)
            copy_both_drivers(self, t, "HPGLPLTR.SYS")
            # CONFIG.SYS backed up under the name offered.
            t.send("4")
            t.wait_for_text("Enter path and name for backup file: C:\\CONFIG.SAV", row=25)
            t.send("Enter")
            t.wait_for_text(SELECTION, row=25)
            complete_installation(t)
            t.wait_for_text(SELECTION, row=25)
            t.send("8")
            self.assertEqual(t.exit_status(), 0)
            report = t.joined_text()

        # The report names each file by the image's host path and its DOS path.
        for dos_path, what in (("C:\\CONFIG.SAV", ", backup of CONFIG.SYS"),
                               ("C:\\LQ50\\GSS\\GSSCGI.SYS", ", copy of GSSCGI.SYS"),
                               ("C:\\LQ50\\GSS\\HPGLPLTR.SYS", ", copy of HPGLPLTR.SYS"),
                               ("C:\\CONFIG.SYS", ""), ("C:\\AUTOEXEC.BAT", ""),
                               ("C:\\LQ50\\GSS\\CGI.CFG", "")):
            self.assertIn("%s (in the disk image %s, raw)%s\n" % (dos_path, hdd, what), report)
        self.assertNotIn("gss.img", report)
        self.assertNotIn("Not done", report)

        self.assertEqual(disk_images.tree(hdd, OFFSET), {
            "CONFIG.SYS": config_sys + b"DEVICE=C:\\LQ50\\GSS\\HPGLPLTR.SYS\r\n"
                                       b"DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\r\n",
            "AUTOEXEC.BAT": b"SET CGIPATH=C:\\LQ50\\GSS\r\n" + autoexec_bat,
            "CONFIG.SAV": config_sys,
            "DOS/": None,
            "DOS/ANSI.SYS": b"\xff\xff\xff\xffansi",
            "LQ50/": None,
            "LQ50/GSS/": None,
            "LQ50/GSS/GSSCGI.SYS": drivers["GSSCGI.SYS"],
            "LQ50/GSS/HPGLPLTR.SYS": drivers["HPGLPLTR.SYS"],
            "LQ50/GSS/CGI.CFG": b"PRINTER=HPGLPLTR\r\nHPGLPLTR=COM1\r\nORIENTATION=LANDSCAPE\r\n"
                                b"COM1=9600,N,8,1\r\nFLAGGING=HARDWIRE\r\nHP_TYPE=7475,A,6,N,N\r\n",
        })
        self.assertEqual(disk_images.long_names(hdd, OFFSET), [])
        clean, output = disk_images.fsck(hdd, OFFSET, SECTORS)
        self.assertTrue(clean, output)
        self.assertEqual(disk_images.digest(floppy), floppy_before)
        # Nothing but the images beside them: no hidden copy left.
        self.assertEqual(os.listdir(pc), ["hdd.img"])
        self.assertEqual(os.listdir(disks), ["gss.img"])


if __name__ == "__main__":
    unittest.main()
