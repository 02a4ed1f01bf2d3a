#!/usr/bin/env python3
"""The real program's --complete over many drive folders, as a script that keeps a classroom's
worth of emulator set-ups would run it: each folder completed, the same bytes however often,
a dry run that changes no byte, refusals before anything is done, and two such loops at once
on the same folders corrupting nothing."""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading


def drive_state(folder):
    """Every entry under `folder` by its path: a file by the digest of its bytes."""
    state = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs:
            state[os.path.relpath(os.path.join(root, name), folder)] = "<folder>"
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return state


def make_setups(base, count):
    """`count` C: folders, each with its own small startup files (some with none)."""
    folders = []
    if os.path.exists(base):
        shutil.rmtree(base)
    for i in range(count):
        folder = os.path.join(base, "c%03d" % i)
        os.makedirs(folder)
        if i % 3 != 0:
            with open(os.path.join(folder, "CONFIG.SYS"), "wb") as f:
                f.write(b"FILES=%d\r\nBUFFERS=%d\r\n" % (20 + i, 10 + i % 7))
        if i % 4 != 0:
            with open(os.path.join(folder, "AUTOEXEC.BAT"), "wb") as f:
                f.write(b"@ECHO OFF\r\nPATH C:\\DOS;C:\\UTIL%d\r\n" % i)
        folders.append(folder)
    return folders


class Runner:
    def __init__(self, binary, settings):
        self.binary = binary
        self.settings = settings

    def run(self, folder, *options):
        return subprocess.run(
            [self.binary, "--complete", "--drive", "C=" + folder, "--settings", self.settings,
             *options],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def expect_status(result, status, what):
    if result.returncode != status:
        fail("%s: status %d, not %d\n%s%s" % (what, result.returncode, status,
                                               result.stdout.decode(), result.stderr.decode()))


def loop(runner, folders, statuses):
    for folder in folders:
        statuses.append((folder, runner.run(folder)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--setups", type=int, default=100)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="razadaruz_setups_")
    try:
        settings = os.path.join(work, "chosen.set")
        # The device chosen once: a plotter on COM2, as the screens would store it.
        with open(settings, "wb") as f:
            f.write(b"C:\\LQ50\\GSS\r\n201\r\nCOM2\r\nLANDSCAPE\r\nA\r\n6\r\n6\r\nON\r\nOFF\r\n"
                    b"EVEN\r\n2400\r\nE\r\n8\r\n1\r\nC\r\n\0\r\n\1\r\n")
        with open(settings, "rb") as f:
            chosen = f.read()
        runner = Runner(args.binary, settings)
        base = os.path.join(work, "setups")

        # Serially: each set-up completed, then completed again to its final bytes.
        folders = make_setups(base, args.setups)
        first = folders[0]
        before = drive_state(first)
        dry = runner.run(first, "--dry-run")
        expect_status(dry, 0, "--dry-run")
        if drive_state(first) != before:
            fail("--dry-run changed the drive")
        if b"+++ C:\\LQ50\\GSS\\CGI.CFG\t" not in dry.stdout or b"--- /dev/null" not in dry.stdout:
            fail("--dry-run did not show the new CGI.CFG:\n" + dry.stdout.decode())
        for refused in (["--set", "device_id=999"], ["--set", "baud_rate=1234"]):
            result = runner.run(first, *refused)
            expect_status(result, 2, " ".join(refused))
            if drive_state(first) != before:
                fail(" ".join(refused) + " changed the drive")
        once = {}
        for folder in folders:
            expect_status(runner.run(folder, "--quiet"), 0, folder)
            once[folder] = drive_state(folder)
            expect_status(runner.run(folder, "--quiet"), 0, folder)
        final = {folder: drive_state(folder) for folder in folders}
        for folder, state in final.items():
            for name in ("CONFIG.SYS", "AUTOEXEC.BAT", "LQ50/GSS/CGI.CFG"):
                if name not in state:
                    fail("%s: no %s" % (folder, name))
            if any(name.lower().endswith(".tmp") for name in state):
                fail("%s: a temporary file was left: %s" % (folder, sorted(state)))
            third = runner.run(folder)
            expect_status(third, 0, folder)
            if drive_state(folder) != state or b"changed nothing" not in third.stdout:
                fail("%s: a third run changed the files" % folder)

        # Two loops at once over fresh copies of the same set-ups: each folder ends whole, as
        # two serial runs leave it, or as one does when both runs found no startup file.
        folders = make_setups(base, args.setups)
        statuses = []
        threads = [threading.Thread(target=loop, args=(runner, folders, statuses))
                   for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for folder, result in statuses:
            expect_status(result, 0, "two loops at once, " + folder)
        for folder in folders:
            if drive_state(folder) not in (final[folder], once[folder]):
                fail("%s: two loops at once left other files: %s" % (folder, drive_state(folder)))
        with open(settings, "rb") as f:
            if f.read() != chosen:
                fail("the settings file was rewritten")
        print("%d set-ups completed, serially and by two loops at once" % args.setups)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
