"""The emulators' set-ups read by the real program: each rule of the DOSBox family's mount lines,
86Box's and PCem's machines, and --list-setups, through --complete, --dry-run and the screens.

Every run has a home folder of its own (HOME, no XDG variable), so that no set-up of the
machine's user is read. The configurations are the fixtures of setups/testdata, written as
each emulator writes its own, with the user's lines added.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import disk_images  # noqa: E402

PROGRAM = os.path.abspath(os.environ.get("RAZADARUZ_BINARY", "build/razadaruz"))
TESTDATA = os.path.join(HERE, "..", "..", "setups", "testdata")
DRIVERS = {"GSSCGI.SYS": b"MZ\x00base", "EPSONLQC.SYS": b"\xff\xff\xff\xff\x00\x80lq"}
CONFIG_LINE = b"DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS"


def fixture(name, added=""):
    with open(os.path.join(TESTDATA, name)) as f:
        return f.read() + added


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(text, bytes) else "w") as f:
        f.write(text)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SetupRun(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="razadaruz_setups_")
        self.addCleanup(scratch.cleanup)
        self.root = scratch.name
        self.home = os.path.join(self.root, "home")
        self.work = os.path.join(self.root, "w")
        os.makedirs(self.home)
        os.makedirs(self.work)

    def run_program(self, *args):
        environment = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        environment["HOME"] = self.home
        return subprocess.run([PROGRAM, *args], cwd=self.work, env=environment,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60)

    def complete(self, *args):
        return self.run_program("--complete", "--settings", os.path.join(self.root, "r.set"),
                                *args)

    def need_mtools(self):
        missing = disk_images.missing_tools()
        if missing:
            self.skipTest("%s not installed" % ", ".join(missing))


class DosboxFamily(SetupRun):
    def test_staging_paths_with_pr_are_from_the_configuration_folder(self):
        write(os.path.join(self.work, "o", "game.conf"),
              fixture("dosbox-staging.conf", "mount c drive_c -pr\n"))
        os.makedirs(os.path.join(self.work, "o", "drive_c"))
        run = self.complete("--setup", "o/game.conf")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(CONFIG_LINE, read(os.path.join(self.work, "o", "drive_c", "CONFIG.SYS")))
        self.assertFalse(os.path.exists(os.path.join(self.work, "drive_c")))
        self.assertIn("Set-up read (dosbox-staging): %s/o/game.conf\n" % self.work, run.stdout)

    def test_an_overlay_is_read_first_and_takes_every_write(self):
        base = os.path.join(self.work, "base")
        overlay = os.path.join(self.work, "ovl")
        write(os.path.join(base, "CONFIG.SYS"), b"FILES=30\r\n")
        write(os.path.join(base, "AUTOEXEC.BAT"), b"@ECHO OFF\r\n")
        write(os.path.join(overlay, "CONFIG.SYS"), b"FILES=40\r\n")
        write(os.path.join(self.work, "dosbox.conf"),
              fixture("dosbox-staging.conf", "mount c base\nmount c ovl -t overlay\n"))
        # The dry run shows the file DOSBox shows: the overlay's.
        dry = self.complete("--setup", "dosbox-staging", "--dry-run")
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertIn("+++ C:\\CONFIG.SYS\t%s/CONFIG.SYS\n" % overlay, dry.stdout)
        self.assertIn("\n FILES=40\n", dry.stdout)
        self.assertIn("+++ C:\\AUTOEXEC.BAT\t%s/AUTOEXEC.BAT\n" % overlay, dry.stdout)
        run = self.complete("--setup", "dosbox-staging")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(CONFIG_LINE, read(os.path.join(overlay, "CONFIG.SYS")))
        self.assertIn(b"FILES=40", read(os.path.join(overlay, "CONFIG.SYS")))
        self.assertTrue(os.path.isfile(os.path.join(overlay, "LQ50", "GSS", "CGI.CFG")))
        # The folder beneath is as it was.
        self.assertEqual(sorted(os.listdir(base)), ["AUTOEXEC.BAT", "CONFIG.SYS"])
        self.assertEqual(read(os.path.join(base, "CONFIG.SYS")), b"FILES=30\r\n")

    def test_automount_gives_drives_before_autoexec(self):
        write(os.path.join(self.work, "dosbox.conf"), fixture("dosbox-staging.conf"))
        os.makedirs(os.path.join(self.work, "drives", "c"))
        run = self.complete("--setup", "dosbox-staging")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(CONFIG_LINE, read(os.path.join(self.work, "drives", "c", "CONFIG.SYS")))
        # Off, the configuration mounts no drive: a usage error, nothing written.
        write(os.path.join(self.work, "dosbox.conf"),
              fixture("dosbox-staging.conf") + "[dosbox]\nautomount = off\n")
        shutil.rmtree(os.path.join(self.work, "drives"))
        os.makedirs(os.path.join(self.work, "drives", "c"))
        run = self.complete("--setup", "dosbox-staging")
        self.assertEqual(run.returncode, 2)
        self.assertIn("mounts no drive (neither automount nor [autoexec])", run.stderr)
        self.assertEqual(os.listdir(os.path.join(self.work, "drives", "c")), [])

    def test_staging_mounts_a_disk_image_with_mount(self):
        self.need_mtools()
        image = os.path.join(self.work, "hdd.img")
        offset = disk_images.make_hard_disk_image(image, 4096, {"CONFIG.SYS": b"FILES=30\r\n"})
        write(os.path.join(self.work, "s.conf"), fixture("dosbox-staging.conf", "mount c hdd.img\n"))
        run = self.complete("--setup", "s.conf")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(CONFIG_LINE, disk_images.read_file(image, offset, "CONFIG.SYS"))
        # DOSBox 0.74 refuses the same line, and so the set-up gives no drive.
        run = self.complete("--setup", "s.conf", "--emulator", "dosbox")
        self.assertEqual(run.returncode, 2)
        self.assertIn("not a folder: skipped, as DOSBox 0.74 refuses it", run.stderr)

    def test_layers_of_staging_and_the_first_file_of_dosbox_x(self):
        primary = os.path.join(self.home, ".config", "dosbox", "dosbox-staging.conf")
        write(primary, fixture("dosbox-staging.conf", "mount c ~/c\n"))
        write(os.path.join(self.work, "dosbox.conf"), "[autoexec]\nmount d d\n")
        write(os.path.join(self.work, "dosbox-x.conf"), fixture("dosbox-x.conf", "mount c x\n"))
        for name in ("c", "w/d", "w/x"):
            os.makedirs(os.path.join(self.root, "home" if name == "c" else "", name),
                        exist_ok=True)
        run = self.complete("--setup", "dosbox-staging", "--dry-run")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Set-up read (dosbox-staging): %s, then %s/dosbox.conf\n"
                      % (primary, self.work), run.stdout)
        self.assertIn("\t%s/c/CONFIG.SYS\n" % self.home, run.stdout)
        run = self.complete("--setup", "dosbox-x", "--dry-run")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("Set-up read (DOSBox-X): %s/dosbox-x.conf\n" % self.work, run.stdout)
        self.assertIn("\t%s/x/CONFIG.SYS\n" % self.work, run.stdout)

    def test_a_drive_option_wins_over_the_setups(self):
        write(os.path.join(self.work, "dosbox.conf"), fixture("dosbox-x.conf", "mount c x\n"))
        os.makedirs(os.path.join(self.work, "x"))
        os.makedirs(os.path.join(self.work, "mine"))
        run = self.complete("--setup", "dosbox-x", "--drive", "C=mine")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(os.listdir(os.path.join(self.work, "x")), [])
        self.assertIn(CONFIG_LINE, read(os.path.join(self.work, "mine", "CONFIG.SYS")))

    def test_refused_setups_are_usage_errors(self):
        write(os.path.join(self.work, "plain.conf"), "[autoexec]\nmount c c\n")
        cases = [
            (["--setup", "no/such.conf"], "cannot read the emulator set-up %s/no/such.conf: "
             "No such file or directory" % self.work),
            (["--setup", "plain.conf"], "cannot tell which DOSBox %s/plain.conf is for" % self.work),
            (["--setup", "dosbox"], "DOSBox 0.74 would load no configuration: none of "),
            (["--setup", "86box:AT"], "there is no 86Box machine AT in %s/.local/share/86Box/"
             "Virtual Machines" % self.home),
            (["--setup", "a", "--emulator", "bochs"], "--emulator needs one of dosbox"),
        ]
        for args, error in cases:
            with self.subTest(args=args):
                run = self.complete(*args)
                self.assertEqual(run.returncode, 2)
                self.assertIn(error, run.stderr)
                self.assertEqual(run.stdout, "")
        self.assertEqual(sorted(os.listdir(self.work)), ["plain.conf"])


class Machines(SetupRun):
    def setUp(self):
        super().setUp()
        self.need_mtools()

    def machine(self, config):
        folder = os.path.join(self.home, ".local", "share", "86Box", "Virtual Machines", "AT")
        write(os.path.join(folder, "86box.cfg"), config)
        os.makedirs(os.path.join(folder, "disks"))
        os.makedirs(os.path.join(folder, "floppies"))
        image = os.path.join(folder, "disks", "dos.img")
        offset = disk_images.make_hard_disk_image(image, 4096, {"CONFIG.SYS": b"FILES=30\r\n"})
        disk_images.make_floppy_image(os.path.join(folder, "floppies", "gss.img"), DRIVERS)
        return folder, image, offset

    def test_an_86box_machine_relative_images_and_a_write_protected_floppy(self):
        folder, image, offset = self.machine(fixture("86box.cfg"))
        floppy = os.path.join(folder, "floppies", "gss.img")
        before = disk_images.digest(floppy)
        run = self.complete("--setup", "86box:AT", "--copy-from", "A:\\")
        self.assertEqual(run.returncode, 0, run.stderr + run.stdout)
        self.assertIn(CONFIG_LINE, disk_images.read_file(image, offset, "CONFIG.SYS"))
        self.assertEqual(disk_images.read_file(image, offset, "LQ50/GSS/GSSCGI.SYS"),
                         DRIVERS["GSSCGI.SYS"])
        self.assertEqual(disk_images.digest(floppy), before)
        self.assertIn("Set-up read (86Box): %s/86box.cfg\n" % folder, run.stdout)

    def test_a_write_protected_hard_disk_is_not_written(self):
        folder, image, offset = self.machine(
            fixture("86box.cfg").replace("hdd_01_fn = disks/dos.img",
                                         "hdd_01_fn = wp://disks/dos.img"))
        before = disk_images.digest(image)
        run = self.complete("--setup", folder)
        self.assertEqual(run.returncode, 3, run.stderr + run.stdout)
        self.assertIn("the disk image is write-protected in the emulator's set-up", run.stdout)
        self.assertEqual(disk_images.digest(image), before)

    def test_a_pcem_machine_by_name(self):
        images = os.path.join(self.root, "img")
        os.makedirs(images)
        image = os.path.join(images, "dos.img")
        offset = disk_images.make_hard_disk_image(image, 4096, {"CONFIG.SYS": b"FILES=30\r\n"})
        write(os.path.join(self.home, ".pcem", "configs", "at.cfg"),
              fixture("pcem.cfg").replace("@DIR@", images))
        run = self.complete("--setup", "pcem:at", "--dry-run")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("+++ C:\\CONFIG.SYS\t%s" % image, run.stdout)
        self.assertIn("Set-up read (PCem): %s/.pcem/configs/at.cfg\n" % self.home, run.stdout)
        self.assertEqual(disk_images.read_file(image, offset, "CONFIG.SYS"), b"FILES=30\r\n")


class ListSetups(SetupRun):
    def test_one_setup_of_each_emulator_in_a_fake_home(self):
        run = self.run_program("--list-setups")
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stdout.count("\n"), 1)
        self.assertTrue(run.stdout.startswith("No emulator set-up found; looked in %s/.local/"
                                              "share/86Box/Virtual Machines, " % self.home))
        write(os.path.join(self.home, ".local/share/86Box/Virtual Machines/AT/86box.cfg"),
              fixture("86box.cfg"))
        write(os.path.join(self.home, ".pcem/configs/at.cfg"),
              fixture("pcem.cfg").replace("@DIR@", "/pc"))
        write(os.path.join(self.home, ".dosbox/dosbox-0.74-3.conf"),
              fixture("dosbox-0.74-3.conf", "mount c ~/dos\n"))
        write(os.path.join(self.home, ".config/dosbox/dosbox-staging.conf"),
              fixture("dosbox-staging.conf", "mount a ~/a -t floppy\n"))
        write(os.path.join(self.home, ".config/dosbox-x/dosbox-x-2024.03.01.conf"),
              fixture("dosbox-x.conf", "mount c ~/x\n"))
        run = self.run_program("--list-setups")
        self.assertEqual(run.returncode, 0, run.stderr)
        machine = self.home + "/.local/share/86Box/Virtual Machines/AT"
        self.assertEqual(run.stdout.splitlines(), [
            "\t".join(["86box", "AT", machine + "/86box.cfg", machine + "/disks/dos.img",
                       machine + "/floppies/gss.img"]),
            "\t".join(["pcem", "at", self.home + "/.pcem/configs/at.cfg", "/pc/dos.img",
                       "/pc/gss.img"]),
            "\t".join(["dosbox", "dosbox-0.74-3", self.home + "/.dosbox/dosbox-0.74-3.conf",
                       self.home + "/dos", "-"]),
            "\t".join(["dosbox-staging", "dosbox-staging",
                       self.home + "/.config/dosbox/dosbox-staging.conf", "-", self.home + "/a"]),
            "\t".join(["dosbox-x", "dosbox-x-2024.03.01",
                       self.home + "/.config/dosbox-x/dosbox-x-2024.03.01.conf",
                       self.home + "/x", "-"]),
        ])


class DosboxOwnFile(unittest.TestCase):
    def test_the_fixture_is_the_file_debians_dosbox_writes(self):
        if shutil.which("dosbox") is None:
            self.skipTest("dosbox is not installed (apt-get install dosbox)")
        with tempfile.TemporaryDirectory(prefix="razadaruz_dosbox_home_") as home:
            environment = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy",
                               SDL_AUDIODRIVER="dummy")
            subprocess.run(["timeout", "-k", "5", "60", "dosbox", "-noconsole", "-c", "exit"],
                           cwd=home, env=environment, stdin=subprocess.DEVNULL,
                           capture_output=True)
            written = os.path.join(home, ".dosbox", "dosbox-0.74-3.conf")
            self.assertTrue(os.path.isfile(written), os.listdir(home))
            self.assertEqual(read(written), read(os.path.join(TESTDATA, "dosbox-0.74-3.conf")))


if __name__ == "__main__":
    unittest.main()
