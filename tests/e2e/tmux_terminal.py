"""Drives the real installer in a private tmux server at 80x25, as a person at a terminal.

The program runs under a small shell wrapper that records its exit status, and the terminal's
modes after it, in files, so both are known even though tmux keeps the dead pane. Every wait
polls the screen until what is expected stands and has stayed so for a moment: no blind sleeps.
The server listens on a socket inside the test's own temporary folder and is killed with it.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

POLL_S = 0.02
STABLE_S = 0.1
TIMEOUT_S = 10.0

_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


class Cell:
    """One cell of a captured screen: its character, foreground and background colour
    numbers (None for the terminal's default) and whether it is bold."""

    __slots__ = ("char", "fg", "bg", "bold")

    def __init__(self, char, fg, bg, bold):
        self.char, self.fg, self.bg, self.bold = char, fg, bg, bold

    def pc_attribute(self):
        """The PC text attribute this cell shows, or None when a colour is the default."""
        if self.fg is None or self.bg is None:
            return None
        fg = self.fg + 8 if self.bold and self.fg < 8 else self.fg
        pc_of_ansi = [0, 4, 2, 6, 1, 5, 3, 7]
        def pc(color):
            return pc_of_ansi[color & 7] | (color & 8)
        return (pc(self.bg) << 4) | pc(fg)


def parse_capture(text):
    """Turns `capture-pane -p -e` output into rows of Cells."""
    rows = []
    fg = bg = None
    bold = False
    for line in text.split("\n"):
        row = []
        pos = 0
        for match in _SGR.finditer(line):
            for ch in line[pos:match.start()]:
                row.append(Cell(ch, fg, bg, bold))
            pos = match.end()
            params = [p for p in re.split(r"[;:]", match.group(1))] or ["0"]
            i = 0
            while i < len(params):
                p = int(params[i]) if params[i] else 0
                if p == 0:
                    fg = bg = None
                    bold = False
                elif p == 1:
                    bold = True
                elif p == 22:
                    bold = False
                elif 30 <= p <= 37:
                    fg = p - 30
                elif 90 <= p <= 97:
                    fg = p - 90 + 8
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47:
                    bg = p - 40
                elif 100 <= p <= 107:
                    bg = p - 100 + 8
                elif p == 49:
                    bg = None
                elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == "5":
                    if p == 38:
                        fg = int(params[i + 2])
                    else:
                        bg = int(params[i + 2])
                    i += 2
                i += 1
        for ch in line[pos:]:
            row.append(Cell(ch, fg, bg, bold))
        rows.append(row)
    return rows


class TmuxTerminal:
    """One program in its own tmux server."""

    def __init__(self, program, args=(), term=None, cwd=None, width=80, height=25,
                 interactive_shell=False, environment=None):
        if shutil.which("tmux") is None:
            raise RuntimeError("tmux is needed for the end-to-end tests")
        self.dir = tempfile.mkdtemp(prefix="razadaruz_e2e_")
        # The program's working directory holds only what the program makes there; the
        # harness's own files lie beside it.
        self.cwd = cwd or os.path.join(self.dir, "work")
        os.makedirs(self.cwd, exist_ok=True)
        self.socket = os.path.join(self.dir, "tmux.socket")
        self.status_file = os.path.join(self.dir, "status")
        self.modes_file = os.path.join(self.dir, "modes")
        command = " ".join(_quote(a) for a in [program, *args])
        settings = dict(environment or {})
        if term:
            settings["TERM"] = term
        if settings:
            command = "env %s %s" % (" ".join(_quote("%s=%s" % item) for item in
                                              sorted(settings.items())), command)
        self.command = command
        if interactive_shell:
            # A shell with job control, at whose prompt the test types the command itself.
            shell = ["env", "PS1=$ ", "bash", "--norc", "--noprofile", "-i"]
        else:
            # The modes are written before the status, so they stand once the status does.
            wrapper = ("trap : INT TERM HUP QUIT; %s; s=$?; stty -a > %s 2>&1; echo $s > %s"
                       % (command, _quote(self.modes_file), _quote(self.status_file)))
            shell = ["sh", "-c", wrapper]
        try:
            # The options are set before the program starts, so that a program that ends at
            # once still leaves its pane to be read.
            self._tmux("-f", "/dev/null", "start-server", ";",
                       "set-option", "-g", "remain-on-exit", "on", ";",
                       "new-session", "-d", "-x", str(width), "-y", str(height),
                       "-c", self.cwd, *shell, ";",
                       "set-option", "-g", "window-size", "manual")
        except BaseException:
            self.close()
            raise

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True,
                              capture_output=True, text=True).stdout

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Reading the screen.

    def text(self):
        """The screen as plain text, one string per row."""
        return self._tmux("capture-pane", "-p").split("\n")

    def history(self):
        """Every row the pane has shown, those scrolled away first, as plain text."""
        return self._tmux("capture-pane", "-p", "-S", "-").split("\n")

    def joined_text(self):
        """The screen and the lines scrolled off it as one string, lines that the terminal
        wrapped joined again. Once the program has ended, tmux scrolls what it printed last
        off the screen to make room for its own note, hence the scrolled lines."""
        return self._tmux("capture-pane", "-p", "-J", "-S", "-")

    def cells(self):
        """The screen as rows of Cells."""
        return parse_capture(self._tmux("capture-pane", "-p", "-e"))

    def info(self, name):
        """A tmux format value of the pane, such as cursor_x or alternate_on."""
        return self._tmux("display-message", "-p", "#{%s}" % name).strip()

    def cursor(self):
        """The cursor's (column, row), both counted from 1."""
        return int(self.info("cursor_x")) + 1, int(self.info("cursor_y")) + 1

    def wait_for(self, predicate, what, timeout=TIMEOUT_S):
        """Waits until predicate(screen rows) holds and stays so; gives the rows."""
        deadline = time.monotonic() + timeout
        held_since = None
        while time.monotonic() < deadline:
            rows = self.text()
            if predicate(rows):
                held_since = held_since or time.monotonic()
                if time.monotonic() - held_since >= STABLE_S:
                    return rows
            else:
                held_since = None
            time.sleep(POLL_S)
        raise AssertionError("timed out waiting for %s; the screen shows:\n%s"
                             % (what, "\n".join(self.text())))

    def wait_for_text(self, text, row=None, timeout=TIMEOUT_S):
        """Waits until `text` stands on the screen (on `row`, counted from 1, if given)."""
        def present(rows):
            if row is not None:
                return len(rows) >= row and text in rows[row - 1]
            return any(text in r for r in rows)
        return self.wait_for(present, repr(text), timeout)

    # Typing and signals.

    def send(self, *keys):
        """Types keys by tmux's names (Enter, F1, C-End, ...) or as literal text."""
        self._tmux("send-keys", *keys)

    def send_text(self, text):
        self._tmux("send-keys", "-l", text)

    def resize(self, width, height):
        self._tmux("resize-window", "-x", str(width), "-y", str(height))

    def program_pid(self):
        """The pid of the program under its shell wrapper."""
        shell = self.info("pane_pid")
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        return int(out.split()[0])

    def kill(self, signal_number=signal.SIGTERM):
        os.kill(self.program_pid(), signal_number)

    def terminal_modes(self):
        """The terminal's modes (`stty -a`) as the program left them; after exit_status."""
        with open(self.modes_file) as f:
            return f.read().split()

    def exit_status(self, timeout=TIMEOUT_S):
        """Waits for the program to end and gives its exit status."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    content = f.read().strip()
                if content:
                    return int(content)
            time.sleep(POLL_S)
        raise AssertionError("the program did not end; the screen shows:\n%s"
                             % "\n".join(self.text()))


def _quote(word):
    return "'" + str(word).replace("'", "'\\''") + "'"
