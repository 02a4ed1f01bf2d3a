"""The report of --json, read as a program reads it: one JSON object that the schema of
doc/report.schema.json accepts, for runs on folder and disk-image drives, runs with a failing
step, and a dry run with the real run of the same set-up, whose steps are the same steps.
"""

import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402

PROGRAM = os.environ.get("RAZADARUZ_BINARY", "build/razadaruz")
SCHEMA_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "doc",
                           "report.schema.json")

# What a dry run says of a step against what the real run then does.
REAL_OUTCOME = {"would_write": "written", "would_fail": "failed", "would_decline": "declined",
                "would_remove": "removed", "unchanged": "unchanged", "absent": "absent"}


def load_schema():
    with open(SCHEMA_FILE, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft7Validator.check_schema(schema)
    return schema


class JsonReport(unittest.TestCase):
    schema = load_schema()

    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_json_")
        self.addCleanup(scratch.cleanup)
        self.work = scratch.name

    def path(self, *levels):
        return os.path.join(self.work, *levels)

    def write(self, relative, data):
        full = self.path(*relative.split("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    @staticmethod
    def read(path):
        with open(path, "rb") as f:
            return f.read()

    def run_json(self, *options):
        run = subprocess.run([PROGRAM, "--complete", "--json", *options], cwd=self.work,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        # Every byte is UTF-8, and the whole output is one object and a line feed.
        text = run.stdout.decode("utf-8")
        self.assertTrue(text.endswith("}\n"), text)
        report = json.loads(text)
        jsonschema.validate(report, self.schema)
        self.assertEqual(report["exit_status"], run.returncode, run.stderr)
        return report

    @staticmethod
    def steps(report, dry_run):
        """Each step as the facts a dry run and the real run share."""
        return [(step["kind"], step["step"], step["dos_path"], step["host_path"],
                 json.dumps(step["container"]),
                 REAL_OUTCOME[step["outcome"]] if dry_run else step["outcome"])
                for step in report["steps"]]

    def drives(self, on_image):
        """The options of a set-up with C: as a folder or a disk image holding a CONFIG.SYS,
        and A: with the base driver."""
        self.write("a/GSSCGI.SYS", b"MZ base")
        self.write("c/CONFIG.SYS", b"FILES=30\r\n")
        if not on_image:
            return ["--drive", "C=" + self.path("c"), "--drive", "A=" + self.path("a")]
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))
        image = self.path("hdd.img")
        disk_images.make_hard_disk_image(image, 8192, {"CONFIG.SYS": b"FILES=30\r\n"})
        return ["--drive", "C=" + image, "--drive", "A=" + self.path("a")]

    def test_a_dry_run_plans_the_steps_the_real_run_takes(self):
        # (name, on an image, what the set-up holds, the step that fails)
        cases = [
            ("every step written", False, {}, None),
            ("every step written", True, {}, None),
            ("a folder at a backup's name", False, {"c/CONFIG.SAV/x": b""}, "backup of CONFIG.SYS"),
            ("a source that is missing", False, {"no_device_driver": b""}, "copy of EPSONLQC.SYS"),
            ("a source that is missing", True, {"no_device_driver": b""}, "copy of EPSONLQC.SYS"),
        ]
        for name, on_image, files, failing in cases:
            with self.subTest(name, on_image=on_image):
                self.setUp()
                options = self.drives(on_image)
                for relative, data in files.items():
                    if relative != "no_device_driver":
                        self.write(relative, data)
                if "no_device_driver" not in files:
                    self.write("a/EPSONLQC.SYS", b"MZ device")
                options += ["--copy-from", "A:\\", "--backup"]
                dry = self.run_json("--dry-run", *options)
                real = self.run_json(*options)
                self.assertTrue(dry["dry_run"])
                self.assertFalse(real["dry_run"])
                self.assertEqual(self.steps(dry, True), self.steps(real, False))
                self.assertEqual(dry["exit_status"], real["exit_status"])
                self.assertEqual(real["exit_status"], 3 if failing else 0)
                failed = [step["step"] for step in real["steps"] if step["outcome"] == "failed"]
                self.assertEqual(failed, [failing] if failing else [])
                for step in real["steps"]:
                    if step["outcome"] == "failed":
                        self.assertTrue(step["reason"], step)
                self.assertTrue(real["changed"])
                kinds = {step["container"]["type"] for step in real["steps"]}
                self.assertEqual(kinds, {"image" if on_image else "folder"})
                letters = {drive["letter"]: drive["container"]["type"]
                           for drive in real["setup"]["drives"]}
                self.assertEqual(letters, {"A": "folder", "C": "image" if on_image else "folder"})
                # The dry run carries the change of each file of text.
                config = [step for step in dry["steps"] if step["step"] == "CONFIG.SYS"][0]
                self.assertIn("+DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\n", config["diff"])
                self.assertEqual(config["before"], "FILES=30\n")
                self.assertTrue(config["after"].startswith("FILES=30\nDEVICE="))

    def test_an_emulators_set_up_is_told_with_its_files_and_an_overlay_drive(self):
        os.makedirs(self.path("base"))
        os.makedirs(self.path("over"))
        self.write("base/CONFIG.SYS", b"FILES=30\r\n")
        conf = self.write("dosbox.conf", (
            '[autoexec]\nmount c "%s"\nmount c "%s" -t overlay\n' %
            (self.path("base"), self.path("over"))).encode())
        options = ["--setup", conf, "--emulator", "dosbox-staging"]
        dry = self.run_json("--dry-run", *options)
        real = self.run_json(*options)
        self.assertEqual(self.steps(dry, True), self.steps(real, False))
        for report in (dry, real):
            self.assertEqual(report["setup"]["emulator"], "dosbox-staging")
            self.assertEqual(report["setup"]["files"], [conf])
            self.assertEqual([drive["container"] for drive in report["setup"]["drives"]],
                             [{"type": "overlay", "host_path": self.path("over"),
                               "beneath": self.path("base")}])
        # What the run wrote went into the overlay; the folder beneath is as it was.
        config = [step for step in real["steps"] if step["step"] == "CONFIG.SYS"][0]
        self.assertEqual(config["host_path"], self.path("over", "CONFIG.SYS"))
        self.assertEqual(self.read(self.path("base", "CONFIG.SYS")), b"FILES=30\r\n")

    def test_a_second_run_changes_nothing_and_says_so(self):
        options = self.drives(False) + ["--copy-from", "A:\\"]
        self.write("a/EPSONLQC.SYS", b"MZ device")
        self.write("c/AUTOEXEC.BAT", b"@ECHO OFF\r\n")
        self.assertTrue(self.run_json(*options)["changed"])
        again = self.run_json("--dry-run", *options)
        self.assertFalse(again["changed"])
        self.assertEqual({step["outcome"] for step in again["steps"]}, {"unchanged"})
        self.assertFalse(self.run_json(*options)["changed"])

    def test_an_uninstall_reports_its_removals(self):
        options = self.drives(False) + ["--copy-from", "A:\\"]
        self.write("a/EPSONLQC.SYS", b"MZ device")
        self.run_json(*options)
        run = subprocess.run([PROGRAM, "--uninstall", "--json", "--dry-run", *options],
                             cwd=self.work, stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=60)
        dry = json.loads(run.stdout)
        jsonschema.validate(dry, self.schema)
        run = subprocess.run([PROGRAM, "--uninstall", "--json", *options], cwd=self.work,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        real = json.loads(run.stdout)
        jsonschema.validate(real, self.schema)
        self.assertEqual((dry["run"], real["run"]), ("uninstall", "uninstall"))
        self.assertEqual(self.steps(dry, True), self.steps(real, False))
        self.assertEqual((dry["changed"], real["changed"]), (True, True))
        self.assertIn("removed", {step["outcome"] for step in real["steps"]})
        self.assertIn("would_remove", {step["outcome"] for step in dry["steps"]})
        self.assertEqual(self.read(self.path("c", "CONFIG.SYS")), b"FILES=30\r\n")

    def test_names_come_out_decoded_and_escaped(self):
        # A host folder whose name holds control bytes, a quote and a byte that is not UTF-8;
        # a startup file with a line in code page 437.
        folder = "c\x1b[2J \"q\" \\ \x90"
        c = os.path.join(self.work.encode(), folder.encode("latin-1"))
        os.makedirs(c)
        with open(os.path.join(c, b"CONFIG.SYS"), "wb") as f:
            f.write(b"REM CAF\x90\r\n")
        run = subprocess.run([PROGRAM, "--complete", "--json", "--dry-run", "--drive",
                              b"C=" + c], cwd=self.work, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        # No control byte and no broken UTF-8 reaches standard output raw.
        text = run.stdout.decode("utf-8")
        self.assertFalse(any(ord(ch) < 0x20 for ch in text.rstrip("\n")), text)
        report = json.loads(text)
        jsonschema.validate(report, self.schema)
        expected = os.path.join(self.work, "c\x1b[2J \"q\" \\ \u00c9")
        self.assertEqual(report["setup"]["drives"][0]["container"]["host_path"], expected)
        config = [step for step in report["steps"] if step["step"] == "CONFIG.SYS"][0]
        self.assertEqual(config["host_path"], expected + "/CONFIG.SYS")
        self.assertEqual(config["before"], "REM CAF\u00c9\n")

    def test_a_run_ended_by_a_signal_reports_what_it_had_changed_as_json(self):
        # Large startup files keep the run going for a while; the signal comes at moments
        # spread over the time a whole run takes on this machine, so that some fall inside it
        # however fast the machine is.
        lines = b"".join(b"REM line %07d of the user's own\n" % i for i in range(32768))
        argv = [PROGRAM, "--complete", "--json", "--drive", "C=" + self.path("c")]

        def fresh_drive():
            self.setUp()
            for name in ("CONFIG.SYS", "AUTOEXEC.BAT"):
                self.write("c/" + name, lines * 24)
            return {name: self.read(self.path("c", name))
                    for name in ("CONFIG.SYS", "AUTOEXEC.BAT")}

        fresh_drive()
        argv[-1] = "C=" + self.path("c")
        started = time.monotonic()
        whole = subprocess.run(argv, cwd=self.work, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60)
        self.assertEqual(whole.returncode, 0, whole.stderr)
        took = time.monotonic() - started
        ended_by_the_signal = []
        for trial in range(12):
            delay = took * (trial + 0.5) / 12
            with self.subTest(delay=delay):
                before = fresh_drive()
                argv[-1] = "C=" + self.path("c")
                process = subprocess.Popen(argv, cwd=self.work, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                time.sleep(delay)
                process.send_signal(signal.SIGTERM)
                out, err = process.communicate(timeout=60)
                if process.returncode == -signal.SIGTERM:
                    continue  # the signal came before the program could take it
                self.assertTrue(out, "status %d after %.4f s of %.4f, no report; it said: %r" % (process.returncode, delay, took, err))
                report = json.loads(out.decode("utf-8"))
                jsonschema.validate(report, self.schema)
                self.assertEqual(report["exit_status"], process.returncode, err)
                if process.returncode == 0:
                    continue  # the run was over before the signal came
                self.assertEqual(process.returncode, 128 + signal.SIGTERM)
                # The files it names as written are new; the others are as they were.
                written = {step["dos_path"] for step in report["steps"]
                           if step["outcome"] == "written"}
                for name, old in before.items():
                    changed = self.read(self.path("c", name)) != old
                    self.assertEqual(changed, "C:\\" + name in written, name)
                ended_by_the_signal.append(delay)
        # Some of the moments fell inside the run.
        self.assertTrue(ended_by_the_signal, "every signal came before or after the run "
                        "(a whole run took %.3f s)" % took)

    def test_json_and_quiet_exclude_each_other(self):
        run = subprocess.run([PROGRAM, "--complete", "--json", "--quiet"], cwd=self.work,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(run.returncode, 2)
        self.assertEqual(run.stdout, b"")
        self.assertIn(b"--json and --quiet exclude each other", run.stderr)


if __name__ == "__main__":
    unittest.main()
