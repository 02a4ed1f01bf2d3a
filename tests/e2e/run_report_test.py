"""The report after the run, on the terminal the program hands back."""

import json
import os
import signal
import tempfile
import unittest

from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
NOTHING = "This run changed nothing on the host."


class RunReport(unittest.TestCase):
    def test_the_report_follows_the_restored_screen_unless_quiet(self):
        for quiet in (False, True):
            args = ["--quiet"] if quiet else []
            with self.subTest(quiet=quiet), TmuxTerminal(os.path.abspath(PROGRAM), args) as t:
                t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
                t.send("F7")
                self.assertEqual(t.exit_status(), 0)
                lines = [line for line in t.joined_text().split("\n")
                         if line.strip() and not line.startswith("Pane is dead")]
                self.assertEqual(lines, [] if quiet else [NOTHING])

    def test_a_run_ended_by_a_signal_reports_what_it_had_changed(self):
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_signal_report_")
        self.addCleanup(scratch.cleanup)
        work = os.path.realpath(scratch.name)
        os.makedirs(os.path.join(work, "dos", "c"))
        with open(os.path.join(work, "dos", "c", "CONFIG.SYS"), "wb") as f:
            f.write(b"FILES=30\r\n")
        for how, status in (("C-c", 130), (signal.SIGTERM, 143)):
            with self.subTest(signal=how), TmuxTerminal(os.path.abspath(PROGRAM),
                                                        cwd=work) as t:
                t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
                t.send("y")
                t.wait_for_text("Selection: 0", row=25)
                t.send("4")
                t.wait_for_text("Enter path and name for backup file: C:\\CONFIG.SAV", row=25)
                t.send("Enter")
                t.wait_for_text("Selection: 0", row=25)
                if isinstance(how, str):
                    t.send(how)
                else:
                    t.kill(how)
                self.assertEqual(t.exit_status(), status)
                # A line too long for the scratch folder's path has it on the next line.
                report = t.joined_text().replace("\n      (", " (")
            self.assertIn("This run changed on the host:\n  C:\\CONFIG.SAV (%s), backup of "
                          "CONFIG.SYS\n" % os.path.join(work, "dos", "c", "CONFIG.SAV"), report)
            os.unlink(os.path.join(work, "dos", "c", "CONFIG.SAV"))

    def test_with_json_the_report_is_one_json_object(self):
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_json_report_")
        self.addCleanup(scratch.cleanup)
        work = os.path.realpath(scratch.name)
        os.makedirs(os.path.join(work, "dos", "c"))
        with open(os.path.join(work, "dos", "c", "CONFIG.SYS"), "wb") as f:
            f.write(b"FILES=30\r\n")
        with TmuxTerminal(os.path.abspath(PROGRAM), ["--json"], cwd=work) as t:
            t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
            t.send("y")
            t.wait_for_text("Selection: 0", row=25)
            t.send("4")
            t.wait_for_text("Enter path and name for backup file: C:\\CONFIG.SAV", row=25)
            t.send("Enter")
            t.wait_for_text("Selection: 0", row=25)
            t.send("C-c")
            self.assertEqual(t.exit_status(), 130)
            text = "".join(line for line in t.joined_text().split("\n")
                           if not line.startswith("Pane is dead"))
        report = json.loads(text)
        self.assertEqual((report["run"], report["exit_status"]), ("screens", 130))
        backups = [step for step in report["steps"] if step["kind"] == "backup"]
        self.assertEqual([(step["dos_path"], step["outcome"]) for step in backups],
                         [("C:\\CONFIG.SAV", "written")])
        self.assertEqual(backups[0]["host_path"], os.path.join(work, "dos", "c", "CONFIG.SAV"))


if __name__ == "__main__":
    unittest.main()
