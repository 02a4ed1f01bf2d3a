"""The collection's module under Debian's ansible-playbook, on set-ups of this machine
(connection local): a playbook over several set-ups (host folders and a disk image), in check
mode (nothing changes), run until it reports no change, in diff mode, with a step that fails,
and with state absent. Ansible's home, configuration and collections are those of a
temporary folder, never the user's.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import disk_images  # noqa: E402

PROGRAM = os.path.abspath(os.environ.get("RAZADARUZ_BINARY", "build/razadaruz"))
COLLECTIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "ansible")

PLAYBOOK = """
- hosts: localhost
  connection: local
  gather_facts: false
  tasks:
    - name: GSS drivers in each set-up
      razadaruz.installer.gss_drivers:
        drives: "{{ item.drives | default(omit) }}"
        setup: "{{ item.setup | default(omit) }}"
        emulator: "{{ item.emulator | default(omit) }}"
        edit_setup: "{{ item.edit_setup | default(false) }}"
        copy_from: 'A:\\'
        backup: "{{ item.backup | default(false) }}"
        fields:
          device_id: "218"
        state: "{{ state | default('present') }}"
        executable: "%s"
      loop: "{{ setups }}"
"""


def tree_digest(folder):
    """Every file and folder under `folder`, by its path and its bytes' digest."""
    entries = {}
    for root, folders, files in os.walk(folder):
        for name in folders:
            entries[os.path.relpath(os.path.join(root, name), folder)] = "<folder>"
        for name in files:
            with open(os.path.join(root, name), "rb") as f:
                entries[os.path.relpath(os.path.join(root, name), folder)] = \
                    hashlib.sha256(f.read()).hexdigest()
    return entries


