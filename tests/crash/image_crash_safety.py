"""Kills `razadaruz --complete` with SIGKILL at random moments while it installs on a hard-disk
image, and checks after each kill that the image is byte for byte the old one or the new one
(the new one being what a run left alone makes), that fsck.fat finds its partition clean, and
that the next run makes what a run left alone makes from that image, taking up a hidden copy
the killed one left beside the image and leaving none of its own.

mtools' clock is fixed (SOURCE_DATE_EPOCH), so every run that finishes makes the same bytes;
where mtools stamps its entries with the time of day all the same, the new image is known by
its files, read back with mtools.

With --format qcow2 or --format vpc the image is a qcow2 or a dynamic VHD made by qemu-img
from the raw one; old and new are then told by the digest of the raw disk qemu-img reads out of
it, and qemu-img check must find a qcow2 clean after each kill.

usage: image_crash_safety.py PROGRAM [--trials N] [--seed S] [--jobs J] [--format F]
Exits with 77 (a skip) when mtools, sfdisk, fsck.fat or (for a format) qemu-img is missing.
"""

import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402
import qemu_images  # noqa: E402

SKIP = 77
SECTORS = 8192  # a 4 MiB partition: a 5 MiB image
TIMEOUT_S = 30.0
# The image's container, as qemu-img names it, and the image's name; set by --format.
FORMAT = "raw"
NAMES = {"raw": "hdd.img", "qcow2": "hdd.qcow2", "vpc": "hdd.vhd"}
IMAGE = NAMES[FORMAT]
HIDDEN_COPY = "." + IMAGE + ".razadaruz.tmp"


def raw_disk(image):
    """A raw file holding the disk of `image`: the image itself when it is raw, else a
    conversion beside the folder pc/ (so that nothing is added beside the image)."""
    if FORMAT == "raw":
        return image
    return qemu_images.raw_disk(image, FORMAT, os.path.dirname(os.path.dirname(image)) +
                                "/disk.raw")


def contents_digest(image):
    return disk_images.digest(raw_disk(image))


def contents_tree(image):
    return disk_images.tree(raw_disk(image), disk_images.PARTITION_OFFSET)


def startup_files(rng):
    """A CONFIG.SYS of about 300 KB with an older pair of DEVICE lines, and an AUTOEXEC.BAT with
    an older CGIPATH line, both with CR LF line ends."""
    lines = ["REM line %d %s\r\n" % (i, "x" * rng.randint(0, 40)) for i in range(10000)]
    config = ["FILES=30\r\n"] + lines + ["DEVICE=C:\\OLD\\EPSONLQC.SYS\r\n",
                                         "DEVICE=C:\\OLD\\GSSCGI.SYS /T\r\n", "BUFFERS=20\r\n"]
    autoexec = ["@ECHO OFF\r\n", "SET CGIPATH=C:\\OLD\r\n", "PATH C:\\DOS\r\n"]
    return {"CONFIG.SYS": "".join(config).encode(), "AUTOEXEC.BAT": "".join(autoexec).encode(),
            "DOS/ANSI.SYS": b"\xff\xff\xff\xff" + bytes(range(256)) * 16}


def command(program, work):
    return [program, "--complete", "--drive", "C=" + os.path.join(work, "pc", IMAGE),
            "--settings", os.path.join(work, "razadaruz.set"), "--quiet"]


ENVIRONMENT = dict(os.environ, **disk_images.FIXED_CLOCK)


def environment(work):
    """The run's environment: its temporary files in a folder of the trial's own."""
    temporary = os.path.join(work, "tmp")
    os.makedirs(temporary, exist_ok=True)
    return dict(ENVIRONMENT, TMPDIR=temporary)


def complete(program, work):
    """One run left to finish; gives its seconds."""
    started = time.monotonic()
    run = subprocess.run(command(program, work), cwd=work, env=environment(work),
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT_S)
    took = time.monotonic() - started
    if run.returncode != 0:
        raise AssertionError("a run left alone ended with status %d: %s"
                             % (run.returncode, run.stdout + run.stderr))
    return took


def prepare(template, root, name):
    work = os.path.join(root, name)
    shutil.copytree(template, work)
    return work


class Expected:
    """What a run left alone makes: the image's digest when it starts from the old image and
    when it starts from the new one (a run over the new image puts the same files in again, in
    other clusters), None where the bytes are not the same from one run to the next; and the
    files it leaves, as disk_images.tree reads them."""

    def __init__(self, from_old, from_new, files):
        self.from_old, self.from_new, self.files = from_old, from_new, files

    def made(self, image, start):
        """Whether `image` is what a run left alone makes from the `start` ("old" or "new")
        image."""
        expected = self.from_old if start == "old" else self.from_new
        if expected is not None:
            return contents_digest(image) == expected
        return contents_tree(image) == self.files


def check_image(work, old, expected, what, start="old"):
    """Gives the image's state after `what`, a run on the `start` image: "old" when it is the
    image as it was before any run, "new" when it is what a run left alone makes; or raises."""
    image = os.path.join(work, "pc", IMAGE)
    if start == "old" and contents_digest(image) == old:
        state = "old"
    elif expected.made(image, start):
        state = "new"
    else:
        raise AssertionError("%s: the image is neither the old one nor the new one" % what)
    clean, output = disk_images.fsck(raw_disk(image), disk_images.PARTITION_OFFSET, SECTORS)
    if not clean:
        raise AssertionError("%s: fsck.fat -n finds faults:\n%s" % (what, output))
    clean, output = qemu_images.check(image, FORMAT)
    if not clean:
        raise AssertionError("%s: qemu-img check finds faults:\n%s" % (what, output))
    return state


