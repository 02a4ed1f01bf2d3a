/*
 * Feeds small configuration texts, and a few real files, to the functions of setups/dosbox_conf.h
 * and compares the drives and notes that come out. The first two tests go from text or file to
 * mounts, the third merges those mounts into drives given on the command line, and the last asks
 * whether the lines start a drive's AUTOEXEC.BAT. Most checks are tables of cases run in one loop,
 * with SCOPED_TRACE naming the case that fails. Mounts are compared as one string, so a wrong
 * order, letter, kind or path shows up in a single comparison.
 */
#include "setups/dosbox_conf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

// A mount as "C folder /path" or "A image /path", to compare in one string.
std::string mounts_of(const DosboxConf& conf) {
  // Keeps the order of `conf.mounts`, so the expected strings also fix the order in which lines
  // take effect. Each kind other than folder is written as "image".
  std::string text;
  for (const DosboxMount& mount : conf.mounts) {
    if (!text.empty()) text += "; ";
    text += std::string(1, mount.letter) +
            (mount.kind == DosboxDriveKind::folder ? " folder " : " image ") + mount.path;
  }
  return text;
}

// Parses with a fixed home and working directory, so "~/dosbox/c" must become /home/u/dosbox/c and
// "games" must become /work/here/games. `file` is set before the call because the notes begin with
// it, as in "my.conf:3:".
DosboxConf parse(const std::string& contents) {
  DosboxConf conf;
  conf.file = "my.conf";
  parse_dosbox_conf(contents, "/home/u", "/work/here", &conf);
  return conf;
}

TEST(DosboxConf, MountLinesToDrives) {
  const struct {
    const char* name;
    std::string contents;
    std::string mounts;
    std::vector<std::string> notes;  // a piece of each note, in order
  } cases[] = {
      {"bare, home and relative paths",
       "[autoexec]\nmount c ~/dosbox/c\nmount d games\n",
       "C folder /home/u/dosbox/c; D folder /work/here/games",
       {}},
      {"quoted path with blanks, CR LF, blanks around",
       "[autoexec]\r\n  mount C \"/home/u/my dos/c\"  \r\nmount e \"~/two  blanks\"\r\n",
       "C folder /home/u/my dos/c; E folder /home/u/two  blanks",
       {}},
      {"commands and letters in any case, letter with colon, @",
       "[AutoExec]\nMOUNT c: /c\n@Mount.com b /b\nIMGMOUNT A /f.img -T FLOPPY\n",
       "C folder /c; B folder /b; A image /f.img",
       {}},
      {"options before, between and after; other options ignored",
       "[autoexec]\nmount -t floppy a /floppy\nmount c /c -freesize 1024 -label WORK\n"
       "mount -u d\nmount d /d -t dir -ro\nmount e -t hdd /e\n",
       "A folder /floppy; C folder /c; D folder /d; E folder /e",
       {}},
      {"a quoted option-looking word is a path",
       "[autoexec]\nmount c \"-t\"\n",
       "C folder /work/here/-t",
       {}},
      {"only [autoexec] counts, every [autoexec] section, comments skipped",
       "[sdl]\nmount x /not\n[autoexec]\n# mount y /comment\nmount c /c\n[dos]\nmount z /z\n"
       "[autoexec]\nmount d /d\n",
       "C folder /c; D folder /d",
       {}},
      {"the first mount of a letter stays, unmounting frees it",
       "[autoexec]\nmount c /first\nmount C /second\nmount d /d1\nmount -u d\nmount d /d2\n",
       "C folder /first; D folder /d2",
       {"my.conf:3: C: is mounted already by line 2"}},
      {"CD-ROMs and ISO images are skipped with a note",
       "[autoexec]\nmount d /media/cdrom -t cdrom\nimgmount e /x/game.iso -t iso\n"
       "imgmount f /x/disc.cue\nmount c /c\n",
       "C folder /c",
       {"my.conf:2: D: is a CD-ROM", "my.conf:3: E: is a CD-ROM", "my.conf:4: F: is a CD-ROM"}},
      {"a disk mounted by number, for booting, is skipped with the --drive to give",
       "[autoexec]\nmount d /d\nimgmount 2 ~/pc/hdd.img -size 512,63,16,142\nboot -l c\n",
       "D folder /d",
       {"imgmount 2 mounts /home/u/pc/hdd.img as a disk to boot from, not as a drive letter: "
        "skipped; give the image with --drive C=/home/u/pc/hdd.img instead"}},
      {"an image at a letter is an image drive, hdd by default",
       "[autoexec]\nimgmount c /pc/hdd.img\nimgmount a /pc/floppy.img -t floppy\n",
       "C image /pc/hdd.img; A image /pc/floppy.img",
       {}},
      {"bad letters, missing paths and unknown types",
       "[autoexec]\nmount\nmount cd /x\nmount c\n"
       "mount o /o -t overlay\nmount 9 /x\n",
       "",
       {"'cd' is not a drive letter", "mount c names no folder", "-t overlay",
        "'9' is not a drive letter"}},
      {"an empty path in quotes names no folder or image, and the letter stays free",
       "[autoexec]\nmount c \"\"\nimgmount a \"\" -t floppy\nmount c /c\n",
       "C folder /c",
       {"my.conf:2: mount c names no folder", "my.conf:3: imgmount a names no image"}},
      {"a fork's file: its own comments, flags and value options",
       "[dosbox]\nautoexec_section = join\n\n[autoexec]\n# Each line in this section is executed"
       " at startup as a DOS command.\nMOUNT C \"/home/u/DOS Games\" -nocachedir -q\n"
       "mount a ~/gss -t floppy -ro\nimgmount d \"/x/my cd.iso\" -t iso -fs iso\n"
       "imgmount e /x/e.img -ide 1m\n",
       "C folder /home/u/DOS Games; A folder /home/u/gss; E image /x/e.img",
       {"D: is a CD-ROM (/x/my cd.iso)"}},
      {"a file mounted as a folder is refused, and the letter stays free",
       "[autoexec]\nmount c " + std::string(RAZADARUZ_SOURCE_DIR) + "/CMakeLists.txt\nmount c /c\n",
       "C folder /c",
       {"my.conf:2: mount c names the file " + std::string(RAZADARUZ_SOURCE_DIR) +
        "/CMakeLists.txt, not a folder: skipped"}},
      {"no [autoexec] at all", "[dosbox]\nmemsize=16\nmount c /c\n", "", {}},
  };
  // The cases share nothing: each gets a fresh DosboxConf from parse(), so no letter taken in one
  // case is taken in the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DosboxConf conf = parse(c.contents);
    EXPECT_EQ(mounts_of(conf), c.mounts);
    // Has to be an ASSERT: the loop below indexes `conf.notes` by the expected count, and a
    // shorter list would be read past its end. It also means that a wrong count ends the test
    // before the later cases run.
    ASSERT_EQ(conf.notes.size(), c.notes.size());
    // Looks for a piece of each note rather than the whole, so the wording around it may change,
    // but note i must still belong to expectation i.
    for (size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_NE(conf.notes[i].find(c.notes[i]), std::string::npos) << conf.notes[i];
  }
}

