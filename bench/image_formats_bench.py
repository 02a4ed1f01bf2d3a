#!/usr/bin/env python3
"""Complete Installation on the same disk in the formats of its own, against the raw image.

    image_formats_bench.py --program RAZADARUZ --work DIR [--rounds N] [--out JSON]

The disk is image_bench.py's: 256 MiB, an MBR, one FAT32 partition, a small CONFIG.SYS and
AUTOEXEC.BAT and a file of random bytes filling three quarters of it. qemu-img makes a qcow2
and a dynamic VHD of it. Each round puts each image back as it was (not timed), then times
`razadaruz --complete --drive C=IMAGE` on the raw image, the qcow2 and the VHD, in an order
that turns from round to round; the figures are the medians, and the ratios those of the
qcow2 and the VHD to the raw image.

Then the cost against the disk's size: a dynamic VHD of 2 GiB and one of 64 MiB, each holding
the same 20 MB file, timed the same way; the ratio of the large to the small.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import disk_images  # noqa: E402
import image_bench  # noqa: E402
import qemu_images  # noqa: E402

MIB = 1 << 20


def put_back(template, image):
    subprocess.run(["cp", "--sparse=always", template, image], check=True)


def run_once(program, folder, image, fmt, offset):
    took = image_bench.timed([program, "--complete", "--drive", "C=" + image, "--settings",
                              os.path.join(folder, "razadaruz.set"), "--quiet"], cwd=folder)
    disk = qemu_images.raw_disk(image, fmt, os.path.join(folder, "check.raw")) \
        if fmt != "raw" else image
    written = disk_images.read_file(disk, offset, "AUTOEXEC.BAT")
    if disk != image:
        os.unlink(disk)
    if not written.startswith(b"SET CGIPATH="):
        raise SystemExit("the run did not write AUTOEXEC.BAT in %s: %r" % (image, written))
    return took


def race(program, folder, images, offset, rounds):
    """Medians of the runs on each of `images` ({name: (template, qemu format)})."""
    times = {name: [] for name in images}
    names = list(images)
    for index in range(rounds):
        order = names[index % len(names):] + names[:index % len(names)]
        for name in order:
            template, fmt = images[name]
            image = os.path.join(folder, name)
            put_back(template, image)
            times[name].append(run_once(program, folder, image, fmt, offset))
            os.unlink(image)
    return {name: {"median_s": statistics.median(all_s), "all_s": all_s}
            for name, all_s in times.items()}


def formats(program, folder, rounds):
    raw = os.path.join(folder, "template.img")
    offset = image_bench.make_image(raw, 256)
    images = {"hdd.img": (raw, "raw")}
    for name, fmt in (("hdd.qcow2", "qcow2"), ("hdd.vhd", "vpc")):
        template = os.path.join(folder, "template." + fmt)
        qemu_images.convert(raw, fmt, template)
        images[name] = (template, fmt)
    result = race(program, folder, images, offset, rounds)
    for template, _ in images.values():
        os.unlink(template)
    raw_s = result["hdd.img"]["median_s"]
    return {"raw_s": raw_s, "qcow2_s": result["hdd.qcow2"]["median_s"],
            "vhd_s": result["hdd.vhd"]["median_s"], "runs": result,
            "qcow2_ratio": result["hdd.qcow2"]["median_s"] / raw_s,
            "vhd_ratio": result["hdd.vhd"]["median_s"] / raw_s}


def data_not_size(program, folder, rounds):
    """Dynamic VHDs of 64 MiB and 2 GiB holding the same 20 MB file."""
    data = os.path.join(folder, "data.bin")
    with open(data, "wb") as f:
        f.write(os.urandom(20 * 1000 * 1000))
    images = {}
    for name, mebibytes in (("small.vhd", 64), ("large.vhd", 2048)):
        raw = os.path.join(folder, name + ".raw")
        offset = disk_images.make_hard_disk_image(
            raw, mebibytes * MIB // 512 - disk_images.FIRST_SECTOR,
            {"CONFIG.SYS": image_bench.CONFIG_SYS, "AUTOEXEC.BAT": image_bench.AUTOEXEC_BAT},
            partition_type=0x0C)
        subprocess.run(["mcopy", "-i", "%s@@%d" % (raw, offset), data, "::/DATA.BIN"], check=True,
                       env=dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_NO_VFAT="1"))
        template = os.path.join(folder, "template." + name)
        qemu_images.convert(raw, "vpc", template)
        os.unlink(raw)
        images[name] = (template, "vpc")
    os.unlink(data)
    result = race(program, folder, images, offset, rounds)
    for template, _ in images.values():
        os.unlink(template)
    return {"small_s": result["small.vhd"]["median_s"], "large_s": result["large.vhd"]["median_s"],
            "ratio": result["large.vhd"]["median_s"] / result["small.vhd"]["median_s"],
            "runs": result}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--out")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    os.makedirs(args.work, exist_ok=True)
    missing = qemu_images.missing_tools()
    if missing:
        raise SystemExit("image_formats_bench.py: %s not installed" % ", ".join(missing))
    results = {"formats_256_mib": formats(program, args.work, args.rounds),
               "data_not_size": data_not_size(program, args.work, args.rounds)}
    text = json.dumps(results, indent=2)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
