#!/usr/bin/env python3
"""How many mtools programs a run of razadaruz starts on disk images, counted by wrappers put
first on the PATH; never timed.

Each wrapper is a small shell script named after an mtools program: it appends one line (the
program's name, then its arguments, separated by tabs) to a log and executes the real program,
found on the PATH before the wrappers were put in front of it. image_bench.py counts

  complete  `razadaruz --complete --drive C=IMAGE` on the benchmark's image, and
  typical   the typical run of terminal_bench.py (its keys: a device chosen, the port set,
            Copy Files twice, Complete Installation, Exit) on a pseudo-terminal, with drive C:
            the same image and drive A: a floppy image holding the two drivers: what a user
            does most, the interactive installation on the disks of an emulator.
"""

import collections
import os
import shlex
import shutil
import subprocess
import tempfile

import terminal_bench

# Every program Debian's mtools installs that a drive could start (the drives start those of
# mtools_programs in drives/mtools.h); a wrapper for one the drives do not use costs nothing.
MTOOLS_PROGRAMS = ("mattrib", "mbadblocks", "mcat", "mcd", "mclasserase", "mcopy", "mdel",
                   "mdeltree", "mdir", "mdu", "mformat", "minfo", "mlabel", "mmd", "mmount",
                   "mmove", "mpartition", "mrd", "mren", "mshortname", "mshowfat", "mtools",
                   "mtoolstest", "mtype", "mzip")

DRIVERS = {"GSSCGI.SYS": b"MZ\x00base\x1a\r\n" * 64, "HPGLPLTR.SYS": b"MZ\xffplot\n\r" * 64}


class Counter:
    """A folder of wrappers and their log; `environment()` puts the wrappers first on the PATH
    of a copy of the environment given."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="razadaruz_mtools_count_")
        self.log = os.path.join(self.folder, "runs.log")
        self.bin = os.path.join(self.folder, "bin")
        os.makedirs(self.bin)
        wrapped = 0
        for name in MTOOLS_PROGRAMS:
            real = shutil.which(name)  # by its own name: mtools' programs are one program
            if real is None:
                continue
            script = os.path.join(self.bin, name)
            with open(script, "w") as f:
                f.write("#!/bin/sh\n"
                        "(IFS='\t'; printf '%%s\\n' %s\"$*\" >>%s)\n"
                        "exec %s \"$@\"\n" % (shlex.quote(name + "\t"), shlex.quote(self.log),
                                              shlex.quote(os.path.abspath(real))))
            os.chmod(script, 0o755)
            wrapped += 1
        if shutil.which("mcopy") is None or wrapped == 0:
            raise SystemExit("mtools_count.py: mtools is not installed")

    def environment(self, env=None):
        env = dict(os.environ if env is None else env)
        env["PATH"] = self.bin + os.pathsep + env.get("PATH", "/usr/bin:/bin")
        return env

    def runs(self):
        """The lines of the log so far, each the program's name and its arguments."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n").split("\t") for line in f if line.strip()]

    def figures(self, what):
        runs = self.runs()
        by_program = collections.Counter(run[0] for run in runs)
        return {"what": what, "total": len(runs),
                "by_program": dict(sorted(by_program.items(), key=lambda p: (-p[1], p[0]))),
                "runs": [" ".join(run) for run in runs]}

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def count_complete(program, image, settings, folder):
    """The mtools runs of `razadaruz --complete --drive C=IMAGE` on `image`, which it changes,
    with the settings file `settings`, run in `folder`."""
    counter = Counter()
    try:
        run = subprocess.run([program, "--complete", "--drive", "C=" + image, "--settings",
                              settings, "--quiet"],
                             cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                             env=counter.environment())
        if run.returncode != 0:
            raise SystemExit("the counted --complete run ended with status %d\n%s%s" % (
                run.returncode, run.stdout.decode(), run.stderr.decode()))
        return counter.figures("razadaruz --complete --drive C=IMAGE (256 MiB)")
    finally:
        counter.close()


def count_typical(program, peak_rss, image, offset, read_file, make_floppy_image):
    """The mtools runs of terminal_bench's typical run with drive C: the hard-disk image
    `image` (its partition at `offset`) and drive A: a floppy image holding the drivers."""
    counter = Counter()
    folder = tempfile.mkdtemp(prefix="razadaruz_bench_count_")
    try:
        floppy = os.path.join(folder, "a.img")
        make_floppy_image(floppy, DRIVERS)
        terminal_bench.Terminal.helper = peak_rss
        env = counter.environment(terminal_bench.environment(folder))
        t = terminal_bench.Terminal([program, "--drive", "C=" + image, "--drive", "A=" + floppy],
                                    folder, env)
        t.first_arrival(b"Ledgerquill")
        t.wait(25, "Continue installation? (Y/N) Yes")
        for key, row, text in terminal_bench.TYPICAL:
            before = t.size()
            t.send(key)
            t.wait(row, text, beyond=before)
        t.send(terminal_bench.LEAVE)
        status = t.finish()
        if status != 0:
            raise SystemExit("the counted typical run ended with status %d" % status)
        # Read back without the wrappers: the count is the program's alone.
        if b"HPGLPLTR.SYS" not in read_file(image, offset, "CONFIG.SYS"):
            raise SystemExit("the counted typical run did not write CONFIG.SYS in the image")
        return counter.figures("terminal_bench.py's typical run (a device, its port, Copy "
                               "Files twice, Complete Installation, Exit) with C: the 256 MiB "
                               "hard-disk image and A: a floppy image holding the drivers")
    finally:
        counter.close()
        shutil.rmtree(folder, ignore_errors=True)
