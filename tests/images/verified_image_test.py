"""A disk image is written only when its file system checks sound, and a command's copy becomes
the image only when what it wrote reads back and the file system checks sound again.

Damaged images, made with mtools and byte edits here, are refused by `--complete` (status 2,
what was found in words) and left byte for byte as they were. Faults are injected into the
host calls of image commands with strace: a write error and a short write at each of the first
writes of the mtools programs (through wrappers on the PATH that count the writes of the whole
run), an fsync error of the program's own, and a full disk at each fill level of a small tmpfs.
In every trial the image is either the old one byte for byte, with every step failed with its
reason, or, where a step failed by itself and the others were verified, a sound image holding
exactly the written steps' files; a run the fault never reached succeeds. The counts are
printed.
"""

import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402

PROGRAM = os.path.abspath(os.environ.get("RAZADARUZ_BINARY", "build/razadaruz"))
MTOOLS = ("mcopy", "mdir", "mmd", "mdel", "mren", "mattrib")
STEPS = ("CONFIG.SYS", "AUTOEXEC.BAT", "LQ50/GSS/CGI.CFG")
# Large enough that mcopy writes it in many pieces.
CONFIG = b"".join(b"DEVICE=C:\\DOS\\DRV%05d.SYS\r\n" % i for i in range(3000))
FILES = {"CONFIG.SYS": CONFIG, "AUTOEXEC.BAT": b"@ECHO OFF\r\nPATH C:\\DOS\r\n"}

# Runs the mtools program of its own name under strace, failing the write that is the
# INJECT_AT-th of all the mtools programs of the run; INJECT_STATE counts the writes so far.
# Programs the run starts side by side take their turns here, so that the count holds and one
# write, and one only, fails.
WRAPPER = """#!/bin/bash
real=%(folder)s/$(basename "$0")
exec 9>>"$INJECT_STATE.lock"
flock 9
seen=$(cat "$INJECT_STATE")
left=$((INJECT_AT - seen))
if [ "$left" -lt 1 ]; then exec "$real" "$@"; fi
log=$(mktemp)
strace -qq -o "$log" -e trace=write -e inject=write:$INJECT_FAULT:when=$left "$real" "$@"
status=$?
echo $((seen + $(grep -c '^write(' "$log"))) > "$INJECT_STATE"
rm -f "$log"
exit $status
"""


def fat12(image):
    """The geometry of the FAT12 floppy `image`: (bytes, first FAT, bytes per FAT, FATs, root
    directory offset, root entries)."""
    with open(image, "rb") as f:
        data = bytearray(f.read())
    bps, _, reserved, fats, roots, _, _, spf = struct.unpack_from("<HBHBHHBH", data, 11)
    first = reserved * bps
    return data, first, spf * bps, fats, first + fats * spf * bps, roots


def set_entry(data, fat, cluster, value):
    at = fat + cluster * 3 // 2
    word = struct.unpack_from("<H", data, at)[0]
    word = (word & 0x000F) | (value << 4) if cluster & 1 else (word & 0xF000) | value
    struct.pack_into("<H", data, at, word)


def start_cluster(data, root, name):
    for entry in range(224):
        at = root + 32 * entry
        if bytes(data[at:at + 11]) == name:
            return at, struct.unpack_from("<H", data, at + 26)[0]
    raise AssertionError("no entry %r" % name)


def damage_floppy(image, how):
    data, fat, fat_bytes, fats, root, _ = fat12(image)
    config_entry, config = start_cluster(data, root, b"CONFIG  SYS")
    auto_entry, auto = start_cluster(data, root, b"AUTOEXECBAT")
    del config_entry
    if how == "cross-linked":
        struct.pack_into("<H", data, auto_entry + 26, config + 1)
        for copy in range(fats):
            set_entry(data, fat + copy * fat_bytes, auto, 0)
    elif how == "free-marked":
        for copy in range(fats):
            set_entry(data, fat + copy * fat_bytes, config + 1, 0)
    elif how == "zeroed FAT":
        for copy in range(fats):
            start = fat + copy * fat_bytes + 3
            data[start:fat + (copy + 1) * fat_bytes] = bytes(fat_bytes - 3)
    elif how == "FATs differ":
        data[fat + fat_bytes + 100] ^= 0xFF
    elif how == "no root entries":
        struct.pack_into("<H", data, 17, 0)
    elif how == "dirty, label":
        data[37] |= 1
        data[43:54] = b"OTHERLABEL "
    with open(image, "wb") as f:
        f.write(data)