class Playbook(unittest.TestCase):

    def setUp(self):
        if shutil.which("ansible-playbook") is None:
            self.skipTest("ansible-playbook not installed")
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_ansible_")
        self.addCleanup(scratch.cleanup)
        self.work = scratch.name
        home = os.path.join(self.work, "home")
        os.makedirs(home)
        self.environment = dict(
            os.environ, HOME=home, ANSIBLE_HOME=os.path.join(home, ".ansible"),
            ANSIBLE_CONFIG=os.path.join(home, "ansible.cfg"),
            ANSIBLE_COLLECTIONS_PATH=os.path.abspath(COLLECTIONS),
            ANSIBLE_LOCAL_TEMP=os.path.join(home, "tmp"),
            ANSIBLE_REMOTE_TEMP=os.path.join(home, "remote_tmp"),
            ANSIBLE_STDOUT_CALLBACK="json", ANSIBLE_NOCOLOR="1", ANSIBLE_RETRY_FILES_ENABLED="0",
            ANSIBLE_PYTHON_INTERPRETER=shutil.which("python3") or sys.executable,
            ANSIBLE_LOCALHOST_WARNING="0", ANSIBLE_INVENTORY_UNPARSED_WARNING="0")
        with open(os.path.join(self.work, "play.yml"), "w") as f:
            f.write(PLAYBOOK % PROGRAM)
        self.sites = os.path.join(self.work, "sites")
        # The driver disk, shared by every set-up.
        self.write("disk/GSSCGI.SYS", b"MZ base driver")
        self.write("disk/HPGLPLTR.SYS", b"MZ plotter driver")

    def write(self, relative, data):
        path = os.path.join(self.work, *relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def setups(self, with_image=True):
        """Three set-ups: an empty C: folder, a C: folder with startup files of its own, and
        (when mtools is there) a hard-disk image."""
        disk = os.path.join(self.work, "disk")
        os.makedirs(os.path.join(self.sites, "empty", "c"))
        self.write("sites/own/c/CONFIG.SYS", b"FILES=30\r\nBUFFERS=20\r\n")
        self.write("sites/own/c/AUTOEXEC.BAT", b"@ECHO OFF\r\nPATH C:\\DOS\r\n")
        setups = [{"drives": {"C": os.path.join(self.sites, name, "c"), "A": disk}}
                  for name in ("empty", "own")]
        if with_image and not disk_images.missing_tools():
            image = os.path.join(self.sites, "pc", "hdd.img")
            os.makedirs(os.path.dirname(image))
            disk_images.make_hard_disk_image(image, 8192, {"CONFIG.SYS": b"FILES=40\r\n"})
            setups.append({"drives": {"C": image, "A": disk}})
        return setups

    def play(self, setups, *options, state="present"):
        """Runs the playbook; gives its status and the results of the task, one a set-up."""
        extra = json.dumps({"setups": setups, "state": state})
        run = subprocess.run(["ansible-playbook", "-i", "localhost,", "-e", extra, *options,
                              os.path.join(self.work, "play.yml")],
                             cwd=self.work, env=self.environment, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=120)
        try:
            output = json.loads(run.stdout)
        except ValueError:
            self.fail("no JSON from ansible-playbook (status %d):\n%s\n%s" %
                      (run.returncode, run.stdout.decode(errors="replace"),
                       run.stderr.decode(errors="replace")))
        results = output["plays"][0]["tasks"][0]["hosts"]["localhost"]["results"]
        self.assertEqual(len(results), len(setups), run.stdout)
        return run.returncode, results

    def test_check_mode_then_runs_until_nothing_changes(self):
        setups = self.setups()
        before = tree_digest(self.sites)
        status, results = self.play(setups, "--check")
        self.assertEqual(status, 0, results)
        self.assertEqual(tree_digest(self.sites), before, "check mode changed nothing")
        self.assertTrue(all(result["changed"] for result in results), results)
        self.assertTrue(all(result["report"]["dry_run"] for result in results))
        # The real runs: every set-up changes at first; a first AUTOEXEC.BAT on an empty C:
        # gets its line end on the second; by the third nothing changes.
        changed = []
        for _ in range(3):
            status, results = self.play(setups)
            self.assertEqual(status, 0, results)
            changed.append([result["changed"] for result in results])
        self.assertEqual(changed[0], [True] * len(setups))
        self.assertEqual(changed[2], [False] * len(setups), changed)
        config = os.path.join(self.sites, "own", "c", "CONFIG.SYS")
        with open(config, "rb") as f:
            self.assertIn(b"DEVICE=C:\\LQ50\\GSS\\HPGLPLTR.SYS\r\n", f.read())
        # Check mode on the installed set-ups: no change, to tell or to make.
        settled = tree_digest(self.sites)
        status, results = self.play(setups, "--check")
        self.assertEqual(status, 0)
        self.assertEqual([result["changed"] for result in results], [False] * len(setups))
        self.assertEqual(tree_digest(self.sites), settled)

    def test_diff_mode_shows_each_files_lines_before_and_after(self):
        setups = self.setups(with_image=False)
        for options in (["--check", "--diff"], ["--diff"]):
            with self.subTest(options=options):
                status, results = self.play(setups, *options)
                self.assertEqual(status, 0, results)
                diffs = {diff.get("before_header"): diff for diff in results[1]["diff"]
                         if "before_header" in diff}
                config = [diff for header, diff in diffs.items()
                          if header.startswith("C:\\CONFIG.SYS")]
                self.assertEqual(len(config), 1, results[1]["diff"])
                self.assertEqual(config[0]["before"], "FILES=30\nBUFFERS=20\n")
                self.assertIn("DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\n", config[0]["after"])
                # The copies are told, with no lines.
                prepared = "".join(diff.get("prepared", "") for diff in results[1]["diff"])
                self.assertIn("copy of HPGLPLTR.SYS", prepared)

    def test_a_failing_step_fails_the_task_with_its_reason(self):
        setups = self.setups(with_image=False)
        os.makedirs(os.path.join(self.sites, "own", "c", "CONFIG.SAV"))
        setups[1]["backup"] = True
        status, results = self.play(setups)
        self.assertNotEqual(status, 0)
        self.assertFalse(results[0].get("failed", False), results[0])
        self.assertTrue(results[1]["failed"])
        self.assertEqual(results[1]["exit_status"], 3)
        self.assertIn("backup of CONFIG.SYS C:\\CONFIG.SAV: ", results[1]["msg"])
        # The other steps of that set-up were still made.
        self.assertTrue(results[1]["changed"])

    def test_an_emulators_set_up_is_read_and_edited(self):
        os.makedirs(os.path.join(self.sites, "staging", "c"))
        conf = self.write("sites/staging/dosbox.conf", (
            '[autoexec]\nmount c "%s"\nmount a "%s"\n' %
            (os.path.join(self.sites, "staging", "c"), os.path.join(self.work, "disk"))).encode())
        setups = [{"setup": conf, "emulator": "dosbox-staging", "edit_setup": True}]
        changed = []
        for _ in range(3):
            status, results = self.play(setups)
            self.assertEqual(status, 0, results)
            changed.append(results[0]["changed"])
        self.assertEqual((changed[0], changed[2]), (True, False))
        self.assertEqual(results[0]["report"]["setup"]["files"], [conf])
        with open(conf, "rb") as f:
            self.assertIn(b"call C:\\AUTOEXEC.BAT", f.read())

    def test_ansible_doc_renders_the_documentation(self):
        module = "razadaruz.installer.gss_drivers"
        run = subprocess.run(["ansible-doc", "--json", module], env=self.environment,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        doc = json.loads(run.stdout)[module]
        self.assertEqual(set(doc["doc"]["options"]),
                         {"drives", "partition", "setup", "emulator", "settings", "fields",
                          "copy_from", "backup", "edit_setup", "state", "executable"})
        self.assertIn("razadaruz.installer.gss_drivers:", doc["examples"])
        self.assertIn("steps", doc["return"])
        # And as text, for people.
        run = subprocess.run(["ansible-doc", module], env=self.environment,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"EXAMPLES:", run.stdout)
        self.assertIn(b"RETURN VALUES:", run.stdout)

    def test_state_absent_takes_the_installation_back_out(self):
        help_text = subprocess.run([PROGRAM, "--help"], capture_output=True, text=True).stdout
        if "--uninstall" not in help_text:
            self.skipTest("this razadaruz has no --uninstall")
        setups = self.setups()
        original = tree_digest(self.sites)
        for _ in range(2):
            self.assertEqual(self.play(setups)[0], 0)
        status, results = self.play(setups, "--check", state="absent")
        self.assertEqual(status, 0, results)
        self.assertTrue(all(result["changed"] for result in results))
        status, results = self.play(setups, state="absent")
        self.assertEqual(status, 0, results)
        self.assertTrue(all(result["changed"] for result in results))
        status, results = self.play(setups, state="absent")
        self.assertEqual([result["changed"] for result in results], [False] * len(setups))
        # The set-up with startup files of its own (CR LF) has them back byte for byte.
        now = tree_digest(self.sites)
        for name in ("own/c/CONFIG.SYS", "own/c/AUTOEXEC.BAT"):
            self.assertEqual(now.get(name), original[name], name)


if __name__ == "__main__":
    unittest.main()
