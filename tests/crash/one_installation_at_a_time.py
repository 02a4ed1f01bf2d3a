#!/usr/bin/env python3
"""Two --complete runs at once on one C: drive, each installing another device, with the first
run held up by strace at the points where another run could slip in between its files (after
its startup files, before CGI.CFG) and inside its command (before the rename of its second
file). Every installation afterwards must be one device's, whole: the three files exactly
those of the two runs made one after the other, in either order; or, where the second run
waited out its 5 s for the drive and said so, those of the first run alone. Run on a host folder and on a floppy image.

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
WAITED_OUT = b"another run is changing"
FILES = ("CONFIG.SYS", "AUTOEXEC.BAT", "LQ50/GSS/CGI.CFG")


def command(program, drive, device):
    return [program, "--complete", "--drive", "C=" + drive, "--set", "device_id=" + device]


def held_up(argv):
    """`argv` under strace, its third flock (the first between two files when each file takes
    the drive's lock of its own) and its second rename (inside a file's replacement) delayed."""
    return ["strace", "-f", "-o", "/dev/null", "-e", "trace=flock,rename,renameat,renameat2",
            "-e", "inject=flock:delay_enter=%d:when=3" % DELAY_US,
            "-e", "inject=rename,renameat,renameat2:delay_enter=%d:when=2" % DELAY_US,
            # The leak check of a sanitizer build cannot run under ptrace.
            "env", "ASAN_OPTIONS=%s:detect_leaks=0" % os.environ.get("ASAN_OPTIONS", "")] + argv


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
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                timeout=60).returncode
        if status != 0:
            sys.exit("a run of device %s gave status %d" % (device, status))
    return files_of(drive, image)


def trial(program, base, number, image, expected):
    drive = fresh_drive(base, "t%d" % number, image)
    first = subprocess.Popen(held_up(command(program, drive, DEVICES[0])), cwd=base,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    time.sleep(0.3 + 0.1 * (number % 3))
    second = subprocess.run(command(program, drive, DEVICES[1]), cwd=base,
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    first_output = first.communicate(timeout=60)[0]
    found = files_of(drive, image)
    statuses = (first.returncode, second.returncode)
    problems = []
    if statuses == (0, 0):
        if found not in expected["in turn"]:
            problems.append("a mix of both devices' files")
    elif statuses == (0, 3) and WAITED_OUT in second.stdout:
        # On a slow machine the first run may hold the drive past the second's wait: the
        # second then changes nothing, and the drive holds the first run's installation.
        if found != expected["first alone"]:
            problems.append("the second run waited out the lock, yet the files are not the "
                            "first run's alone")
    else:
        problems.append("status %d and %d (%s %s)" % (statuses + (first_output[-300:],
                                                                  second.stdout[-300:])))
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
            # One run wholly before the other, either way round; or the first alone.
            expected = {"in turn": [run_in_turn(program, base, order, image)
                                    for order in (DEVICES, DEVICES[::-1])],
                        "first alone": run_in_turn(program, base, DEVICES[:1], image)}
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
