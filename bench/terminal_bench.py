#!/usr/bin/env python3
"""What the installer sends to a real terminal, how soon its first frame shows and how much
memory of its own it holds, beside `dialog --msgbox hello 10 40`.

The program runs on a pseudo-terminal of 80x25 under TERM=xterm-256color that this script
owns: every byte it writes is kept with the time it arrived, and a small terminal emulator
follows the screen so that each key is typed only once the screen shows what it waits for.

    terminal_bench.py --program PROGRAM --peak-rss PEAK_RSS --out JSON
                      [--runs N] [--typical-runs N] [--memory-runs N]

Figures (all in the JSON written to --out):
  null_redraw_bytes    '5' then F1 at the GSS path prompt redraws the unchanged main menu:
                       the bytes of that redraw, leaving out those that put the status line
                       (row 25) back from the prompt to "Selection: 0" (see classify_burst).
  one_value_bytes      '2' then 'D': the boot drive C: becomes D:, three cells change, and the
                       status line is put back: every byte sent after 'D'.
  first_menu_bytes     'y' at the warning: the first paint of the main menu.
  typical_bytes        the typical run from start to end, every byte.
  full_repaint_bytes   the same run as it would cost if every redraw repainted the whole
                       screen: at each screen of the run the program is sent SIGWINCH (same
                       size), on which it repaints the whole screen; those repaints are
                       counted, one per redraw, plus the bytes of leaving.
  first_frame_s        start to the moment "Ledgerquill" (in the banner) has arrived: the
                       median of --runs runs, alternating with dialog's.
  images_first_frame_s the same first frame with drives C: and A: two disk images (a 256 MiB
                       hard-disk image like image_bench.py's, a 1.44 MB floppy image holding
                       the two drivers), alternating with
  folders_first_frame_s  the same drives as two host folders holding the same files; medians
                       of --runs runs each (image_drives).
  private_kib          the program's private memory (Private_Clean + Private_Dirty of
                       /proc/PID/smaps_rollup) at its largest over the typical run, taken
                       each time a screen has settled; the median of --typical-runs runs.
                       Shared libraries' pages that no program has written (the C++
                       runtime's, the C library's, ncurses') are shared by every program
                       that maps them and are not counted.
  menu_private_kib     the program's private memory, as above, once the main menu has
                       settled after the warning: the median of --memory-runs runs,
                       alternating with dialog's.
  dialog_menu_private_kib  the same for `dialog --menu` with eight entries like the main
                       menu's (DIALOG_MENU), once it has settled.
  peak_rss_kib         ru_maxrss over the typical run (taken by the peak_rss helper, so that
                       the figure is the program's alone), for the record: it counts the
                       shared libraries' pages the program touched.
  dialog_first_frame_s, dialog_private_kib, dialog_peak_rss_kib: the same for dialog's
                       message box (its first frame holding "hello"; its memory until Enter
                       closes it).
"""

import argparse
import fcntl
import json
import os
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

ROWS, COLUMNS = 25, 80
TIMEOUT_S = 15.0
QUIET_S = 0.08  # no byte for this long after the expected screen: the program waits for a key
F1 = b"\x1bOP"


# -- A small terminal: enough of xterm for what ncurses sends it -----------------------------