def damage_partitions(image, how):
    with open(image, "r+b") as f:
        mbr = bytearray(f.read(512))
        first, sectors = struct.unpack_from("<II", mbr, 446 + 8)
        if how == "overlapping partitions":
            second = 446 + 16
            mbr[second:second + 16] = mbr[446:446 + 16]
            mbr[second] = 0
            struct.pack_into("<II", mbr, second + 8, first + sectors // 2, sectors // 2)
        elif how == "partition at sector 0":
            struct.pack_into("<I", mbr, 446 + 8, 0)
        f.seek(0)
        f.write(mbr)


def run_complete(image, settings, extra_environment=None, prefix=(), dry_run=False):
    environment = dict(os.environ, **(extra_environment or {}))
    if prefix:
        # The leak check of a sanitizer build cannot run under ptrace.
        environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    words = list(prefix) + [PROGRAM, "--complete", "--drive", "C=" + image, "--settings",
                            settings] + (["--dry-run"] if dry_run else [])
    return subprocess.run(words, capture_output=True, text=True, env=environment, timeout=120,
                          stdin=subprocess.DEVNULL)


def report_lines(output):
    """{step's DOS path: its report line} for the steps of the three files."""
    lines = {}
    for line in output.splitlines():
        for step in STEPS:
            if line.startswith("  C:\\" + step.replace("/", "\\") + " ("):
                lines[step] = line
    return lines


class ImageTrials(unittest.TestCase):
    """A floppy image with startup files, in a folder of its own, and its reference outcome."""

    def setUp(self):
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_verified_")
        self.addCleanup(scratch.cleanup)
        self.work = scratch.name
        self.settings = os.path.join(self.work, "razadaruz.set")
        self.base = os.path.join(self.work, "base.img")
        disk_images.make_floppy_image(self.base, FILES)

    def fresh(self, name, base=None):
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        image = os.path.join(folder, "c.img")
        shutil.copyfile(base or self.base, image)
        return image

    def reference(self):
        image = self.fresh("reference")
        run = run_complete(image, self.settings)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        return {step: disk_images.read_file(image, 0, step) for step in STEPS}

    def judge(self, image, run, old_digest, reference, reached, what):
        """Checks one trial; gives "old" (the run failed, every step, the image as it was) or
        "written" (a run that succeeded, also where the fault was reached but harmed nothing,
        such as a listing's write lost and read again)."""
        text = run.stdout + run.stderr
        if not reached or run.returncode == 0:
            self.assertEqual(run.returncode, 0, what + "\n" + text)
            clean, output = disk_images.fsck(image, 0, 2880)
            self.assertTrue(clean, what + "\n" + output)
            for step in STEPS:
                self.assertEqual(disk_images.read_file(image, 0, step), reference[step], what)
            return "written"
        self.assertEqual(run.returncode, 3, what + "\n" + text)
        lines = report_lines(run.stdout)
        self.assertEqual(sorted(lines), sorted(STEPS), what + "\n" + text)
        failed = [step for step, line in lines.items() if ": failed: " in line]
        self.assertTrue(failed, what + "\n" + text)
        for step in failed:
            reason = lines[step].split(": failed: ", 1)[1]
            self.assertTrue(reason.strip(), what + ": no reason\n" + text)
        # A step that failed fails the whole command on the image: it stays the old one.
        self.assertEqual(disk_images.digest(image), old_digest, what + "\n" + text)
        self.assertEqual(sorted(failed), sorted(STEPS), what + "\n" + text)
        return "old"

    def entries_beside(self, image):
        return sorted(os.listdir(os.path.dirname(image)))


class DamagedImages(ImageTrials):
    def test_a_damaged_file_system_is_refused_and_left_as_it_was(self):
        cases = [
            ("cross-linked", "cross-linked clusters: \\CONFIG.SYS and \\AUTOEXEC.BAT share"),
            ("free-marked", "a cluster in use by \\CONFIG.SYS is marked free"),
            ("zeroed FAT", "a cluster in use by \\CONFIG.SYS is marked free"),
            ("FATs differ", "its FATs differ"),
            ("no root entries", "its root directory has room for no entries"),
            ("overlapping partitions", "partition 1 (sectors 2048 to 6143) overlaps partition 2"),
            ("partition at sector 0", "whose partition entries are not an MBR's"),
        ]
        for how, words in cases:
            with self.subTest(how):
                image = self.fresh(how)
                if "partition" in how:
                    disk_images.make_hard_disk_image(image, 4096, FILES)
                    damage_partitions(image, how)
                else:
                    damage_floppy(image, how)
                before = disk_images.digest(image)
                for dry_run in (True, False):
                    run = run_complete(image, self.settings, dry_run=dry_run)
                    self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
                    self.assertIn(words, run.stderr)
                    self.assertNotIn("\x1b", run.stderr)
                self.assertEqual(disk_images.digest(image), before)
                self.assertEqual(self.entries_beside(image), ["c.img"])

    def test_a_dirty_bit_and_a_differing_label_are_no_damage(self):
        image = self.fresh("dirty")
        damage_floppy(image, "dirty, label")
        reference = self.reference()
        run = run_complete(image, self.settings)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        for step in STEPS:
            self.assertEqual(disk_images.read_file(image, 0, step), reference[step])


class OpenFileLimit(ImageTrials):
    def test_too_few_open_files_are_named_so_and_leave_the_image_as_it_was(self):
        import resource

        for limit in range(4, 11):
            with self.subTest(limit=limit):
                image = self.fresh("limit-%d" % limit)
                old = disk_images.digest(image)
                run = subprocess.run(
                    [PROGRAM, "--complete", "--drive", "C=" + image, "--settings",
                     self.settings], capture_output=True, text=True, timeout=120,
                    stdin=subprocess.DEVNULL,
                    preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE,
                                                          (limit, limit)))
                text = run.stdout + run.stderr
                self.assertIn(run.returncode, (2, 3), text)
                self.assertIn("too many open files", run.stderr if run.returncode == 2
                              else run.stdout)
                for misleading in ("Bad file descriptor", "no directory to list",
                                   "Too many open files"):
                    self.assertNotIn(misleading, text)
                # A refused image is as it was; with status 3 the steps that found files enough
                # may have been written, and verified.
                changed = disk_images.digest(image) != old
                if run.returncode == 2:
                    self.assertFalse(changed)
                if changed:
                    clean, output = disk_images.fsck(image, 0, 2880)
                    self.assertTrue(clean, output)


