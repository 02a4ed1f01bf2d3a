#!/usr/bin/env python3
"""The real program's --complete ended by a signal while it writes large startup files: the
status is 128 plus the signal's number, each file is the old one or the new one, byte for
byte, no temporary file is left on the drive, and the report printed before the run ends names
exactly the files that are new, whichever of Ctrl+C, SIGTERM, SIGHUP and SIGQUIT ends it and
whenever it comes."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT)
SETTINGS = (b"C:\\LQ50\\GSS\r\n105\r\nLPT1\r\nLANDSCAPE\r\nA\r\n6\r\n6\r\nON\r\nOFF\r\n"
            b"EVEN\r\n2400\r\nE\r\n8\r\n1\r\nC\r\n\0\r\n\0\r\n")


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def make_drive(folder, megabytes):
    """A C: folder with a CONFIG.SYS and an AUTOEXEC.BAT of about `megabytes` MiB of short
    lines with Unix line ends, which the program converts as it writes."""
    os.makedirs(folder)
    lines = b"".join(b"REM line %07d of the user's own\n" % i for i in range(32768))
    for name in ("CONFIG.SYS", "AUTOEXEC.BAT"):
        with open(os.path.join(folder, name), "wb") as f:
            for _ in range(megabytes):
                f.write(lines)


def files_of(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def run(binary, folder, settings):
    return subprocess.Popen(
        [binary, "--complete", "--drive", "C=" + folder, "--settings", settings],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def reported_changes(report):
    """The DOS paths the report's "This run changed on the host:" list names."""
    lines = report.splitlines()
    if "This run changed on the host:" not in lines:
        return set()
    named = set()
    for line in lines[lines.index("This run changed on the host:") + 1:]:
        if not line.startswith("  "):
            break
        named.add(line.strip().split(" (")[0])
    return named


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--trials", type=int, default=12)
    parser.add_argument("--megabytes", type=int, default=32)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="razadaruz_signalled_")
    try:
        settings = os.path.join(work, "chosen.set")
        with open(settings, "wb") as f:
            f.write(SETTINGS)
        # The files as they are before and after a whole run.
        reference = os.path.join(work, "reference")
        make_drive(reference, args.megabytes)
        old = files_of(reference)
        began = time.monotonic()
        whole = run(args.binary, reference, settings)
        whole.communicate(timeout=120)
        if whole.returncode != 0:
            fail("the whole run: status %d" % whole.returncode)
        # The signals come at moments spread over the time a whole run takes here and now.
        duration = time.monotonic() - began
        new = files_of(reference)
        interrupted = 0
        for trial in range(args.trials):
            ending = SIGNALS[trial % len(SIGNALS)]
            folder = os.path.join(work, "c%02d" % trial)
            make_drive(folder, args.megabytes)
            process = run(args.binary, folder, settings)
            time.sleep(duration * (0.1 + 0.8 * trial / args.trials))
            process.send_signal(ending)
            report = process.communicate(timeout=120)[0].decode(errors="replace")
            status = process.returncode
            what = "trial %d, %s" % (trial, ending.name)
            left = files_of(folder)
            if status == 128 + ending:
                interrupted += 1
                changed = {"C:\\" + name.replace("/", "\\") for name, data in left.items()
                           if data != old.get(name)}
                # The directories the run made are changes too (the drive began with none).
                for root, names, _ in os.walk(folder):
                    for name in names:
                        relative = os.path.relpath(os.path.join(root, name), folder)
                        changed.add("C:\\" + relative.replace("/", "\\"))
                if reported_changes(report) != changed:
                    fail("%s: the report names %s, the drive changed %s\n%s"
                         % (what, sorted(reported_changes(report)), sorted(changed), report))
            elif status == -ending:
                # Ended by the signal before the program had begun to take it (a slow start, a
                # loaded machine): only right when nothing was written yet.
                if left != old:
                    fail("%s: killed by the signal after the drive was changed" % what)
            elif status != 0:
                fail("%s: status %d, not %d or 0" % (what, status, 128 + ending))
            extra = sorted(set(left) - set(new))
            if extra:
                fail("%s: left %s" % (what, extra))
            for name, data in left.items():
                if data != new[name] and data != old.get(name):
                    fail("%s: %s is neither the old file nor the new one" % (what, name))
            shutil.rmtree(folder)
        if interrupted == 0:
            fail("no run was ended by its signal; the files are too small to catch one")
        print("%d of %d runs ended by their signal, each leaving whole files and no temporary "
              "one" % (interrupted, args.trials))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
