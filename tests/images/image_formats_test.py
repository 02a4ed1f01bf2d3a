"""The hard-disk image as a drive in each format an emulator keeps it in, each made by qemu-img
from one raw disk with an MBR and a FAT16 partition: the typical run through --complete (and
once through the screens) writes its files, and afterwards the image is of the same format with
the same options, snapshots and backing file (the parent's bytes as they were), qemu-img check
finds it clean, its disk reads back the files byte for byte and fsck.fat finds it clean, and
it takes on the host at most about what was written. Images the drives cannot take are refused
before anything is written, saying what was found.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import disk_images  # noqa: E402
import qemu_images  # noqa: E402

PROGRAM = os.path.abspath(os.environ.get("RAZADARUZ_BINARY", "build/razadaruz"))
SECTORS = 63488  # a FAT16 partition of 31 MiB: a disk of 32 MiB
OFFSET = disk_images.PARTITION_OFFSET
CONFIG_SYS = b"FILES=30\r\nBUFFERS=20\r\n"
AUTOEXEC_BAT = b"@ECHO OFF\r\nPATH C:\\DOS\r\n"
UNTOUCHED = {"DOS/ANSI.SYS": b"\xff\xff\xff\xffansi" * 300, "DATA.BIN": os.urandom(600 << 10)}
INSTALLED = {
    "CONFIG.SYS": CONFIG_SYS + b"DEVICE=C:\\LQ50\\GSS\\EPSONLQC.SYS\r\n"
                               b"DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\r\n",
    "AUTOEXEC.BAT": b"SET CGIPATH=C:\\LQ50\\GSS\r\n" + AUTOEXEC_BAT,
}
# Room for a format's own tables that a first write into a region may add (L2 tables,
# refcount blocks, a VHD's block bitmaps).
METADATA_SLACK = 256 << 10
ENVIRONMENT = dict(os.environ, **disk_images.FIXED_CLOCK)


def sectors_of(raw):
    """The sectors of the one partition of the raw disk `raw`: from sector 2048 to its end."""
    return os.path.getsize(raw) // 512 - disk_images.FIRST_SECTOR


def make_raw(path, sectors=SECTORS):
    disk_images.make_hard_disk_image(path, sectors, dict(
        {"CONFIG.SYS": CONFIG_SYS, "AUTOEXEC.BAT": AUTOEXEC_BAT}, **UNTOUCHED))


def created_then_formatted(fmt, label):
    """An image made empty by `qemu-img create` (as an emulator's disk wizard makes it), then
    given the MBR and the FAT16 partition in place."""
    def make(raw, folder):
        path = os.path.join(folder, "created." + fmt)
        qemu_images.run(["qemu-img", "create", "-q", "-f", fmt, path, "32M"])
        size = qemu_images.info(path, fmt)["virtual-size"]
        os.unlink(raw)
        make_raw(raw, size // 512 - disk_images.FIRST_SECTOR)
        qemu_images.run(["qemu-img", "convert", "-n", "-f", "raw", "-O", fmt, raw, path])
        return path, None
    return (label, fmt, make)


def converted(name, fmt, *options):
    def make(raw, folder):
        path = os.path.join(folder, name)
        qemu_images.convert(raw, fmt, path, *options)
        return path, None
    return make


def with_backing_file(raw, folder):
    parent = os.path.join(folder, "base.qcow2")
    qemu_images.convert(raw, "qcow2", parent)
    top = os.path.join(folder, "top.qcow2")
    qemu_images.run(["qemu-img", "create", "-q", "-f", "qcow2", "-b", "base.qcow2", "-F", "qcow2",
                     top])
    return top, parent


def with_snapshot(raw, folder):
    path = os.path.join(folder, "snap.qcow2")
    qemu_images.convert(raw, "qcow2", path, "-o", "compat=0.10")
    qemu_images.run(["qemu-img", "snapshot", "-c", "before-install", path])
    return path, None


# (what the report calls it, qemu's format, how it is made from the raw disk)
FORMATS = [
    ("raw", "raw", converted("hdd.img", "raw")),
    ("VHD fixed", "vpc", converted("fixed.vhd", "vpc", "-o", "subformat=fixed")),
    ("VHD dynamic", "vpc", converted("dynamic.vhd", "vpc")),
    ("qcow2", "qcow2",
     converted("hdd.qcow2", "qcow2", "-c", "-o", "cluster_size=32768,lazy_refcounts=on")),
    ("qcow2", "qcow2", with_backing_file),
    ("qcow2", "qcow2", with_snapshot),
    ("VMDK", "vmdk", converted("hdd.vmdk", "vmdk")),
    ("VDI", "vdi", converted("hdd.vdi", "vdi")),
    created_then_formatted("vpc", "VHD dynamic"),
    created_then_formatted("qcow2", "qcow2"),
]


class ImageCase(unittest.TestCase):
    """A scratch folder, and images made in it from one raw disk."""

    def setUp(self):
        missing = qemu_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_formats_")
        self.addCleanup(scratch.cleanup)
        self.work = os.path.realpath(scratch.name)

    def make(self, maker, case):
        """A folder pc/ holding the image (and its parent) made by `maker`; gives its path, its
        parent's path or None, and the raw disk it holds."""
        folder = os.path.join(self.work, case, "pc")
        os.makedirs(folder)
        raw = os.path.join(self.work, case, "before.raw")
        make_raw(raw)
        image, parent = maker(raw, folder)
        return image, parent, raw


class Formats(ImageCase):
    def expect_sound(self, image, fmt, sectors_of):
        """The image checks clean and its disk holds the installed files, the others as they
        were, in a clean FAT file system; gives the raw disk read back."""
        clean, said = qemu_images.check(image, fmt)
        self.assertTrue(clean, said)
        after = qemu_images.raw_disk(image, fmt, os.path.dirname(image) + ".after.raw")
        self.addCleanup(os.unlink, after)
        for name, data in dict(INSTALLED, **UNTOUCHED).items():
            self.assertEqual(disk_images.read_file(after, OFFSET, name), data, name)
        self.assertTrue(disk_images.read_file(after, OFFSET, "LQ50/GSS/CGI.CFG"))
        clean, said = disk_images.fsck(after, OFFSET, sectors_of(after))
        self.assertTrue(clean, said)
        return after

    def test_the_typical_run_keeps_each_format_and_what_it_holds(self):
        for index, (label, fmt, maker) in enumerate(FORMATS):
            with self.subTest(image=label, made_by=getattr(maker, "__name__", "")):
                image, parent, raw_before = self.make(maker, "case%d" % index)
                os.chmod(image, 0o640)
                folder_before = sorted(os.listdir(os.path.dirname(image)))
                facts_before = qemu_images.lasting_facts(image, fmt)
                parent_before = parent and disk_images.digest(parent)
                allocated_before = qemu_images.allocated(image)
                disk_before = qemu_images.raw_disk(image, fmt,
                                                   os.path.dirname(image) + ".before.raw")

                run = subprocess.run(
                    [PROGRAM, "--complete", "--drive", "C=" + image, "--settings",
                     os.path.join(self.work, "razadaruz.set")], cwd=self.work, env=ENVIRONMENT,
                    stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=90)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertIn("C:\\CONFIG.SYS (in the disk image %s, %s)\n" % (image, label),
                              run.stdout)

                after = self.expect_sound(image, fmt, sectors_of)
                self.assertEqual(qemu_images.lasting_facts(image, fmt), facts_before)
                self.assertEqual(os.stat(image).st_mode & 0o7777, 0o640, "its access")
                if parent:
                    self.assertEqual(disk_images.digest(parent), parent_before)
                block = facts_before["cluster-size"] if fmt in ("qcow2", "vmdk", "vdi") else 4096
                written = qemu_images.changed_blocks(disk_before, after, block) * block
                grown = qemu_images.allocated(image) - allocated_before
                self.assertLessEqual(grown, written + METADATA_SLACK,
                                     "%d bytes written in blocks of %d" % (written, block))
                os.unlink(disk_before)
                self.assertEqual(sorted(os.listdir(os.path.dirname(image))), folder_before)
                os.unlink(raw_before)


if __name__ == "__main__":
    unittest.main()


class Screens(ImageCase):
    def test_the_screens_install_from_a_vmdk_floppy_onto_a_dynamic_vhd(self):
        """Several commands on each image: two copies from the floppy, a backup, Complete
        Installation; each takes up what the one before it wrote."""
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        from screen_steps import choose_plotter_on_com1, complete_installation, copy_both_drivers
        from tmux_terminal import TmuxTerminal
        hdd, _, _ = self.make(converted("hdd.vhd", "vpc"), "hdd")
        drivers = {"GSSCGI.SYS": b"MZ\x00base\x1a\r\n" + bytes(range(256)) * 40,
                   "HPGLPLTR.SYS": b"\xff\xff\xff\xff\x00\x80plot\n\r" + bytes(range(256))}
        raw_floppy = os.path.join(self.work, "gss.raw")
        disk_images.make_floppy_image(raw_floppy, drivers)
        floppy = os.path.join(self.work, "gss.vmdk")
        qemu_images.convert(raw_floppy, "vmdk", floppy)
        floppy_before = disk_images.digest(floppy)
        with TmuxTerminal(PROGRAM, args=["--drive", "C=" + hdd, "--drive", "A=" + floppy],
                          environment=ENVIRONMENT) as t:
            t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
            t.send("y")
            t.wait_for_text("Selection: 0", row=25)
            choose_plotter_on_com1(t)
            copy_both_drivers(self, t, "HPGLPLTR.SYS")
            t.send("4")
            t.wait_for_text("Enter path and name for backup file: C:\\CONFIG.SAV", row=25)
            t.send("Enter")
            t.wait_for_text("Selection: 0", row=25)
            complete_installation(t)
            t.wait_for_text("Selection: 0", row=25)
            t.send("8")
            self.assertEqual(t.exit_status(), 0)
            report = t.joined_text()
        self.assertIn("C:\\LQ50\\GSS\\GSSCGI.SYS (in the disk image %s, VHD dynamic), copy of "
                      "GSSCGI.SYS" % hdd, report)
        self.assertNotIn("Not done", report)
        after = qemu_images.raw_disk(hdd, "vpc", os.path.join(self.work, "after.raw"))
        for name, data in (("CONFIG.SAV", CONFIG_SYS), ("LQ50/GSS/GSSCGI.SYS", drivers["GSSCGI.SYS"]),
                           ("LQ50/GSS/HPGLPLTR.SYS", drivers["HPGLPLTR.SYS"]),
                           ("AUTOEXEC.BAT", INSTALLED["AUTOEXEC.BAT"]),
                           ("DATA.BIN", UNTOUCHED["DATA.BIN"])):
            self.assertEqual(disk_images.read_file(after, OFFSET, name), data, name)
        self.assertIn(b"HPGLPLTR.SYS", disk_images.read_file(after, OFFSET, "CONFIG.SYS"))
        clean, said = disk_images.fsck(after, OFFSET, sectors_of(after))
        self.assertTrue(clean, said)
        self.assertEqual(qemu_images.vhd_disk_type(hdd), 3)
        self.assertEqual(disk_images.digest(floppy), floppy_before)
        self.assertEqual(os.listdir(os.path.dirname(hdd)), ["hdd.vhd"])
        self.assertEqual(sorted(os.listdir(self.work)), ["after.raw", "gss.raw", "gss.vmdk", "hdd"])


def differencing_vhd(raw, folder):
    """A dynamic VHD marked as differencing (disk type 4) in both copies of its footer, as
    qemu-img cannot make one."""
    path = os.path.join(folder, "child.vhd")
    qemu_images.convert(raw, "vpc", path)
    size = os.path.getsize(path)
    with open(path, "r+b") as f:
        for at in (0, size - 512):
            f.seek(at + 60)
            f.write((4).to_bytes(4, "big"))
    return path


def encrypted_qcow2(raw, folder):
    """A qcow2 encrypted with qcow2's own AES (LUKS's key derivation cannot be timed on every
    machine)."""
    path = os.path.join(folder, "secret.qcow2")
    qemu_images.run(["qemu-img", "create", "-q", "-f", "qcow2", "--object",
                     "secret,id=key,data=123456", "-o", "encrypt.format=aes,encrypt.key-secret=key",
                     path, "32M"])
    return path


def missing_backing_file(raw, folder):
    top, parent = with_backing_file(raw, folder)
    os.unlink(parent)
    return top


def backing_by_protocol(raw, folder):
    path = os.path.join(folder, "remote.qcow2")
    qemu_images.run(["qemu-img", "create", "-q", "-f", "qcow2", "-u", "-b",
                     "nbd://127.0.0.1:1/disk", "-F", "raw", path, "32M"])
    return path


def truncated_qcow2(raw, folder):
    path = os.path.join(folder, "cut.qcow2")
    qemu_images.convert(raw, "qcow2", path)
    os.truncate(path, os.path.getsize(path) // 2)
    return path


def multi_file_vmdk(raw, folder):
    path = os.path.join(folder, "split.vmdk")
    qemu_images.convert(raw, "vmdk", path, "-o", "subformat=twoGbMaxExtentSparse")
    return path


def external_data_file(raw, folder):
    path = os.path.join(folder, "outside.qcow2")
    qemu_images.run(["qemu-img", "create", "-q", "-f", "qcow2", "-o",
                     "data_file=" + os.path.join(folder, "outside.raw"), path, "32M"])
    qemu_images.run(["qemu-img", "convert", "-n", "-f", "raw", "-O", "qcow2", raw, path])
    return path


def unknown_format(raw, folder):
    path = os.path.join(folder, "mystery.img")
    with open(path, "wb") as f:
        f.write(b"MYSTERY!" + os.urandom(1 << 16))
    return path


# (how the image is made, what the refusal says)
REFUSED = [
    (differencing_vhd, "it is a differencing VHD, whose parent disk qemu-img cannot follow"),
    (encrypted_qcow2, "it is an encrypted qcow2 image"),
    (missing_backing_file, "base.qcow2 cannot be opened: No such file or directory"),
    (backing_by_protocol, "a protocol or json: name, which the drives never follow"),
    (truncated_qcow2, "it is cut short"),
    (multi_file_vmdk, "(a multi-file VMDK)"),
    (external_data_file, "whose data lies in an external data file"),
    (unknown_format, "neither a FAT boot sector nor an MBR partition table at its start"),
]


class Refusals(unittest.TestCase):
    def setUp(self):
        missing = qemu_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_refused_")
        self.addCleanup(scratch.cleanup)
        self.work = os.path.realpath(scratch.name)
        self.raw = os.path.join(self.work, "disk.raw")
        make_raw(self.raw)

    def complete(self, image, path=None):
        environment = dict(ENVIRONMENT, PATH=path) if path else ENVIRONMENT
        return subprocess.run(
            [PROGRAM, "--complete", "--drive", "C=" + image, "--settings",
             os.path.join(self.work, "razadaruz.set")], cwd=self.work, env=environment,
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)

    def expect_refused(self, run, image, said, digests):
        self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
        self.assertIn(said, run.stderr)
        self.assertIn(image, run.stderr)
        folder = os.path.dirname(image)
        self.assertEqual({name: disk_images.digest(os.path.join(folder, name))
                          for name in os.listdir(folder)}, digests)

    def test_what_the_drives_cannot_take_is_refused_before_anything_is_written(self):
        for index, (maker, said) in enumerate(REFUSED):
            with self.subTest(image=maker.__name__):
                folder = os.path.join(self.work, "case%d" % index)
                os.makedirs(folder)
                image = maker(self.raw, folder)
                digests = {name: disk_images.digest(os.path.join(folder, name))
                           for name in os.listdir(folder)}
                self.expect_refused(self.complete(image), image, said, digests)

    def test_without_qemu_img_only_raw_and_fixed_vhd_are_taken(self):
        # A PATH holding mtools and nothing of qemu-utils.
        tools = os.path.join(self.work, "bin")
        os.makedirs(tools)
        for program in ("mcopy", "mdir", "mmd", "mdel", "mren", "mattrib", "mrd", "fsck.fat"):
            found = shutil.which(program)
            if found:
                os.symlink(found, os.path.join(tools, program))
        for index, (label, fmt, maker) in enumerate(FORMATS[:4]):
            with self.subTest(image=label):
                folder = os.path.join(self.work, "case%d" % index)
                os.makedirs(folder)
                image, _ = maker(self.raw, folder)
                digests = {name: disk_images.digest(os.path.join(folder, name))
                           for name in os.listdir(folder)}
                run = self.complete(image, path=tools)
                if fmt == "raw" or label == "VHD fixed":
                    self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                    self.assertIn("(in the disk image %s, %s)" % (image, label), run.stdout)
                else:
                    self.expect_refused(run, image, "Debian's package qemu-utils", digests)
