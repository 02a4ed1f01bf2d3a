#!/usr/bin/env python3
"""Complete Installation on a hard-disk image, against cp + sync of the image.

    image_bench.py --program RAZADARUZ --work DIR [--rounds N] [--out JSON] [--peak-rss HELPER]

The image is 256 MiB: an MBR, one FAT32 partition from sector 2048 to the end, holding a small
CONFIG.SYS and AUTOEXEC.BAT and a file of random bytes that fills three quarters of it, so that
no copy can skip holes. Each round puts the image back as it was (not timed), then times
`razadaruz --complete --drive C=IMAGE` (the partition copied beside the image and checked,
three files changed in that copy through mtools, the copy checked again, made the whole image
around the partition, flushed and renamed over the image) and `cp IMAGE COPY && sync COPY`,
alternating which goes first; the figures are the medians. Both run in DIR, on one file
system, the image in the page cache for both. One check of the file system with the copy of
the partition it reads (the first of a run's two; the second needs no copy of its own) is timed
on its own. The same rounds are then timed on an image of 1 GiB.
After the timed rounds, untimed, the mtools programs that a --complete and the typical run
start on the same image are counted (mtools_count.py; the typical run needs --peak-rss).

The same is then measured on a file system that shares blocks between files (reflinks): an
XFS file system (btrfs where mkfs.xfs is missing) made in a file under DIR and mounted through a
loop device, with a 256 MiB and a 1 GiB image; there the copy of the image is a reflink and
the run's time should not grow with the image. Mounting needs root; where it cannot be done,
the JSON says why and the figure is not measured.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import disk_images  # noqa: E402
import mtools_count  # noqa: E402

MIB = 1 << 20
CONFIG_SYS = b"FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\n"
AUTOEXEC_BAT = b"@ECHO OFF\r\nPATH C:\\DOS\r\n"


def make_image(path, mebibytes):
    """A hard-disk image of `mebibytes` MiB, three quarters of its partition in use."""
    sectors = mebibytes * MIB // 512 - disk_images.FIRST_SECTOR
    offset = disk_images.make_hard_disk_image(
        path, sectors, {"CONFIG.SYS": CONFIG_SYS, "AUTOEXEC.BAT": AUTOEXEC_BAT},
        partition_type=0x0C)
    data = path + ".data"
    with open(data, "wb") as f:
        for _ in range(mebibytes * 3 // 4):
            f.write(os.urandom(MIB))
    subprocess.run(["mcopy", "-i", "%s@@%d" % (path, offset), data, "::/DATA.BIN"], check=True,
                   env=dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_NO_VFAT="1"))
    os.unlink(data)
    os.sync()
    return offset


def timed(argv, **kwargs):
    os.sync()
    started = time.monotonic()
    run = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, **kwargs)
    took = time.monotonic() - started
    if run.returncode != 0:
        raise SystemExit("%s: status %d\n%s%s" % (" ".join(argv), run.returncode,
                                                  run.stdout.decode(), run.stderr.decode()))
    return took


def time_check(image, offset, folder):
    """One check of the image's file system as the program makes it: the partition copied to a
    file of its own beside the image (a reflink where the file system takes one), then
    `fsck.fat -n` on it. Gives (seconds in all, seconds of fsck.fat alone)."""
    part = os.path.join(folder, "partition.img")
    os.sync()
    started = time.monotonic()
    size = os.path.getsize(image) - offset
    with open(image, "rb") as source, open(part, "wb") as target:
        done = 0
        while done < size:
            copied = os.copy_file_range(source.fileno(), target.fileno(), size - done,
                                        offset + done, done)
            if copied <= 0:
                raise SystemExit("the partition could not be copied")
            done += copied
    copied_at = time.monotonic()
    run = subprocess.run(["fsck.fat", "-n", part], capture_output=True, env=dict(
        os.environ, LC_ALL="C"))
    ended = time.monotonic()
    os.unlink(part)
    if run.returncode != 0:
        raise SystemExit("fsck.fat found the bench image unsound:\n%s" % run.stdout.decode())
    return ended - started, ended - copied_at


def measure(program, folder, mebibytes, rounds, peak_rss=None, count=False):
    """Medians of our run and of cp + sync on an image of `mebibytes` MiB in `folder`. With
    `count`, the mtools runs of a --complete and of the typical run (with `peak_rss`, the
    helper the pseudo-terminal starts the program through) on the same image are counted
    after the timed rounds, untimed, by mtools_count's wrappers."""
    template = os.path.join(folder, "template.img")
    image = os.path.join(folder, "hdd.img")
    copy = os.path.join(folder, "copy.img")
    offset = make_image(template, mebibytes)
    ours = []
    peers = []

    def run_ours():
        subprocess.run(["cp", template, image], check=True)
        ours.append(timed([program, "--complete", "--drive", "C=" + image, "--settings",
                           os.path.join(folder, "razadaruz.set"), "--quiet"], cwd=folder))
        written = disk_images.read_file(image, offset, "AUTOEXEC.BAT")
        if not written.startswith(b"SET CGIPATH="):
            raise SystemExit("the run did not write AUTOEXEC.BAT in the image: %r" % written)

    def run_peer():
        if os.path.exists(copy):
            os.unlink(copy)
        peers.append(timed(["sh", "-c", 'cp "$1" "$2" && sync "$2"', "sh", image, copy]))

    subprocess.run(["cp", template, image], check=True)
    for index in range(rounds):
        for step in ((run_ours, run_peer) if index % 2 == 0 else (run_peer, run_ours)):
            step()
    # A run checks the file system twice: before its first change and before the rename.
    checks = [time_check(template, offset, folder) for _ in range(rounds)]
    counts = None
    if count:
        counts = count_mtools_runs(program, folder, template, image, offset, peak_rss)
    for path in (template, image, copy):
        os.unlink(path)
    return {"mebibytes": mebibytes, "mtools_runs": counts, "ours_s": statistics.median(ours),
            "peer_s": statistics.median(peers), "ours_all_s": ours, "peer_all_s": peers,
            "check_s": statistics.median(c[0] for c in checks),
            "fsck_alone_s": statistics.median(c[1] for c in checks), "checks_per_run": 2}


