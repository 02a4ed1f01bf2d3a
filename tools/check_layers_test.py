"""tools/check_layers.py on small trees: an include that climbs a floor fails it, naming the
file and the floor; one that looks down, and the project's own tree, pass."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOLS = pathlib.Path(__file__).resolve().parent
CHECK = TOOLS / "check_layers.py"


def check(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


def tree(files):
    """A scratch tree holding `files` ({path: text})."""
    scratch = tempfile.TemporaryDirectory(prefix="razadaruz_layers_")
    for path, text in files.items():
        target = pathlib.Path(scratch.name, path)
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(text)
    return scratch


class CheckLayers(unittest.TestCase):
    def test_an_include_that_climbs_fails_and_is_named(self):
        cases = [
            ("host/files.cc", '#include "drives/dos_paths.h"\n', "drives"),
            ("drives/dos_files.cc", '#include "records/host_changes.h"\n', "records"),
            ("terminal/video.cc", '#include "drives/dos_paths.h"\n', "drives"),
            ("console/menu.cc", '#include "setups/dosbox_conf.h"\n', "setups"),
            ("writers/cgi_cfg.cc", '#include "files/file_copy.h"\n', "files"),
            # Through a fixture of tests/ that reaches the shell.
            ("drives/dos_paths_test.cc", '#include "tests/fixture.h"\n', "console, devices"),
        ]
        for path, text, floor in cases:
            with self.subTest(path=path):
                with tree({path: text, "tests/fixture.h": '#include "shell/main_menu.h"\n'}) as root:
                    run = check(root)
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn("%s: #include" % path, run.stdout)
                self.assertIn("climbs to %s" % floor, run.stdout)

    def test_includes_that_look_down_pass(self):
        files = {
            "host/files.cc": '#include "host/files.h"\n',
            "drives/dos_paths.cc": '#include "host/files.h"\n#include "dostext/cp437.h"\n',
            "records/host_changes.cc": '#include "drives/dos_files.h"\n#include "terminal/video.h"\n',
            "setups/dosbox_conf.cc": '#include "drives/dos_drive_map.h"\n',
            "shell/main.cc": '#include "setups/dosbox_conf.h"\n#include "records/critical_error.h"\n',
        }
        with tree(files) as root:
            run = check(root)
        self.assertEqual(run.returncode, 0, run.stdout)

    def test_the_project_tree_passes(self):
        run = check(TOOLS.parent)
        self.assertEqual(run.returncode, 0, run.stdout)


if __name__ == "__main__":
    unittest.main()
