"""Startup files marked read-only, system or hidden inside a disk image, installed over the way a
user runs the program: in a terminal. mtools asks before it removes such a file, and a program
that asks at a terminal it does not own is stopped by it for good; the installer's programs
have no terminal and are asked nothing. Each run must end, replace the files, keep their
attributes, leave the file system clean and leave no process behind, whether the terminal's
job-control signals (SIGTTIN, SIGTTOU) are at their defaults, as in a terminal window, or
ignored, as in some multiplexers' panes.
"""

import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import disk_images  # noqa: E402

PROGRAM = os.path.abspath(os.environ.get("RAZADARUZ_BINARY", "build/razadaruz"))
SECTORS = 4096
DEADLINE_S = 60
CONFIG_SYS = b"FILES=30\r\n"
AUTOEXEC_BAT = b"@ECHO OFF\r\n"
INSTALLED_CONFIG_SYS = (CONFIG_SYS + b"DEVICE=C:\\LQ50\\GSS\\EPSONLQC.SYS\r\n"
                        b"DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\r\n")
INSTALLED_AUTOEXEC_BAT = b"SET CGIPATH=C:\\LQ50\\GSS\r\n" + AUTOEXEC_BAT
# What the child does with the job-control signals before it becomes the program.
SIGNAL_MODES = {"default": signal.SIG_DFL, "ignored": signal.SIG_IGN}
# Sets the job-control signals as argv[1] says, then runs the rest of the arguments.
LAUNCHER = ("import os, signal, sys\n"
            "mode = signal.SIG_IGN if sys.argv[1] == 'ignored' else signal.SIG_DFL\n"
            "signal.signal(signal.SIGTTIN, mode)\n"
            "signal.signal(signal.SIGTTOU, mode)\n"
            "os.execv(sys.argv[2], sys.argv[2:])\n")


def mattrib(target, *arguments):
    return subprocess.run(["mattrib", "-i", target, *arguments], capture_output=True, text=True,
                          env=dict(os.environ, MTOOLSRC="/dev/null"), check=True).stdout