def trial(program, template, root, index, delay, old, expected):
    """One kill after `delay` seconds; gives (the state it left, whether a hidden copy stood)."""
    work = prepare(template, root, "trial%04d" % index)
    what = "trial %d (killed after %.3f s)" % (index, delay)
    run = subprocess.Popen(command(program, work), cwd=work, env=environment(work),
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    time.sleep(delay)
    run.kill()
    run.wait()
    state = check_image(work, old, expected, what)
    pc = os.path.join(work, "pc")
    left = HIDDEN_COPY in os.listdir(pc)
    # The next run goes through whatever the killed one left behind, and leaves only the image.
    complete(program, work)
    check_image(work, old, expected, "%s, then a run left alone on the %s image" % (what, state),
                start=state)
    if os.listdir(pc) != [IMAGE]:
        raise AssertionError("%s: beside the image after the next run: %s"
                             % (what, sorted(os.listdir(pc))))
    # What the killed run left among the temporary files goes with the next run.
    if os.listdir(os.path.join(work, "tmp")):
        raise AssertionError("%s: temporary files left after the next run: %s"
                             % (what, sorted(os.listdir(os.path.join(work, "tmp")))))
    shutil.rmtree(work)
    return state, left


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--trials", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=max(1, min(8, os.cpu_count() or 1)))
    parser.add_argument("--format", choices=sorted(NAMES), default="raw")
    args = parser.parse_args()
    global FORMAT, IMAGE, HIDDEN_COPY
    FORMAT = args.format
    IMAGE = NAMES[FORMAT]
    HIDDEN_COPY = "." + IMAGE + ".razadaruz.tmp"
    missing = disk_images.missing_tools()
    if FORMAT != "raw":
        missing = qemu_images.missing_tools()
    if missing:
        print("skipped: %s not installed (apt-get install mtools fdisk dosfstools)"
              % ", ".join(missing))
        return SKIP
    program = os.path.abspath(args.program)
    rng = random.Random(args.seed)

    root = tempfile.mkdtemp(prefix="razadaruz_image_crash_")
    try:
        template = os.path.join(root, "template")
        os.makedirs(os.path.join(template, "pc"))
        image = os.path.join(template, "pc", IMAGE)
        if FORMAT == "raw":
            disk_images.make_hard_disk_image(image, SECTORS, startup_files(rng))
        else:
            raw = os.path.join(root, "made.raw")
            disk_images.make_hard_disk_image(raw, SECTORS, startup_files(rng))
            qemu_images.convert(raw, FORMAT, image)
            os.unlink(raw)
        old = contents_digest(image)

        # Two runs left alone make the same image: the new one.
        digests = []
        took = 0.0
        for name in ("reference1", "reference2"):
            reference = prepare(template, root, name)
            took = max(took, complete(program, reference))
            digests.append(contents_digest(os.path.join(reference, "pc", IMAGE)))
            files = contents_tree(os.path.join(reference, "pc", IMAGE))
            shutil.rmtree(reference)
        if digests[0] == old or files == contents_tree(image):
            raise SystemExit("the reference run changed nothing")
        exact = digests[0] == digests[1]
        if not exact:
            print("mtools stamps its entries with the time of day here: the new image is known "
                  "by its files")
        again = prepare(template, root, "again")
        complete(program, again)
        complete(program, again)
        expected = Expected(digests[0] if exact else None,
                            contents_digest(os.path.join(again, "pc", IMAGE)) if exact else None,
                            files)
        check_image(again, old, expected, "a second run left alone", start="new")
        shutil.rmtree(again)

        # A hidden copy that a run killed earlier left, large and stale, is taken up.
        stale = prepare(template, root, "stale")
        with open(os.path.join(stale, "pc", HIDDEN_COPY), "wb") as f:
            f.write(b"\x00" * (8 << 20))
        complete(program, stale)
        if os.listdir(os.path.join(stale, "pc")) != [IMAGE]:
            raise SystemExit("a stale hidden copy was left beside the image: %s"
                             % sorted(os.listdir(os.path.join(stale, "pc"))))
        if check_image(stale, old, expected, "a run over a stale hidden copy") != "new":
            raise SystemExit("a run over a stale hidden copy left the old image")
        shutil.rmtree(stale)

        # The trials run side by side, each slower than the run timed alone: the kills spread
        # over twice its time, so that some land after its end.
        delays = [rng.uniform(0, took * 2) for _ in range(args.trials)]
        failures = []
        states = {"old": 0, "new": 0}
        hidden = 0
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            futures = [pool.submit(trial, program, template, root, i, d, old, expected)
                       for i, d in enumerate(delays)]
            for future in futures:
                try:
                    state, left = future.result()
                    states[state] += 1
                    hidden += left
                except AssertionError as failure:
                    failures.append(str(failure))
        for failure in failures:
            print(failure)
        print("image crash safety (%s): %d trials (seed %d, a run %.3f s): %d left the old image, "
              "%d the new one, %d a hidden copy; %d failed"
              % (FORMAT, args.trials, args.seed, took, states["old"], states["new"], hidden,
                 len(failures)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
