"""The real program against odd entries its user left at the names it reads and writes."""

import os
import shutil
import stat
import tempfile
import unittest

from tmux_terminal import TmuxTerminal

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")


class HostileHost(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="razadaruz_e2e_work_")
        os.makedirs(os.path.join(self.work, "dos", "c"))

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_a_pipe_as_the_settings_file_is_read_as_absent_and_never_replaced(self):
        settings = os.path.join(self.work, "razadaruz.set")
        os.mkfifo(settings)
        with TmuxTerminal(os.path.abspath(PROGRAM), cwd=self.work) as t:
            t.wait_for_text("Continue installation? (Y/N) Yes", row=25)
            t.send("y")
            t.wait_for_text("Selection: 0", row=25)
            self.assertIn("C:\\LQ50\\GSS", "\n".join(t.text()), "the defaults are shown")
            t.send("8")
            t.wait_for_text("Exit without completing the installation? (Y/N) Yes", row=25)
            t.send("y")
            self.assertEqual(t.exit_status(), 1)
            # The reason follows on the restored terminal, wrapped as its width wants.
            t.wait_for(lambda rows: "a plain file" in "".join(rows), "the reason")
        self.assertTrue(stat.S_ISFIFO(os.lstat(settings).st_mode))
        self.assertEqual(sorted(os.listdir(self.work)), ["dos", "razadaruz.set"])


if __name__ == "__main__":
    unittest.main()
