#!/usr/bin/env python3
"""Two --complete runs at once on one C: drive, each installing another device, with the first
run held up by strace at the points where another run could slip in between its files (after
its startup files, before CGI.CFG) and inside its command (before the rename of its second
file). Every installation afterwards must be one device's, whole: the three files exactly
those of the two runs made one after the other, in either order. Run on a host folder and on a floppy image.

usage: one_installation_at_a_time.py PROGRAM [--trials N]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402

DEVICES = ("101", "103")
DELAY_US = 1500000
FILES = ("CONFIG.SYS", "AUTOEXEC.BAT", "LQ50/GSS/CGI.CFG")


def command(program, drive, device):
    return [program, "--complete", "--quiet", "--drive", "C=" + drive, "--set",
            "device_id=" + device]


def held_up(argv):
    """`argv` under strace, its third flock (the first between two files when each file takes
    the drive's lock of its own) and its second rename (inside a file's replacement) delayed."""
    return ["strace", "-f", "-o", "/dev/null", "-e", "trace=flock,rename,renameat,renameat2",
            "-e", "inject=flock:delay_enter=%d:when=3" % DELAY_US,
            "-e", "inject=rename,renameat,renameat2:delay_enter=%d:when=2" % DELAY_US] + argv


def files_of(drive, image):
    """The installation's three files on the drive (None for one missing)."""
    found = {}
    for name in FILES:
        if image:
            try:
                found[name] = disk_images.read_file(drive, 0, name)
            except Exception:  # mtools found no such file
                found[name] = None
        else:
            path = os.path.join(drive, *name.split("/"))
            found[name] = open(path, "rb").read() if os.path.exists(path) else None
    return found


def fresh_drive(base, name, image):
    path = os.path.join(base, name)
    if image:
        disk_images.make_floppy_image(path + ".img")
        return path + ".img"
    os.makedirs(path)
    return path


def run_in_turn(program, base, devices, image):
    """The files after runs of `devices` one after the other on a fresh drive."""
    drive = fresh_drive(base, "turn" + "-".join(devices) + ("i" if image else "f"), image)
    for device in devices:
        status = subprocess.run(command(program, drive, device), cwd=base,
                                stdin=subprocess.DEVNULL, timeout=60).returncode
        if status != 0:
            sys.exit("a run of device %s gave status %d" % (device, status))
    return files_of(drive, image)


def trial(program, base, number, image, expected):
    drive = fresh_drive(base, "t%d" % number, image)
    first = subprocess.Popen(held_up(command(program, drive, DEVICES[0])), cwd=base,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    time.sleep(0.3 + 0.1 * (number % 3))
    second = subprocess.run(command(program, drive, DEVICES[1]), cwd=base,
                            stdin=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    first_error = first.communicate(timeout=60)[1]
    found = files_of(drive, image)
    problems = []
    if found not in expected:
        problems.append("a mix of both devices' files")
    if first.returncode != 0 or second.returncode != 0:
        problems.append("status %d and %d (%s %s)" % (first.returncode, second.returncode,
                                                      first_error[-300:], second.stderr[-300:]))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--trials", type=int, default=3)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if shutil.which("strace") is None:
        sys.exit("strace is not installed")
    missing = disk_images.missing_tools()
    if missing:
        sys.exit("missing tools: " + " ".join(missing))
    failures = 0
    with tempfile.TemporaryDirectory() as base:
        for image in (False, True):
            kind = "image" if image else "folder"
            # One run wholly before the other, either way round.
            expected = [run_in_turn(program, base, order, image)
                        for order in (DEVICES, DEVICES[::-1])]
            for number in range(args.trials):
                problems = trial(program, base, number + (100 if image else 0), image, expected)
                for problem in problems:
                    print("%s trial %d: %s" % (kind, number, problem))
                failures += bool(problems)
            print("%s: %d trials" % (kind, args.trials))
    if failures:
        sys.exit("%d trials failed" % failures)
    print("every installation was one device's, whole")


if __name__ == "__main__":
    main()