def run_on_a_terminal(argv, signal_mode, cwd):
    """Runs `argv` with a pseudo-terminal as its controlling terminal and its standard streams,
    the job-control signals set to `signal_mode`. Gives (status, what it printed); a run that
    has not ended within DEADLINE_S is killed and gives status None."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            signal.signal(signal.SIGTTIN, SIGNAL_MODES[signal_mode])
            signal.signal(signal.SIGTTOU, SIGNAL_MODES[signal_mode])
            os.execv(argv[0], argv)
        finally:
            os._exit(127)
    output = b""
    deadline = time.monotonic() + DEADLINE_S
    status = None
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                chunk = b""
            output += chunk
            if chunk:
                continue
        ended, wait_status = os.waitpid(pid, os.WNOHANG)
        if ended == pid:
            status = os.waitstatus_to_exitcode(wait_status)
            break
    if status is None:
        os.killpg(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    os.close(master)
    return status, output.decode(errors="replace")


def processes_holding(folder):
    """The processes that have a file of `folder` open (an image or its working copy)."""
    holders = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            links = [os.readlink("/proc/%s/fd/%s" % (pid, fd))
                     for fd in os.listdir("/proc/%s/fd" % pid)]
        except OSError:
            continue
        if any(link.startswith(folder + "/") for link in links):
            holders.append(pid)
    return holders


def running(pid):
    """Whether the process `pid` still runs (it exists and is no zombie awaiting its reaper)."""
    try:
        with open("/proc/%s/stat" % pid) as f:
            return f.read().rsplit(") ", 1)[1][0] != "Z"
    except OSError:
        return False


class ImageOnATerminal(unittest.TestCase):
    """A scratch folder, and images made in its folder pc/."""

    def setUp(self):
        missing = disk_images.missing_tools() + [t for t in ("mattrib",) if not shutil.which(t)]
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_attributes_")
        self.addCleanup(scratch.cleanup)
        self.work = os.path.realpath(scratch.name)
        self.pc = os.path.join(self.work, "pc")

    def make_image(self, kind):
        """A fresh image of `kind` ("hdd" or "floppy") holding the startup files and the GSS
        files directory; gives its path, the offset and the sectors of its file system."""
        shutil.rmtree(self.pc, ignore_errors=True)
        os.makedirs(self.pc)
        files = {"CONFIG.SYS": CONFIG_SYS, "AUTOEXEC.BAT": AUTOEXEC_BAT,
                 "LQ50/GSS/README.TXT": b"drivers\r\n"}
        image = os.path.join(self.pc, kind + ".img")
        if kind == "hdd":
            return image, disk_images.make_hard_disk_image(image, SECTORS, files), SECTORS
        disk_images.make_floppy_image(image, files)
        return image, 0, 2880

    def mark(self, image, offset, attributes):
        target = "%s@@%d" % (image, offset)
        mattrib(target, *attributes, "::/CONFIG.SYS", "::/AUTOEXEC.BAT")
        return mattrib(target, "::/CONFIG.SYS", "::/AUTOEXEC.BAT")

    def expect_installed(self, image, offset, sectors, attributes_before):
        self.assertEqual(disk_images.read_file(image, offset, "CONFIG.SYS"), INSTALLED_CONFIG_SYS)
        self.assertEqual(disk_images.read_file(image, offset, "AUTOEXEC.BAT"),
                         INSTALLED_AUTOEXEC_BAT)
        self.assertEqual(mattrib("%s@@%d" % (image, offset), "::/CONFIG.SYS", "::/AUTOEXEC.BAT"),
                         attributes_before, "the files keep their attributes")
        clean, output = disk_images.fsck(image, offset, sectors)
        self.assertTrue(clean, output)
        self.assertEqual(processes_holding(self.pc), [], "a process is left behind")
        self.assertEqual(os.listdir(self.pc), [os.path.basename(image)])


class MarkedStartupFiles(ImageOnATerminal):
    def cases(self):
        for kind in ("hdd", "floppy"):
            for attributes in (("+r",), ("+s",), ("+h",), ("+r", "+h", "+s")):
                for signal_mode in SIGNAL_MODES:
                    yield kind, attributes, signal_mode

    def test_complete_replaces_marked_files_on_a_terminal(self):
        for kind, attributes, signal_mode in self.cases():
            with self.subTest(image=kind, attributes=attributes, signals=signal_mode):
                image, offset, sectors = self.make_image(kind)
                before = self.mark(image, offset, attributes)
                status, output = run_on_a_terminal(
                    [PROGRAM, "--complete", "--drive", "C=" + image, "--settings",
                     os.path.join(self.work, "razadaruz.set")], signal_mode, self.work)
                self.assertIsNotNone(status, "the run did not end:\n" + output)
                self.assertEqual(status, 0, output)
                self.expect_installed(image, offset, sectors, before)

    def test_the_screens_replace_marked_files_on_a_terminal(self):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        from screen_steps import complete_installation
        from tmux_terminal import TmuxTerminal
        for kind in ("hdd", "floppy"):
            for signal_mode in SIGNAL_MODES:
                with self.subTest(image=kind, signals=signal_mode):
                    image, offset, sectors = self.make_image(kind)
                    before = self.mark(image, offset, ("+r", "+h", "+s"))
                    with TmuxTerminal(sys.executable,
                                      args=["-c", LAUNCHER, signal_mode, PROGRAM, "--drive",
                                            "C=" + image]) as t:
                        t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
                        t.send("y")
                        t.wait_for_text("Selection: 0", row=25)
                        complete_installation(t)
                        t.wait_for_text("Selection: 0", row=25)
                        t.send("8")
                        self.assertEqual(t.exit_status(), 0, t.joined_text())
                    self.expect_installed(image, offset, sectors, before)


class AProgramThatNeverEnds(ImageOnATerminal):
    """An mtools program that hangs (a stand-in first on the PATH that sleeps for ever) fails
    its step within the time limit, and the image stays as it was. The test build of the
    program has a limit of 2 s in place of 60."""

    def test_the_step_fails_with_the_time_limit_and_the_image_stays_as_it_was(self):
        program = os.path.join(os.path.dirname(PROGRAM), "razadaruz_short_limits")
        if not os.access(program, os.X_OK):
            self.skipTest("the test build of the program (razadaruz_short_limits) is missing")
        stand_ins = os.path.join(self.work, "bin")
        os.makedirs(stand_ins)
        pid_file = os.path.join(self.work, "stand-in.pid")
        with open(os.path.join(stand_ins, "mcopy"), "w") as f:
            f.write("#!/bin/sh\necho $$ >> %s\nexec sleep 1000\n" % pid_file)
        os.chmod(os.path.join(stand_ins, "mcopy"), 0o755)
        image, offset, sectors = self.make_image("hdd")
        before = disk_images.digest(image)
        status, output = run_on_a_terminal(
            ["/usr/bin/env", "PATH=%s:%s" % (stand_ins, os.environ.get("PATH", "/usr/bin:/bin")),
             program, "--complete", "--drive", "C=" + image, "--settings",
             os.path.join(self.work, "razadaruz.set")], "default", self.work)
        self.assertEqual(status, 3, output)
        for step in ("C:\\CONFIG.SYS", "C:\\AUTOEXEC.BAT", "C:\\LQ50\\GSS\\CGI.CFG"):
            lines = [line for line in output.splitlines() if line.strip().startswith(step + " (")]
            self.assertTrue(lines, "%s not in the report:\n%s" % (step, output))
            self.assertIn("mcopy did not finish within 2 s", lines[0])
        self.assertEqual(disk_images.digest(image), before)
        self.assertEqual(os.listdir(self.pc), [os.path.basename(image)])
        with open(pid_file) as f:
            pids = f.read().split()
        self.assertTrue(pids, "the stand-in never ran")
        for pid in pids:
            self.assertFalse(running(pid), "the stand-in %s is left running" % pid)


if __name__ == "__main__":
    unittest.main()
