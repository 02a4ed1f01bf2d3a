"""Disk images in the formats of their own (VHD, qcow2, VMDK, VDI), made in the tests with
qemu-img from one raw disk and read back with it: their raw disk, what `qemu-img info` and
`qemu-img check` say of them, and the blocks they take on the host.
"""

import json
import os
import shutil
import subprocess

import disk_images

TOOLS = ("qemu-img", "qemu-io")


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None] + disk_images.missing_tools()


def run(argv):
    done = subprocess.run(argv, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise RuntimeError("%s: status %d\n%s%s" % (" ".join(argv), done.returncode,
                                                    done.stdout, done.stderr))
    return done.stdout


def convert(raw, fmt, path, *options):
    """Makes `path` an image of qemu's format `fmt` holding the disk of the raw image `raw`."""
    run(["qemu-img", "convert", "-f", "raw", "-O", fmt, *options, raw, path])


def info(path, fmt):
    return json.loads(run(["qemu-img", "info", "-U", "-f", fmt, "--output=json", path]))


def lasting_facts(path, fmt):
    """What a command on the image must leave as it was: its format and its options, the
    snapshots (without the clock's fields), the backing file; and a VHD's disk type."""
    facts = info(path, fmt)
    kept = {key: facts.get(key) for key in ("format", "virtual-size", "cluster-size",
                                            "backing-filename", "backing-filename-format",
                                            "encrypted")}
    specific = dict(facts.get("format-specific", {}).get("data", {}))
    for changing in ("cid", "corrupt"):
        specific.pop(changing, None)
    kept["specific"] = specific
    kept["snapshots"] = [(s["id"], s["name"], s["vm-state-size"])
                         for s in facts.get("snapshots", [])]
    if fmt == "vpc":
        kept["vhd disk type"] = vhd_disk_type(path)
    return kept


def vhd_disk_type(path):
    """The disk type in a VHD's footer at its end: 2 fixed, 3 dynamic, 4 differencing."""
    with open(path, "rb") as f:
        f.seek(-512, os.SEEK_END)
        footer = f.read(512)
    assert footer.startswith(b"conectix"), "no VHD footer at the end of %s" % path
    return int.from_bytes(footer[60:64], "big")


def check(path, fmt):
    """Gives (clean, what qemu-img check said); formats it cannot check are clean."""
    if fmt not in ("qcow2", "vmdk", "vdi"):
        return True, ""
    done = subprocess.run(["qemu-img", "check", "-f", fmt, path], capture_output=True, text=True)
    return done.returncode == 0, done.stdout + done.stderr


def raw_disk(path, fmt, out):
    """Writes the disk of the image to the raw file `out`."""
    if os.path.exists(out):
        os.unlink(out)
    run(["qemu-img", "convert", "-U", "-f", fmt, "-O", "raw", path, out])
    return out


def allocated(path):
    """The bytes the file takes on the host's disk."""
    return os.stat(path).st_blocks * 512


def changed_blocks(before, after, block):
    """The `block`-sized blocks in which the raw files `before` and `after` differ."""
    count = 0
    with open(before, "rb") as old, open(after, "rb") as new:
        while True:
            a, b = old.read(block), new.read(block)
            if not a and not b:
                return count
            count += a != b