def count_mtools_runs(program, folder, template, image, offset, peak_rss):
    """The mtools runs of --complete and of the typical run, each on the image put back, its
    changes checked; the typical run is not measured without `peak_rss`."""
    subprocess.run(["cp", template, image], check=True)
    complete = mtools_count.count_complete(program, image, os.path.join(folder, "razadaruz.set"),
                                           folder)
    if not disk_images.read_file(image, offset, "AUTOEXEC.BAT").startswith(b"SET CGIPATH="):
        raise SystemExit("the counted run did not write AUTOEXEC.BAT in the image")
    if peak_rss is None:
        typical = {"not_measured": "image_bench.py was given no --peak-rss"}
    else:
        subprocess.run(["cp", template, image], check=True)
        typical = mtools_count.count_typical(program, peak_rss, image, offset,
                                             disk_images.read_file,
                                             disk_images.make_floppy_image)
    return {"complete": complete, "typical": typical}


def reflink_file_system(work):
    """Makes and mounts a file system with reflinks in a file under `work`; gives (its mount
    point, its type) or (None, the reason it could not be done)."""
    if os.geteuid() != 0:
        return None, "mounting a file system needs root"
    for kind, mkfs in (("xfs", ["mkfs.xfs", "-q", "-m", "reflink=1"]),
                       ("btrfs", ["mkfs.btrfs", "-q"])):
        if shutil.which(mkfs[0]) is None:
            continue
        backing = os.path.join(work, kind + ".fs")
        mount_point = os.path.join(work, kind)
        with open(backing, "wb") as f:
            f.truncate(4 << 30)
        os.makedirs(mount_point, exist_ok=True)
        made = subprocess.run(mkfs + [backing], capture_output=True, text=True)
        if made.returncode != 0:
            return None, "%s failed: %s" % (mkfs[0], made.stderr.strip())
        mounted = subprocess.run(["mount", "-o", "loop", backing, mount_point],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            return None, "mount -o loop failed: %s" % mounted.stderr.strip()
        return mount_point, kind
    return None, "neither mkfs.xfs (xfsprogs) nor mkfs.btrfs (btrfs-progs) is installed"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--out")
    parser.add_argument("--peak-rss", help="the peak_rss helper, for the count of mtools runs "
                        "in the typical run on a pseudo-terminal")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    os.makedirs(args.work, exist_ok=True)
    missing = disk_images.missing_tools()
    if missing:
        raise SystemExit("image_bench.py: %s not installed" % ", ".join(missing))

    peak_rss = os.path.abspath(args.peak_rss) if args.peak_rss else None
    results = {"plain": measure(program, args.work, 256, args.rounds, peak_rss, count=True)}
    results["mtools_runs"] = results["plain"].pop("mtools_runs")
    results["plain_1024"] = measure(program, args.work, 1024, args.rounds)
    mount_point, kind = reflink_file_system(args.work)
    if mount_point is None:
        results["reflink"] = {"not_measured": kind}
    else:
        try:
            results["reflink"] = {"file_system": kind, "sizes": [
                measure(program, mount_point, mebibytes, args.rounds) for mebibytes in (256, 1024)]}
        finally:
            subprocess.run(["umount", mount_point], check=False)
            os.unlink(os.path.join(args.work, kind + ".fs"))
    text = json.dumps(results, indent=2)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