class Screen:
    """The characters of an 80x25 terminal and its cursor; attributes are not kept."""

    def __init__(self):
        self.cells = [[" "] * COLUMNS for _ in range(ROWS)]
        self.row = self.column = 0
        self.wrap_pending = False
        self.last_char = " "
        self.utf8 = b""

    def text(self, row):
        return "".join(self.cells[row - 1])

    def clear_rows(self, first, last):
        for r in range(first, last + 1):
            self.cells[r] = [" "] * COLUMNS

    def put(self, ch):
        if self.wrap_pending:
            self.wrap_pending = False
            self.column = 0
            self.row = min(self.row + 1, ROWS - 1)
        self.cells[self.row][self.column] = ch
        self.last_char = ch
        if self.column == COLUMNS - 1:
            self.wrap_pending = True
        else:
            self.column += 1

    def move(self, row, column):
        self.row = max(0, min(ROWS - 1, row))
        self.column = max(0, min(COLUMNS - 1, column))
        self.wrap_pending = False

    def control(self, byte):
        if byte == 0x0D:
            self.move(self.row, 0)
        elif byte == 0x0A:
            self.move(self.row + 1, self.column)
        elif byte == 0x08:
            self.move(self.row, self.column - 1)
        elif byte == 0x09:
            self.move(self.row, (self.column // 8 + 1) * 8)

    def csi(self, private, params, final):
        numbers = [int(p) if p.isdigit() else 0 for p in params.split(";")] if params else []

        def arg(i, default=1):
            return numbers[i] if len(numbers) > i and numbers[i] != 0 else default

        if private:
            return
        if final in "Hf":
            self.move(arg(0) - 1, arg(1) - 1)
        elif final == "d":
            self.move(arg(0) - 1, self.column)
        elif final == "G":
            self.move(self.row, arg(0) - 1)
        elif final == "A":
            self.move(self.row - arg(0), self.column)
        elif final == "B":
            self.move(self.row + arg(0), self.column)
        elif final == "C":
            self.move(self.row, self.column + arg(0))
        elif final == "D":
            self.move(self.row, self.column - arg(0))
        elif final == "K":
            mode = arg(0, 0)
            line = self.cells[self.row]
            span = {0: range(self.column, COLUMNS), 1: range(0, self.column + 1),
                    2: range(COLUMNS)}.get(mode, range(0))
            for c in span:
                line[c] = " "
        elif final == "J":
            mode = arg(0, 0)
            if mode == 0:
                self.csi("", "0", "K")
                self.clear_rows(self.row + 1, ROWS - 1)
            elif mode == 1:
                self.clear_rows(0, self.row - 1)
                self.csi("", "1", "K")
            else:
                self.clear_rows(0, ROWS - 1)
        elif final == "X":
            for c in range(self.column, min(COLUMNS, self.column + arg(0))):
                self.cells[self.row][c] = " "
        elif final == "P":
            line = self.cells[self.row]
            n = min(arg(0), COLUMNS - self.column)
            del line[self.column:self.column + n]
            line.extend([" "] * n)
        elif final == "@":
            line = self.cells[self.row]
            n = min(arg(0), COLUMNS - self.column)
            for _ in range(n):
                line.insert(self.column, " ")
            del line[COLUMNS:]
        elif final == "b":
            for _ in range(arg(0)):
                self.put(self.last_char)


def tokens(data):
    """Splits terminal output into (bytes, kind, detail): kind 'csi' (detail: private marker,
    parameters, final byte), 'esc', 'osc', 'control' or 'text' (one character)."""
    i, n = 0, len(data)
    while i < n:
        b = data[i]
        if b == 0x1B and i + 1 < n and data[i + 1] == ord("["):
            j = i + 2
            private = ""
            if j < n and chr(data[j]) in "?>=<!":
                private = chr(data[j])
                j += 1
            start = j
            while j < n and (0x30 <= data[j] <= 0x3F or 0x20 <= data[j] <= 0x2F):
                j += 1
            if j >= n:
                return
            params = data[start:j].decode("ascii", "replace")
            yield data[i:j + 1], "csi", (private, params, chr(data[j]))
            i = j + 1
        elif b == 0x1B and i + 1 < n and data[i + 1] == ord("]"):
            j = i + 2
            while j < n and data[j] != 0x07 and not (data[j] == 0x1B and j + 1 < n):
                j += 1
            end = j + 1 if j < n and data[j] == 0x07 else j + 2
            yield data[i:end], "osc", None
            i = end
        elif b == 0x1B:
            # ESC ( B and the like take one more byte.
            length = 3 if i + 1 < n and chr(data[i + 1]) in "()*+#%" else 2
            yield data[i:i + length], "esc", None
            i += length
        elif b < 0x20 or b == 0x7F:
            yield data[i:i + 1], "control", b
            i += 1
        else:
            length = 1
            if b >= 0xF0:
                length = 4
            elif b >= 0xE0:
                length = 3
            elif b >= 0xC0:
                length = 2
            yield data[i:i + length], "text", data[i:i + length].decode("utf-8", "replace")
            i += length


MOTIONS = set("HfdGABCD")
ERASES = set("KJXP@b")


def feed(screen, data):
    """Plays `data` on `screen`; gives for each token its bytes and the row it touches (1 to
    25: printing, erasing or moving the cursor there) or None (attributes, modes)."""
    touched = []
    for raw, kind, detail in tokens(data):
        row = None
        if kind == "text":
            screen.put(detail)
            row = screen.row + 1
        elif kind == "control":
            screen.control(detail)
            row = screen.row + 1 if detail in (0x08, 0x09, 0x0A, 0x0D) else None
        elif kind == "csi":
            private, params, final = detail
            screen.csi(private, params, final)
            if not private and (final in MOTIONS or final in ERASES):
                row = screen.row + 1
        touched.append((raw, row))
    return touched


def classify_burst(touched, status_row=ROWS):
    """Splits a burst into the bytes that put the status line back and all others. The status
    line's bytes are those that print on it, erase on it or move the cursor on it, and the
    attribute changes that lead straight to such a byte; every other byte counts, including the
    attribute settings that ncurses sends at the end of a refresh."""
    status = other = 0
    for index, (raw, row) in enumerate(touched):
        if row is None:
            following = next((r for _, r in touched[index + 1:] if r is not None), None)
            row = following if following is not None else 0
        if row == status_row:
            status += len(raw)
        else:
            other += len(raw)
    return status, other


# -- Running a program on a pseudo-terminal --------------------------------------------------

class Terminal:
    """A program on a pseudo-terminal of its own, started through the peak_rss helper."""

    helper = None  # the peak_rss program

    def __init__(self, argv, cwd, env):
        self.rss_file = os.path.join(cwd, ".peak_rss")
        argv = [Terminal.helper, self.rss_file] + list(argv)
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        self.chunks = []  # (time, bytes)
        self.lock = threading.Lock()
        self.screen = Screen()
        self.played = 0
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
            start_new_session=True,
            preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.peak_rss_kib = None
        self.private_kib = 0  # the largest private memory seen at a settled screen
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            try:
                ready, _, _ = select.select([self.master], [], [], 0.5)
                if not ready:
                    if self.process.poll() is not None:
                        return
                    continue
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append((time.monotonic(), data))

    def output(self):
        with self.lock:
            return b"".join(d for _, d in self.chunks)

    def size(self):
        with self.lock:
            return sum(len(d) for _, d in self.chunks)

    def last_arrival(self):
        with self.lock:
            return self.chunks[-1][0] if self.chunks else self.started

    def time_of(self, text):
        """When the output first held `text`, or None."""
        seen = b""
        with self.lock:
            chunks = list(self.chunks)
        for arrived, data in chunks:
            seen += data
            if text in seen:
                return arrived
        return None

    def play(self):
        """Brings the screen up to date with the output; gives the new tokens."""
        data = self.output()
        new = data[self.played:]
        self.played = len(data)
        return feed(self.screen, new)

    def wait(self, row=None, text=None, beyond=None, timeout=TIMEOUT_S):
        """Waits until `text` stands on `row` (when given), more than `beyond` bytes have
        come (when given), and the program has sent nothing for QUIET_S."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.play()
            shown = text is None or text in self.screen.text(row)
            more = beyond is None or self.size() > beyond
            if shown and more and time.monotonic() - self.last_arrival() >= QUIET_S:
                self.sample_private_memory()
                return
            time.sleep(0.01)
        raise RuntimeError("timed out waiting for %r on row %s; the screen:\n%s" % (
            text, row, "\n".join(self.screen.text(r) for r in range(1, ROWS + 1))))

    def sample_private_memory(self):
        """Reads the program's private memory (the helper's one child) and keeps the largest."""
        helper = self.process.pid
        try:
            with open("/proc/%d/task/%d/children" % (helper, helper)) as f:
                children = f.read().split()
            if not children:
                return
            with open("/proc/%s/smaps_rollup" % children[0]) as f:
                rollup = f.read()
        except OSError:
            return  # the program has just ended: its last sample stands
        private = 0
        for line in rollup.splitlines():
            name, _, value = line.partition(":")
            if name in ("Private_Clean", "Private_Dirty"):
                private += int(value.split()[0])  # in kB
        self.private_kib = max(self.private_kib, private)

    def send(self, keys):
        os.write(self.master, keys)

    def repaint(self):
        """Asks for a whole repaint: a SIGWINCH with the size unchanged."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        os.killpg(self.process.pid, signal.SIGWINCH)  # the helper leaves it alone

    def finish(self, timeout=TIMEOUT_S):
        """Waits for the end; gives the exit status and keeps the peak RSS."""
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            raise RuntimeError("the program did not end")
        self.reader.join(2)
        self.play()
        os.close(self.master)
        with open(self.rss_file) as f:
            self.peak_rss_kib = int(f.read())
        return status

    def first_arrival(self, text, timeout=TIMEOUT_S):
        """Waits for `text` in the output; gives how long after the start it arrived."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            arrived = self.time_of(text)
            if arrived is not None:
                return arrived - self.started
            time.sleep(0.001)
        raise RuntimeError("%r never arrived" % text)


DRIVERS = {"GSSCGI.SYS": b"MZ\x00base\x1a\r\n" * 64, "HPGLPLTR.SYS": b"MZ\xffplot\n\r" * 64}


def scratch_folder():
    """A working directory with the two driver files on drive A: (the folder dos/a)."""
    folder = tempfile.mkdtemp(prefix="razadaruz_bench_")
    floppy = os.path.join(folder, "dos", "a")
    os.makedirs(floppy)
    for name, data in DRIVERS.items():
        with open(os.path.join(floppy, name), "wb") as f:
            f.write(data)
    return folder


def environment(home):
    env = {key: value for key, value in os.environ.items() if not key.startswith("LC_")}
    env.update(TERM="xterm-256color", HOME=home, LANG="C.UTF-8")
    for size in ("LINES", "COLUMNS"):
        env.pop(size, None)  # the terminal's own size counts
    return env


# The typical run: each key and what the screen shows once the program waits for the next.
TYPICAL = [
    (b"y", 25, "Selection: 0"),
    (b"1", 1, "Select Color Device"),
    (b"1", 1, "Device Class"),
    (b"2", 22, "M - More Plotters"),
    (b"M", 5, "2 - Hewlett Packard 7475A"),
    (b"2", 4, "Hewlett Packard 7475A"),
    (b"2", 25, "8 Other:"),
    (b"4", 1, "COM1 Port Setup"),
    (b"0", 6, "COM1:9600,N,8,1"),
    (b"5", 25, "9 N/A"),
    (b"6", 12, "6"),
    (b"0", 1, "GSS Installation Problems?"),
    (b"6", 1, "Copy Files"),
    (b"3", 25, "C:\\LQ50\\GSS does not exist.  Create? (Y/N) Yes"),
    (b"y", 25, "Press a key to continue."),
    (b" ", 1, "Copy Files"),
    (b"4", 25, "Press a key to continue."),
    (b"\r", 1, "Copy Files"),
    (b"5", 1, "GSS Installation Problems?"),
    (b"7", 25, "(Y/N) Yes"),
    (b"y", 25, "Selection: 0"),
]
LEAVE = b"8"  # leaves at once after a completed installation


def start_installer(program, arguments=()):
    folder = scratch_folder()
    t = Terminal([program] + list(arguments), folder, environment(folder))
    return t, folder


def with_setup(folder):
    """dosbox-staging's two layered files in `folder` (its home and working directory), their
    [autoexec] mounting the drives of scratch_folder(): what --setup dosbox-staging reads."""
    primary = os.path.join(folder, ".config", "dosbox")
    os.makedirs(primary)
    with open(os.path.join(primary, "dosbox-staging.conf"), "w") as f:
        f.write("# This is the configuration file for dosbox-staging (0.80.1).\n"
                "[sdl]\nfullscreen = false\n[dosbox]\nmachine = svga_s3\n"
                "[dos]\nautomount = on\n[autoexec]\n")
    with open(os.path.join(folder, "dosbox.conf"), "w") as f:
        f.write("[cpu]\ncycles = max\n[autoexec]\nmount c dos/c\nmount a dos/a\n")
    os.makedirs(os.path.join(folder, "dos", "c"), exist_ok=True)


def typical_run(program, repaint=False):
    """One typical run. Gives the bytes of each redraw (the banner with the terminal's set-up,
    the warning, then one per key), the bytes of leaving, the time of the first frame and the
    peak RSS; with `repaint`, also the bytes of a whole repaint of each screen after the
    banner (whose first paint is a whole one already)."""
    t, folder = start_installer(program)
    try:
        repaints = []

        def repaint_now(row, text):
            if repaint:
                before = t.size()
                t.repaint()
                t.wait(row, text, beyond=before)
                repaints.append(t.size() - before)

        t.first_arrival(b"Ledgerquill")
        t.wait(None, None)  # the banner stands for its pause
        redraws = [t.size()]
        t.wait(25, "Continue installation? (Y/N) Yes")
        redraws.append(t.size() - redraws[0])
        repaint_now(25, "Continue installation? (Y/N) Yes")
        for key, row, text in TYPICAL:
            before = t.size()
            t.send(key)
            t.wait(row, text, beyond=before)
            redraws.append(t.size() - before)
            repaint_now(row, text)
        before = t.size()
        t.send(LEAVE)
        status = t.finish()
        leaving = t.size() - before
        if status != 0:
            raise RuntimeError("the typical run ended with status %d" % status)
        if t.private_kib == 0:
            raise RuntimeError("the typical run's private memory could not be read")
        with open(os.path.join(folder, "dos", "c", "CONFIG.SYS"), "rb") as f:
            if b"HPGLPLTR.SYS" not in f.read():
                raise RuntimeError("the typical run did not write CONFIG.SYS")
        return {"redraws": redraws, "repaints": repaints, "leaving": leaving,
                "total": t.size() - sum(repaints), "peak_rss_kib": t.peak_rss_kib,
                "private_kib": t.private_kib}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def measured_key(t, key, row, text):
    """Types `key`, waits for `text` on `row`, and gives the burst the key brought and its
    tokens, played on the screen as it stood."""
    t.wait(None, None)
    t.play()
    before = t.played
    t.send(key)
    t.wait(row, text, beyond=before)
    return t.output()[before:], replay(t, before)


def menu_redraws(program):
    """The null redraw, the one-value redraw and the first paint of the main menu."""
    t, folder = start_installer(program)
    try:
        t.wait(25, "Continue installation? (Y/N) Yes")
        first_menu, _ = measured_key(t, b"y", 25, "Selection: 0")
        t.send(b"5")
        t.wait(25, "Enter GSS drivers path: C:\\LQ50\\GSS")
        null_burst, null_tokens = measured_key(t, F1, 25, "Selection: 0")
        null_status, null_other = classify_burst(null_tokens)
        t.send(b"2")
        t.wait(25, "Enter CONFIG.SYS drive: C")
        one_burst, one_tokens = measured_key(t, b"D", 6, "D:\\")
        one_status, one_other = classify_burst(one_tokens)
        t.send(b"8")
        t.wait(25, "(Y/N) Yes")
        t.send(b"y")
        t.finish()
        return {"first_menu_bytes": len(first_menu),
                "null_redraw_bytes": null_other, "null_status_bytes": null_status,
                "null_burst": null_burst.decode("latin-1"),
                "one_value_bytes": len(one_burst), "one_value_status_bytes": one_status,
                "one_value_burst": one_burst.decode("latin-1")}
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def replay(t, start):
    """The tokens of the output from byte `start` on, played on a copy of the screen as it
    stood there."""
    screen = Screen()
    data = t.output()
    feed(screen, data[:start])
    return feed(screen, data[start:])


def first_frame(program, setup=False, drives=None):
    """The time from the start to the banner's "Ledgerquill"; the run is then ended (SIGTERM,
    on which the program hands the terminal back). With `setup`, the drives come from a
    dosbox-staging set-up (with_setup) instead of two --drive options; with `drives`, they are
    those --drive options (of image_drives)."""
    folder = scratch_folder()
    if setup:
        with_setup(folder)
        arguments = ["--setup", "dosbox-staging"]
    elif drives is not None:
        arguments = drives
    else:
        os.makedirs(os.path.join(folder, "dos", "c"), exist_ok=True)
        arguments = ["--drive", "C=dos/c", "--drive", "A=dos/a"]
    t = Terminal([program] + arguments, folder, environment(folder))
    try:
        arrived = t.first_arrival(b"Ledgerquill")
        t.wait(None, None)
        os.killpg(t.process.pid, signal.SIGTERM)
        t.finish()
        return arrived
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def image_drives(folder):
    """Drives C: and A: made twice in `folder`: as disk images (C: a 256 MiB hard-disk image as
    image_bench.py makes it, its FAT32 partition three quarters full; A: a 1.44 MB floppy image
    holding the two drivers, as the typical run's in mtools_count.py) and as two host folders
    holding the same files. Gives the --drive options of each."""
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, os.path.join(here, "..", "tests"))
    import disk_images  # noqa: E402 (the tests' helpers, with mtools)
    import image_bench  # noqa: E402
    hdd, floppy = os.path.join(folder, "c.img"), os.path.join(folder, "a.img")
    c, a = os.path.join(folder, "c"), os.path.join(folder, "a")
    offset = image_bench.make_image(hdd, 256)
    disk_images.make_floppy_image(floppy, DRIVERS)
    os.makedirs(c)
    os.makedirs(a)
    mtools = dict(os.environ, MTOOLSRC="/dev/null", MTOOLS_NO_VFAT="1")
    for image, target in (("%s@@%d" % (hdd, offset), c), (floppy, a)):
        subprocess.run(["mcopy", "-s", "-n", "-i", image, "::/*", target], check=True,
                       env=mtools, capture_output=True)
    if sorted(os.listdir(a)) != sorted(DRIVERS) or "DATA.BIN" not in os.listdir(c):
        raise RuntimeError("the folders do not hold the images' files")
    os.sync()
    return (["--drive", "C=" + hdd, "--drive", "A=" + floppy],
            ["--drive", "C=" + c, "--drive", "A=" + a])


def dialog_run(dialog):
    """dialog's message box: the time to its first frame with "hello", its private memory
    and its peak RSS."""
    folder = tempfile.mkdtemp(prefix="razadaruz_bench_dialog_")
    try:
        t = Terminal([dialog, "--msgbox", "hello", "10", "40"], folder, environment(folder))
        arrived = t.first_arrival(b"hello")
        t.wait(None, None)
        t.send(b"\r")
        t.finish()
        if t.private_kib == 0:
            raise RuntimeError("dialog's private memory could not be read")
        return arrived, t.private_kib, t.peak_rss_kib
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# dialog's menu beside the main menu: eight entries of about the same lengths.
DIALOG_MENU = ["--menu", "GSS colour device installation", "20", "70", "8",
               "1", "Select color device", "2", "CONFIG.SYS drive", "3", "AUTOEXEC.BAT drive",
               "4", "Ledgerquill drive", "5", "GSS drivers path", "6", "Copy files",
               "7", "Complete installation", "8", "Exit"]


def main_menu_memory(program):
    """The program's private memory once the main menu has settled after the warning."""
    t, folder = start_installer(program)
    try:
        t.wait(25, "Continue installation? (Y/N) Yes")
        t.private_kib = 0  # the main menu's alone
        t.send(b"y")
        t.wait(25, "Selection: 0")
        private = t.private_kib
        t.send(b"8")
        t.wait(25, "(Y/N) Yes")
        t.send(b"y")
        t.finish()
        if private == 0:
            raise RuntimeError("the main menu's private memory could not be read")
        return private
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def dialog_menu_memory(dialog):
    """dialog's private memory once its menu (DIALOG_MENU) has settled."""
    folder = tempfile.mkdtemp(prefix="razadaruz_bench_dialog_")
    try:
        t = Terminal([dialog] + DIALOG_MENU, folder, environment(folder))
        t.wait(None, None, beyond=0)
        if not any("Exit" in t.screen.text(row) for row in range(1, ROWS + 1)):
            raise RuntimeError("dialog's menu did not show")
        private = t.private_kib
        t.send(b"\r")
        t.finish()
        if private == 0:
            raise RuntimeError("dialog's private memory could not be read")
        return private
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--peak-rss", required=True, help="the peak_rss helper")
    parser.add_argument("--dialog", default=shutil.which("dialog") or "dialog")
    parser.add_argument("--runs", type=int, default=15,
                        help="runs of each program for the first frame")
    parser.add_argument("--typical-runs", type=int, default=3,
                        help="typical runs for the memory figures")
    parser.add_argument("--memory-runs", type=int, default=7,
                        help="runs of each program for the main menu's private memory")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    Terminal.helper = os.path.abspath(args.peak_rss)

    figures = menu_redraws(program)
    # Alternating, so that a busy moment of the machine falls on both.
    ours, theirs = [], []
    for run in range(args.runs):
        if run % 2 == 0:
            ours.append(first_frame(program))
            theirs.append(dialog_run(args.dialog))
        else:
            theirs.append(dialog_run(args.dialog))
            ours.append(first_frame(program))
    # The cost of reading an emulator's set-up before the first frame, against --drive.
    with_setups, with_drives = [], []
    for run in range(args.runs):
        pair = (lambda: with_setups.append(first_frame(program, setup=True)),
                lambda: with_drives.append(first_frame(program)))
        for step in pair if run % 2 == 0 else reversed(pair):
            step()
    # The cost of two disk images before the first frame, against two folders of their files.
    drives_folder = tempfile.mkdtemp(prefix="first_frame_drives_",
                                     dir=os.path.dirname(os.path.abspath(args.out)))
    try:
        images, folders = image_drives(drives_folder)
        first_frame(program, drives=images)  # the images in the page cache, as the folders
        with_images, with_folders = [], []
        for run in range(args.runs):
            pair = (lambda: with_images.append(first_frame(program, drives=images)),
                    lambda: with_folders.append(first_frame(program, drives=folders)))
            for step in pair if run % 2 == 0 else reversed(pair):
                step()
    finally:
        shutil.rmtree(drives_folder, ignore_errors=True)
    menu_kib, dialog_menu_kib = [], []
    for run in range(args.memory_runs):
        pair = (lambda: menu_kib.append(main_menu_memory(program)),
                lambda: dialog_menu_kib.append(dialog_menu_memory(args.dialog)))
        for step in pair if run % 2 == 0 else reversed(pair):
            step()
    typical = [typical_run(program) for _ in range(args.typical_runs)]
    repainted = typical_run(program, repaint=True)

    plain = typical[0]
    # A whole repaint at every redraw: the first paint (a whole one), a whole repaint of every
    # later screen, and leaving as it is.
    full = plain["redraws"][0] + sum(repainted["repaints"]) + plain["leaving"]
    figures.update(
        typical_bytes=plain["total"],
        typical_redraws=len([b for b in plain["redraws"] if b]),
        full_repaint_bytes=full,
        redraw_bytes=plain["redraws"] + [plain["leaving"]],
        repaint_bytes=repainted["repaints"],
        first_frame_s=statistics.median(ours),
        dialog_first_frame_s=statistics.median(arrived for arrived, _, _ in theirs),
        private_kib=statistics.median(r["private_kib"] for r in typical),
        dialog_private_kib=statistics.median(private for _, private, _ in theirs),
        peak_rss_kib=statistics.median(r["peak_rss_kib"] for r in typical),
        dialog_peak_rss_kib=statistics.median(rss for _, _, rss in theirs),
        menu_private_kib=statistics.median(menu_kib),
        dialog_menu_private_kib=statistics.median(dialog_menu_kib),
        menu_private_runs=menu_kib,
        dialog_menu_private_runs=dialog_menu_kib,
        first_frame_runs=ours,
        setup_first_frame_s=statistics.median(with_setups),
        drive_first_frame_s=statistics.median(with_drives),
        setup_first_frame_runs=with_setups,
        drive_first_frame_runs=with_drives,
        images_first_frame_s=statistics.median(with_images),
        folders_first_frame_s=statistics.median(with_folders),
        images_first_frame_runs=with_images,
        folders_first_frame_runs=with_folders,
        dialog_first_frame_runs=[arrived for arrived, _, _ in theirs],
    )
    with open(args.out, "w") as f:
        json.dump(figures, f, indent=1)
    for key in ("null_redraw_bytes", "one_value_bytes", "first_menu_bytes", "typical_bytes",
                "full_repaint_bytes", "first_frame_s", "dialog_first_frame_s",
                "images_first_frame_s", "folders_first_frame_s", "menu_private_kib",
                "dialog_menu_private_kib", "private_kib",
                "dialog_private_kib", "peak_rss_kib", "dialog_peak_rss_kib"):
        print("%-22s %s" % (key, figures[key]))


if __name__ == "__main__":
    main()
