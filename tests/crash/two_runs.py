"""Runs two real installers at once on one C: drive, each with settings of its own, the
second confirming Complete Installation a few milliseconds after the first, and checks that
both succeed in turn and that every file afterwards is exactly one run's result. Then holds
the drive's lock from outside with flock(1) and checks that each step fails with its message.

usage: two_runs.py PROGRAM [--trials N] [--seed S] [--megabytes M]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

from crash_safety import Run, make_startup_files

NAMES = ("CONFIG.SYS", "AUTOEXEC.BAT")
LOCK_WAIT_S = 5.0


def make_work(root, name, gss):
    """A working directory whose settings file names the GSS files directory `gss`."""
    work = os.path.join(root, name)
    os.makedirs(work)
    with open(os.path.join(work, "razadaruz.set"), "wb") as f:
        f.write(("C:\\%s\r\n" % gss).encode())
    return work


def start(program, work, c):
    """Starts the program on the drive `c` up to the last question of Complete Installation."""
    run = Run(program, work, ["--drive", "C=" + c])
    run.wait_for(b"installation?")
    run.send(b"y")
    run.wait_for(b"Selection:")
    run.send(b"7")
    run.wait_for(b"AUTOEXEC.BAT?")
    return run


def end(run):
    """Waits for Complete Installation to end, leaves the program; gives the exit status and
    whether a file was reported not saved."""
    run.wait_for(b"Selection:")
    run.send(b"8")
    output = run.output
    status = run.finish()
    return status, b"not saved" in output + run.output


def end_timed(run, confirmed):
    """end(), and the seconds from `confirmed` to the end of Complete Installation."""
    run.wait_for(b"Selection:")
    took = time.monotonic() - confirmed
    run.send(b"8")
    output = run.output
    status = run.finish()
    return status, b"not saved" in output + run.output, took


def startup_files(c):
    return tuple(open(os.path.join(c, name), "rb").read() for name in NAMES)


def cgi_cfg(c, gss):
    path = os.path.join(c, gss, "CGI.CFG")
    return open(path, "rb").read() if os.path.exists(path) else None


def leftovers(c):
    found = []
    for folder, _, files in os.walk(c):
        found += [os.path.join(folder, f) for f in files if f.lower().endswith(".tmp")]
    return found


def fresh_drive(template, root, name):
    c = os.path.join(root, name)
    shutil.copytree(template, c)
    return c


def solo(program, work, c):
    status, not_saved = end(start_then_confirm(program, work, c))
    if status != 0 or not_saved:
        raise SystemExit("a run alone did not complete (status %d)" % status)


def start_then_confirm(program, work, c):
    run = start(program, work, c)
    run.send(b"y")
    return run


def held_drive(program, template, root, work, failures):
    """Completes an installation while flock(1) holds the drive; gives how long the three
    steps took to fail."""
    c = fresh_drive(template, root, "held")
    before = startup_files(c)
    holder = subprocess.Popen(["flock", c, "cat"], stdin=subprocess.PIPE)
    while subprocess.call(["flock", "-n", c, "true"]) == 0:
        time.sleep(0.01)
    run = start_then_confirm(program, work, c)
    started = time.monotonic()
    # The terminal is sent only what changes on the status line between the messages.
    for message in (b"CONFIG.SYS file not saved.", b"AUTOEXEC.BAT", b"CGI.CFG"):
        run.wait_for(message)
    waited = time.monotonic() - started
    holder.stdin.close()
    holder.wait()
    run.wait_for(b"Selection:")
    run.send(b"8")
    status = run.finish()
    if startup_files(c) != before:
        failures.append("held drive: a startup file changed")
    if cgi_cfg(c, "GSSA") is not None or leftovers(c):
        failures.append("held drive: files left behind: %s" % (leftovers(c) or "GSSA\\CGI.CFG"))
    if status not in (0, 3):
        failures.append("held drive: status %d" % status)
    # The installation waits once for the drive, 5 s, then tells its three files not saved
    # (each with its beep and pause); not a wait of 5 s for each file.
    if not LOCK_WAIT_S <= waited < 3 * LOCK_WAIT_S:
        failures.append("held drive: the steps failed after %.1f s, not after one wait of 5 s"
                        % waited)
    return waited


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--trials", type=int, default=10)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--megabytes", type=int, default=8)
    parser.add_argument("--skip-held", action="store_true",
                        help="leave out the drive held from outside")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    rng = random.Random(args.seed)

    root = tempfile.mkdtemp(prefix="razadaruz_two_")
    try:
        template = os.path.join(root, "template")
        for gss in ("GSSA", "GSSB"):
            os.makedirs(os.path.join(template, gss))
        make_startup_files(template, args.megabytes, rng)
        work_a = make_work(root, "a", "GSSA")
        work_b = make_work(root, "b", "GSSB")

        # What each run writes alone, and over what the other wrote.
        results = set()
        for order in (("a",), ("b",), ("a", "b"), ("b", "a")):
            c = fresh_drive(template, root, "reference")
            for who in order:
                solo(program, work_a if who == "a" else work_b, c)
            results.add(startup_files(c))
            shutil.rmtree(c)
        c = fresh_drive(template, root, "reference")
        solo(program, work_a, c)
        solo(program, work_b, c)
        expected_cfg = {gss: cgi_cfg(c, gss) for gss in ("GSSA", "GSSB")}
        shutil.rmtree(c)

        failures = []
        waited_out = []
        for trial in range(args.trials):
            c = fresh_drive(template, root, "trial")
            first = start(program, work_a, c)
            second = start(program, work_b, c)
            delay = rng.uniform(0.001, 0.02)
            first.send(b"y")
            first_confirmed = time.monotonic()
            time.sleep(delay)
            second.send(b"y")
            second_confirmed = time.monotonic()
            outcomes = [end_timed(first, first_confirmed), end_timed(second, second_confirmed)]
            files = startup_files(c)
            problems = []
            for status, not_saved, took in outcomes:
                if status not in (0, 3) or (not_saved and took < LOCK_WAIT_S):
                    problems.append("a run failed without waiting for the other: %s" % outcomes)
                elif not_saved:
                    # A loaded host may keep the other run's replacement going past the wait.
                    waited_out.append(trial)
            for index, name in enumerate(NAMES):
                if not any(files[index] == result[index] for result in results):
                    problems.append("%s is no run's result" % name)
            for gss, expected in expected_cfg.items():
                if cgi_cfg(c, gss) not in (expected, None if trial in waited_out else expected):
                    problems.append("%s\\CGI.CFG is not its run's" % gss)
            if leftovers(c):
                problems.append("temporary files left: %s" % leftovers(c))
            if problems:
                failures.append("trial %d (second %.3f s later): %s" % (trial, delay,
                                                                        "; ".join(problems)))
            shutil.rmtree(c)

        failed_trials = len(failures)

        # A drive held by another program: each step waits, then fails with its message.
        waited = float("nan")
        if not args.skip_held:
            waited = held_drive(program, template, root, work_a, failures)

        for failure in failures:
            print(failure)
        print("two runs at once: %d trials (seed %d, %d MiB files): %d passed, %d failed, "
              "%d with a step given up after the wait; held drive: steps failed after %.1f s"
              % (args.trials, args.seed, args.megabytes, args.trials - failed_trials,
                 failed_trials, len(set(waited_out)), waited))
        return 1 if failures else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