class InjectedFaults(ImageTrials):
    """Faults injected into the host calls of one Complete Installation on the image."""

    def setUp(self):
        super().setUp()
        if shutil.which("strace") is None:
            self.skipTest("strace not installed")
        probe = subprocess.run(["strace", "-qq", "-o", "/dev/null", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("strace cannot trace here: " + probe.stderr.decode(errors="replace"))
        self.wrappers = os.path.join(self.work, "wrappers")
        os.makedirs(self.wrappers)
        real = os.path.dirname(shutil.which("mcopy"))
        for program in MTOOLS:
            path = os.path.join(self.wrappers, program)
            with open(path, "w") as f:
                f.write(WRAPPER % {"folder": real})
            os.chmod(path, 0o755)

    def mtools_trial(self, fault, at, reference):
        image = self.fresh("%s-%d" % (fault.replace("=", "-"), at))
        old = disk_images.digest(image)
        state = image + ".count"
        with open(state, "w") as f:
            f.write("0")
        environment = {"PATH": self.wrappers + ":" + os.environ["PATH"], "INJECT_AT": str(at),
                       "INJECT_STATE": state, "INJECT_FAULT": fault}
        run = run_complete(image, self.settings, environment)
        with open(state) as f:
            reached = int(f.read()) >= at
        os.unlink(state)
        if os.path.exists(state + ".lock"):
            os.unlink(state + ".lock")
        return self.judge(image, run, old, reference, reached, "%s at write %d" % (fault, at))

    def test_a_write_error_or_a_short_write_at_each_of_the_first_60_writes_of_mtools(self):
        reference = self.reference()
        outcomes = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for fault in ("error=EIO", "retval=1"):
                trials = [pool.submit(self.mtools_trial, fault, at, reference)
                          for at in range(1, 61)]
                results = [trial.result() for trial in trials]
                outcomes[fault] = {kind: results.count(kind) for kind in set(results)}
                # A fault that was reached leaves the old image at least once.
                self.assertIn("old", results)
        print("\nmtools write faults, 60 trials each:", outcomes, file=sys.stderr)

    def test_an_fsync_error_leaves_the_old_image(self):
        image = self.fresh("fsync")
        old = disk_images.digest(image)
        run = run_complete(image, self.settings, prefix=(
            "strace", "-qq", "-o", "/dev/null", "-e", "trace=fsync,fdatasync",
            "-e", "inject=fsync,fdatasync:error=EIO"))
        self.assertEqual(self.judge(image, run, old, {}, True, "fsync error"), "old")
        self.assertIn("Input/output error", run.stdout)
        self.assertEqual(self.entries_beside(image), ["c.img"])

    def test_a_full_disk_at_each_fill_level_of_a_small_tmpfs(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        reference = self.reference()
        mount = os.path.join(self.work, "small")
        os.makedirs(mount)
        size = 4 * 1024 * 1024
        made = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", mount],
                              capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("no tmpfs can be mounted here: " + made.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", mount], capture_output=True)
        image_bytes = os.path.getsize(self.base)
        outcomes = []
        step = 32 * 1024
        for free in range(0, size - image_bytes, step):
            for name in os.listdir(mount):
                os.unlink(os.path.join(mount, name))
            image = os.path.join(mount, "c.img")
            shutil.copyfile(self.base, image)
            filler = size - image_bytes - free
            with open(os.path.join(mount, "filler"), "wb") as f:
                f.write(b"\0" * max(0, filler - 4096))
            old = disk_images.digest(image)
            run = run_complete(image, self.settings)
            outcome = self.judge(image, run, old, reference, True, "%d bytes free" % free)
            if outcome == "old" and free < image_bytes:
                self.assertIn("not enough room beside the image for its working copy", run.stdout)
            outcomes.append(outcome)
            self.assertEqual(sorted(n for n in os.listdir(mount)), ["c.img", "filler"])
        self.assertIn("old", outcomes)
        self.assertIn("written", outcomes)
        print("\nfull tmpfs, %d fill levels:" % len(outcomes),
              {kind: outcomes.count(kind) for kind in set(outcomes)}, file=sys.stderr)


if __name__ == "__main__":
    unittest.main()
