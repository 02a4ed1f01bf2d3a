"""Disk images made in the tests with the host's own tools, and read back with them.

A hard-disk image is a sparse file with an MBR written by sfdisk and a FAT file system made by
mformat at its one partition's offset; a floppy image is a 1.44 MB mformat image. Files are put
in and read out with mcopy, the tree is listed with mdir, and the partition is checked with
fsck.fat -n on a copy of it cut out with dd (fsck.fat takes no offset). Nothing of the user's
mtools configuration is read, and mtools makes no long names.
"""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile

FIRST_SECTOR = 2048
PARTITION_OFFSET = FIRST_SECTOR * 512
TOOLS = ("mformat", "mcopy", "mdir", "sfdisk", "fsck.fat", "dd")

# A fixed clock for mtools' directory entries (it reads SOURCE_DATE_EPOCH), so that two runs
# that make the same changes make the same bytes.
FIXED_CLOCK = {"SOURCE_DATE_EPOCH": "1700000000"}

_ENVIRONMENT = dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_NO_VFAT="1", LC_ALL="C")


def digest(path):
    """The SHA-256 of the file `path`, to tell whether an image changed at all."""
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def missing_tools():
    """The programs of TOOLS that are not installed."""
    return [tool for tool in TOOLS if shutil.which(tool) is None]


def _run(argv, input_bytes=None):
    run = subprocess.run(argv, input=input_bytes, capture_output=True, env=_ENVIRONMENT)
    if run.returncode != 0:
        raise RuntimeError("%s: status %d\n%s%s" % (" ".join(argv), run.returncode,
                                                    run.stdout.decode(errors="replace"),
                                                    run.stderr.decode(errors="replace")))
    return run.stdout


def _target(image, offset):
    return "%s@@%d" % (image, offset)


def make_hard_disk_image(path, sectors, files=None, partition_type=0x06):
    """Makes `path` a hard-disk image whose MBR has one FAT partition of `sectors` 512-byte
    sectors from sector 2048, formatted (FAT32 for the types 0Bh and 0Ch, else as mformat
    chooses for the size), with `files` ({DOS path: bytes}) put in. Gives the partition's byte
    offset."""
    with open(path, "wb") as f:
        f.truncate((FIRST_SECTOR + sectors) * 512)
    script = "label: dos\nunit: sectors\n\n1 : start=%d, size=%d, type=%x\n" % (
        FIRST_SECTOR, sectors, partition_type)
    _run(["sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", path], script.encode())
    fat32 = ["-F"] if partition_type in (0x0B, 0x0C) else []
    _run(["mformat", "-i", _target(path, PARTITION_OFFSET), *fat32, "-T", str(sectors), "-h",
          "16", "-s", "63", "-H", str(FIRST_SECTOR), "::"])
    put_files(path, PARTITION_OFFSET, files or {})
    return PARTITION_OFFSET


def make_floppy_image(path, files=None):
    """Makes `path` a formatted 1.44 MB floppy image holding `files`; its offset is 0."""
    if os.path.exists(path):
        os.unlink(path)
    _run(["mformat", "-C", "-f", "1440", "-i", path, "::"])
    put_files(path, 0, files or {})


def put_files(image, offset, files):
    """Puts `files` ({DOS path such as "CONFIG.SYS" or "LQ50/GSS/X.SYS": bytes}) in the image,
    making their directories."""
    with tempfile.TemporaryDirectory() as scratch:
        made = set()
        for name, data in files.items():
            levels = name.split("/")
            for depth in range(1, len(levels)):
                directory = "/".join(levels[:depth])
                if directory not in made:
                    _run(["mmd", "-D", "s", "-i", _target(image, offset), "::/" + directory])
                    made.add(directory)
            source = os.path.join(scratch, levels[-1])
            with open(source, "wb") as f:
                f.write(data)
            _run(["mcopy", "-o", "-i", _target(image, offset), source, "::/" + name])


def read_file(image, offset, name):
    """The bytes of the DOS file `name` ("LQ50/GSS/CGI.CFG") in the image."""
    return _run(["mcopy", "-n", "-i", _target(image, offset), "::/" + name, "-"])


def tree(image, offset):
    """Every entry of the image's file system: {path: bytes} for files, {path + "/": None} for
    directories, paths as mdir gives them below "::/"."""
    listing = _run(["mdir", "-/", "-b", "-a", "-i", _target(image, offset), "::"]).decode()
    entries = {}
    for line in listing.splitlines():
        if not line.startswith("::/"):
            continue
        path = line[3:]
        entries[path] = None if path.endswith("/") else read_file(image, offset, path)
    return entries


_ENTRY = re.compile(r"^(\S.{7}) (.{3}) +(<DIR>|\d+) +\d{4}-\d\d-\d\d +\d\d:\d\d(.*)$")


def long_names(image, offset):
    """The long (VFAT) names in the image, as mdir shows them beside the short ones."""
    listing = _run(["mdir", "-/", "-a", "-i", _target(image, offset), "::"]).decode()
    found = []
    for line in listing.splitlines():
        match = _ENTRY.match(line)
        if match and match.group(4).strip():
            found.append(match.group(4).strip())
    return found


def fsck(image, offset, sectors):
    """Runs fsck.fat -n on the partition cut out of the image; gives (clean, its output)."""
    with tempfile.TemporaryDirectory() as scratch:
        partition = os.path.join(scratch, "partition")
        _run(["dd", "if=" + image, "of=" + partition, "bs=512", "skip=%d" % (offset // 512),
              "count=%d" % sectors, "status=none"])
        run = subprocess.run(["fsck.fat", "-n", partition], capture_output=True, text=True)
    output = run.stdout + run.stderr
    # A clean check says only its version and the count of files and clusters.
    lines = [line for line in output.splitlines()
             if line.strip() and not line.startswith("fsck.fat ")
             and not re.search(r": \d+ files, \d+/\d+ clusters$", line)]
    return run.returncode == 0 and not lines, output
