"""Kills the real installer with SIGKILL at random moments while it completes an installation
over a large CONFIG.SYS and AUTOEXEC.BAT, and checks that each file is afterwards either the
old one or the new one, byte for byte, and that a later run completes cleanly over whatever the
killed one left behind.

usage: crash_safety.py PROGRAM [--trials N] [--seed S] [--megabytes M] [--jobs J]
"""

import argparse
import concurrent.futures
import fcntl
import os
import pty
import random
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

TIMEOUT_S = 30.0


def make_startup_files(folder, megabytes, rng):
    """A CONFIG.SYS with an earlier pair of DEVICE lines near its end and an AUTOEXEC.BAT with
    a CGIPATH line near its end, each of about `megabytes` MiB of short lines."""
    size = megabytes * 1024 * 1024
    lines = []
    total = 0
    while total < size:
        line = "REM line %d %s\r\n" % (len(lines), "x" * rng.randint(0, 40))
        lines.append(line)
        total += len(line)
    config = lines[:-3] + ["DEVICE=C:\\OLD\\EPSONLQC.SYS\r\n", "DEVICE=C:\\OLD\\GSSCGI.SYS /T\r\n",
                           lines[-1]]
    autoexec = lines[:-2] + ["SET CGIPATH=C:\\OLD\r\n", lines[-1]]
    with open(os.path.join(folder, "CONFIG.SYS"), "wb") as f:
        f.write("".join(config).encode())
    with open(os.path.join(folder, "AUTOEXEC.BAT"), "wb") as f:
        f.write("".join(autoexec).encode())


class Run:
    """The program on a pseudo-terminal of 80x25 in `work`, given `args`."""

    def __init__(self, program, work, args=()):
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(work)
            os.environ["TERM"] = "xterm-256color"
            os.execv(program, [program] + list(args))

    def wait_for(self, text):
        """Reads the program's output until `text` (bytes) has come since the last wait."""
        deadline = time.monotonic() + TIMEOUT_S
        start = len(self.output)
        while time.monotonic() < deadline:
            if text in self.output[start:]:
                return
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if ready:
                try:
                    self.output += os.read(self.fd, 65536)
                except OSError:
                    break
        raise AssertionError("timed out waiting for %r" % text)

    def send(self, keys):
        os.write(self.fd, keys)

    def drain(self):
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0)
            if not ready:
                return
            try:
                if not os.read(self.fd, 65536):
                    return
            except OSError:
                return

    def kill(self):
        os.kill(self.pid, signal.SIGKILL)
        os.waitpid(self.pid, 0)
        os.close(self.fd)

    def finish(self):
        """Waits for the program to end on its own; gives its exit status."""
        deadline = time.monotonic() + TIMEOUT_S
        while time.monotonic() < deadline:
            self.drain()
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                os.close(self.fd)
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.02)
        self.kill()
        raise AssertionError("the program did not end")


def start_completion(program, work):
    """Starts the program and confirms Complete Installation; gives the run."""
    run = Run(program, work)
    run.wait_for(b"installation?")
    run.send(b"y")
    run.wait_for(b"Selection:")
    run.send(b"7")
    run.wait_for(b"AUTOEXEC.BAT?")
    run.send(b"y")
    return run


def complete(program, work):
    """One whole installation, left to finish; gives the seconds Complete Installation took."""
    run = start_completion(program, work)
    started = time.monotonic()
    run.wait_for(b"Selection:")
    took = time.monotonic() - started
    run.send(b"8")
    status = run.finish()
    if status != 0:
        raise AssertionError("a complete run ended with status %d" % status)
    return took


def snapshot(work):
    c = os.path.join(work, "dos", "c")
    files = {}
    for name in ("CONFIG.SYS", "AUTOEXEC.BAT", os.path.join("LQ50", "GSS", "CGI.CFG")):
        path = os.path.join(c, name)
        files[name] = open(path, "rb").read() if os.path.exists(path) else None
    return files


def leftovers(work):
    """Temporary files in the folders the installer writes to."""
    found = []
    for folder in (os.path.join(work, "dos", "c"), os.path.join(work, "dos", "c", "LQ50", "GSS")):
        for name in os.listdir(folder):
            if name.lower().endswith(".tmp"):
                found.append(os.path.join(folder, name))
    return found


def prepare(template, root, index):
    work = os.path.join(root, "trial%04d" % index)
    shutil.copytree(template, work)
    return work


def trial(program, template, root, index, delay, old, new):
    work = prepare(template, root, index)
    run = start_completion(program, work)
    time.sleep(delay)
    run.kill()
    after = snapshot(work)
    for name, content in after.items():
        if content not in (old[name], new[name]):
            return "trial %d (kill after %.3f s): %s is neither the old nor the new file" % (
                index, delay, name)
    # A later run goes through whatever the killed one left behind.
    complete(program, work)
    if snapshot(work) != new:
        return "trial %d: the run after the kill did not write the new files" % index
    if leftovers(work):
        return "trial %d: temporary files left after a later run: %s" % (index, leftovers(work))
    shutil.rmtree(work)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--trials", type=int, default=40)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--megabytes", type=int, default=16)
    parser.add_argument("--jobs", type=int, default=max(1, min(8, os.cpu_count() or 1)))
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    rng = random.Random(args.seed)

    root = tempfile.mkdtemp(prefix="razadaruz_crash_")
    try:
        template = os.path.join(root, "template")
        c = os.path.join(template, "dos", "c")
        os.makedirs(os.path.join(c, "LQ50", "GSS"))
        make_startup_files(c, args.megabytes, rng)
        old = snapshot(template)

        reference = prepare(template, root, 9999)
        took = complete(program, reference)
        new = snapshot(reference)
        if any(new[name] == old[name] for name in new):
            raise SystemExit("the reference run changed nothing")
        shutil.rmtree(reference)

        delays = [rng.uniform(0, took * 1.2) for _ in range(args.trials)]
        failures = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = [pool.submit(trial, program, template, root, i, d, old, new)
                       for i, d in enumerate(delays)]
            for future in futures:
                failure = future.result()
                if failure:
                    failures.append(failure)
        for failure in failures:
            print(failure)
        print("crash safety: %d trials (seed %d, %d MiB files, Complete Installation %.3f s): "
              "%d passed, %d failed" % (args.trials, args.seed, args.megabytes, took,
                                        args.trials - len(failures), len(failures)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