TEST(DosboxConf, ReadsTheFileAsDebiansDosboxWritesItOrSaysWhyNot) {
  // The names further down, such as "fifo.conf", are relative, and mkfifo resolves its name
  // against the current directory of the process. The temporary folder therefore has to be entered
  // before them and left only at the end.
  TemporaryFolder folder = enter_temporary_folder();
  DosboxConf conf;
  std::string error;
  ASSERT_TRUE(read_dosbox_conf(
      std::string(RAZADARUZ_SOURCE_DIR) + "/setups/testdata/dosbox_default_with_mounts.conf",
      "/home/u", folder.path, &conf, &error))
      << error;
  // The CD-ROM line of the test file must leave a note and no mount, which is why two drives and
  // one note are expected.
  EXPECT_EQ(mounts_of(conf), "C folder /home/u/dosbox/c; A folder /home/u/gss-disk");
  ASSERT_EQ(conf.notes.size(), 1u);
  EXPECT_NE(conf.notes[0].find("D: is a CD-ROM (/media/cdrom)"), std::string::npos);

  const struct {
    // Serves as the trace label and, with ".conf" added, as the file name, so the expected errors
    // contain it: "missing" is read as missing.conf.
    const char* name;
    const char* contents;  // null: no file at all
    const char* error;
  } failures[] = {
      {"missing", nullptr, "cannot read the DOSBox configuration missing.conf: No such file"},
      {"no autoexec", "[dosbox]\nmemsize=16\n", "has no [autoexec] section, so it mounts no drive"},
      {"nothing mounted", "[autoexec]\n# mount c /c\nmount d /cd -t cdrom\n",
       "mounts no drive in its [autoexec] section\n  nothing mounted.conf:3: D: is a CD-ROM"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    const std::string path = std::string(c.name) + ".conf";
    // A null `contents` writes nothing, which is how the "missing" case gets a path with no file
    // behind it.
    if (c.contents != nullptr) write_host_file_for_test(folder.path + "/" + path, c.contents);
    // Cleared before each read so that a message left by the case before cannot satisfy the search
    // below.
    error.clear();
    // The same `conf` goes in each time, after a read that gave it two mounts. Drives left from an
    // earlier file must not count for a new one, or "nothing mounted" would succeed.
    EXPECT_FALSE(read_dosbox_conf(path, "/home/u", folder.path, &conf, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // A folder is there to be opened, unlike a missing file, so it has its own check that the reason
  // names it as a directory.
  error.clear();
  EXPECT_FALSE(read_dosbox_conf(folder.path, "/home/u", folder.path, &conf, &error));
  EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
  // Neither a FIFO that nobody writes nor a device without end is waited on or read.
  ASSERT_EQ(mkfifo("fifo.conf", 0600), 0);
  // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reaches
  // an end. If the file type were not checked first, this loop would hang instead of failing an
  // expectation.
  for (const char* path : {"fifo.conf", "/dev/zero"}) {
    SCOPED_TRACE(path);
    error.clear();
    EXPECT_FALSE(read_dosbox_conf(path, "/home/u", folder.path, &conf, &error));
    EXPECT_EQ(error, std::string("cannot read the DOSBox configuration ") + path +
                         ": it is not a regular file");
  }
  leave_temporary_folder(folder);
}

// Runs the merge twice over the same configuration, which mounts A: to D: and leaves E: free for
// the failing case.
TEST(DosboxConf, DriveOptionsWinAndImagesAreDrivesLikeFolders) {
  const DosboxConf conf = parse(
      "[autoexec]\nmount c /conf/c\nmount a /conf/a\nimgmount d /d.img\n"
      "imgmount b /b.img -t floppy\n");
  // The braces zero the whole struct, so `any` starts false and no partition is set; the check of
  // `any` below then shows that the merge itself sets it.
  DriveSpecs given{};
  // Index 0 is A:, a letter the configuration mounts too, so this is the one conflict: /given/a
  // must stay and /conf/a must be dropped.
  given.paths[0] = "/given/a";
  std::string error;
  EXPECT_TRUE(apply_dosbox_conf(conf, &given, &error)) << error;
  EXPECT_TRUE(given.any);
  EXPECT_EQ(given.paths[0], "/given/a");
  EXPECT_EQ(given.paths[1], "/b.img");
  EXPECT_EQ(given.paths['C' - 'A'], "/conf/c");
  EXPECT_EQ(given.paths['D' - 'A'], "/d.img");
  EXPECT_EQ(given.paths['E' - 'A'], "");

  // A --partition is for a drive that one or the other gives.
  given = DriveSpecs{};
  // D: is known only from the configuration and F: only from `given`, so together they show that a
  // partition number is accepted from either source.
  given.partitions['D' - 'A'] = 2;
  given.paths['F' - 'A'] = "/given/f.img";
  given.partitions['F' - 'A'] = 1;
  EXPECT_TRUE(apply_dosbox_conf(conf, &given, &error)) << error;
  // Index 4, E:, has no path in `given` and no mount in the configuration. This one addition must
  // turn the call that has just succeeded into a failure.
  given.partitions['E' - 'A'] = 3;
  EXPECT_FALSE(apply_dosbox_conf(conf, &given, &error));
  EXPECT_EQ(error, "--partition E=3: drive E: is given neither by --drive nor by my.conf");
}

// The answer depends on state built up line by line: which drives are mounted, which one is
// current and which directory is current on it. For "c:", "cd games", "cd ..", "autoexec" the
// directory goes from the root to GAMES and back, so the batch in the root is found; without the
// "cd .." it is not.
TEST(DosboxConf, TellsWhetherAutoexecRunsTheBootDrivesBatch) {
  const struct {
    // The lines without their header, which the loop puts in front, as lines outside [autoexec]
    // would not count.
    const char* autoexec;
    char drive;
    bool runs;
  } cases[] = {
      {"mount c /c\nc:\ncall autoexec.bat\n", 'C', true},
      {"mount c /c\nC:\nAUTOEXEC\n", 'C', true},
      {"mount c /c\n@call C:\\AUTOEXEC.BAT\n", 'C', true},
      {"mount c /c\nc:\\autoexec.bat\n", 'C', true},
      {"mount c /c\nmount d /d\nd:\nautoexec.bat\n", 'C', false},  // D:'s, not C:'s
      {"mount c /c\ncall autoexec.bat\n", 'C', false},             // still on Z:
      {"mount c /c\nc:\n# call autoexec.bat\n", 'C', false},
      {"mount c /c\nc:\nrem autoexec.bat\n", 'C', false},
      {"mount d /d\nd:\ncall autoexec.bat\n", 'D', true},
      // A name without a backslash is looked for in the current directory, which cd moves.
      {"mount c /c\nc:\ncd \\games\nautoexec\n", 'C', false},
      {"mount c /c\nc:\ncd games\ncd ..\nautoexec\n", 'C', true},
      {"mount c /c\nc:\ncd\\games\ncall c:autoexec.bat\n", 'C', false},
      {"mount c /c\nc:\nCD GAMES\ncall \\autoexec.bat\n", 'C', true},
      {"mount c /c\nc:\nchdir games\ncd..\nautoexec.bat\n", 'C', true},
      {"mount c /c\ncd c:\\games\nc:\nautoexec\n", 'C', false},
      {"mount c /c\nc:\ncd games\ncd \\\nautoexec\n", 'C', true},
      // Before its mount line the drive is not there: the call fails, and so does "c:".
      {"call c:\\autoexec.bat\nmount c /c\n", 'C', false},
      {"c:\nmount c /c\nautoexec\n", 'C', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autoexec);
    EXPECT_EQ(dosbox_autoexec_runs_batch(parse(std::string("[autoexec]\n") + c.autoexec), c.drive),
              c.runs);
  }
  // The line the report offers is one that counts.
  EXPECT_TRUE(dosbox_autoexec_runs_batch(
      parse("[autoexec]\nmount c /c\n" + dosbox_autoexec_call_line('c') + "\n"), 'C'));
}

}  // namespace
}  // namespace razadaruz
