/*
 * Each test writes emulator configurations into a scratch tree, runs read_setup or list_setups on
 * it, and compares the drives, files, notes or messages with expected text. Tests whose rows need
 * a tree of their own call TearDown and SetUp between rows, then make() the row's files. The
 * scratch root differs between runs, so shown() puts "~" in its place before a comparison.
 * Fixtures supply the bulk of the configurations, and the rows append the lines that matter to
 * them.
 */
#include "setups/setup_formats.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

// The build must define RAZADARUZ_SOURCE_DIR as a string.
const std::string testdata = std::string(RAZADARUZ_SOURCE_DIR) + "/setups/testdata/";

// A fixture as its emulator wrote it, with `added` after it (the user's own lines).
std::string fixture(const std::string& name, const std::string& added = "") {
  // The added text falls into the section the fixture ends with, which for the DOSBox fixtures is
  // [autoexec]. A row that needs a setting of another section opens that section again after its
  // mounts.
  return host_file_for_test(testdata + name) + added;
}

// A scratch tree: the user's home folder "home" (its XDG folders the defaults), the working
// directory "w", and no system data folder of the emulators' own.
class SetupFormatsTest : public ::testing::Test {
 protected:
  // "home" and "w" are made for every tree, as places() names them even when a row puts no file
  // there.
  void SetUp() override {
    folder = enter_temporary_folder();
    root = folder.path;
    ::mkdir((root + "/home").c_str(), 0777);
    ::mkdir((root + "/w").c_str(), 0777);
  }
  // Also called by the tests between rows, so each enter_temporary_folder must have exactly one
  // leave_temporary_folder.
  void TearDown() override { leave_temporary_folder(folder); }

  // The second argument is XDG_CONFIG_HOME, null for unset, so that configurations are looked for
  // below "home". The layer test passes a folder there to see them move.
  SetupPlaces places() const {
    return setup_places((root + "/home").c_str(), nullptr, nullptr, (root + "/share").c_str(),
                        root + "/w");
  }
  // Writes each file (a path below the scratch tree) and makes each folder (a path ending in
  // "/"); "@DIR@" in a file stands for the scratch tree's folder "img".
  void make(const std::map<std::string, std::string>& files) const {
    // A path must not be empty, as its last character is looked at.
    for (const auto& [path, contents] : files) {
      // "w/drives/c/" becomes the file "w/drives/c/.keep", and the folder comes into being with
      // it.
      if (path.back() == '/') {
        write_host_file_for_test(root + "/" + path + ".keep", "");
        continue;
      }
      // A PCem file holds absolute paths: to the scratch tree's "img".
      std::string text = contents;
      // The search goes on from the place just replaced until no mark is left, which ends only
      // because the scratch root does not itself contain "@DIR@".
      for (size_t at = text.find("@DIR@"); at != std::string::npos; at = text.find("@DIR@", at))
        text.replace(at, 5, root + "/img");
      write_host_file_for_test(root + "/" + path, text);
    }
  }
  // The drives as "C folder PATH; A image PATH (write-protected)", the scratch root as "~".
  std::string drives(const EmulatorSetup& setup) const {
    // The drives are written in the order the set-up holds them, so an expected text checks that
    // order too: "C ...; A ..." does not match the same drives the other way round.
    std::string text;
    for (const SetupDrive& drive : setup.drives) {
      if (!text.empty()) text += "; ";
      // Indexed by the value of SetupDriveKind, so the order here must follow the enum's: folder,
      // image, overlay. A further kind needs its word added, or the index runs past the end.
      static const char* const kinds[] = {" folder ", " image ", " overlay "};
      text +=
          std::string(1, drive.letter) + kinds[static_cast<int>(drive.kind)] + shown(drive.path);
      // `path` is the folder beneath and `overlay` the one laid over it, so "C overlay ~/w/base
      // under ~/w/ovl" has them in that order.
      if (drive.kind == SetupDriveKind::overlay) text += " under " + shown(drive.overlay);
      if (drive.write_protected) text += " (write-protected)";
    }
    return text;
  }
  // Works on a copy, so the set-up keeps its real paths. The loop ends because "~" never contains
  // the root. The user's home folder thus reads "~/home", not "~".
  std::string shown(std::string text) const {
    for (size_t at = text.find(root); at != std::string::npos; at = text.find(root, at))
      text.replace(at, root.size(), "~");
    return text;
  }
  // Joined in the order of `setup.files`, by which the layer test checks which configuration was
  // read first.
  std::string files(const EmulatorSetup& setup) const {
    std::string text;
    for (const std::string& file : setup.files)
      text += (text.empty() ? "" : ", ") + shown(file);
    return text;
  }

  // Kept from SetUp because leave_temporary_folder needs it again.
  TemporaryFolder folder;
  std::string root;
};

TEST_F(SetupFormatsTest, TheMountRulesOfEachMemberOfTheDosboxFamily) {
  const std::string autoexec = "[autoexec]\n";
  const struct {
    const char* name;
    // From a path below the scratch tree to the file's text; a path ending in "/" makes a folder.
    std::map<std::string, std::string> files;
    const char* where;     // --setup
    const char* emulator;  // --emulator
    // Empty when read_setup must refuse the set-up.
    std::string drives;
    // Notes often hold line numbers and paths, so a telling piece is enough. A refused row gives
    // one piece, which is looked for in the error.
    std::vector<std::string> notes;  // a piece of each, in order
  } cases[] = {
      {"-pr is from the folder of the configuration in dosbox-staging",
       {{"w/o/game.conf", fixture("dosbox-staging.conf", "mount c drive_c -pr\n")},
        {"w/o/drive_c/", ""}},
       "o/game.conf",
       "",
       "C folder ~/w/o/drive_c",
       {}},
      {"and in DOSBox-X",
       {{"w/o/x.conf", fixture("dosbox-x.conf", "mount c drive_c -pr\nmount d d\n")}},
       "o/x.conf",
       "",
       "C folder ~/w/o/drive_c; D folder ~/w/d",
       {}},
      {"DOSBox 0.74 has no -pr: from the working directory",
       {{"w/o/old.conf", fixture("dosbox-0.74-3.conf", "mount c drive_c -pr\n")}},
       "o/old.conf",
       "",
       "C folder ~/w/drive_c",
       {}},
      {"dosbox-staging mounts a disk image with mount",
       {{"w/staging.conf",
         fixture("dosbox-staging.conf", "mount c hdd.img\nmount a f.img -t floppy\n")},
        {"w/hdd.img", "x"},
        {"w/f.img", "x"}},
       "staging.conf",
       "dosbox-staging",
       "C image ~/w/hdd.img; A image ~/w/f.img",
       {}},
      {"which DOSBox 0.74 refuses",
       {{"w/old.conf", autoexec + "mount c hdd.img\n"}, {"w/hdd.img", "x"}},
       "old.conf",
       "dosbox",
       "",
       {"old.conf:2: mount c names the file " + std::string("~") +
        "/w/hdd.img, not a folder: skipped, as DOSBox 0.74 refuses it"}},
      {"an overlay: the folder beneath, the overlay over it",
       {{"w/ovl.conf", fixture("dosbox-staging.conf",
                               "mount c base\nmount c ovl -t overlay\nmount d -t overlay x\n")},
        {"w/base/", ""},
        {"w/ovl/", ""}},
       "ovl.conf",
       "",
       "C overlay ~/w/base under ~/w/ovl",
       {"the overlay ~/w/x needs a folder mounted at D: before it"}},
      {"an overlay whose folder is missing leaves the drive as it was",
       {{"w/ovl.conf", fixture("dosbox-x.conf", "mount c base\nmount c nowhere -t overlay\n")}},
       "ovl.conf",
       "",
       "C folder ~/w/base",
       {"the overlay folder ~/w/nowhere of C: does not exist"}},
      {"DOSBox 0.74 knows no overlay",
       {{"w/old.conf", fixture("dosbox-0.74-3.conf", "mount c base\nmount c ovl -t overlay\n")}},
       "old.conf",
       "",
       "C folder ~/w/base",
       {"-t overlay, which the installer does not know"}},
      {"dosbox-staging's automount: drives/x of the working directory, before [autoexec]",
       {{"w/dosbox.conf", fixture("dosbox-staging.conf", "mount c elsewhere\nmount e e\n")},
        {"w/drives/c/", ""},
        {"w/drives/d/", ""},
        {"w/drives/d.conf", "[drive]\noverride_drive = g\n"},
        {"w/drives/x/", ""},
        {"w/drives/x.conf", "[drive]\ntype = cdrom\n"}},
       "dosbox-staging",
       "",
       "C folder ~/w/drives/c; G folder ~/w/drives/d; E folder ~/w/e",
       {"automount makes X: a CD-ROM", "C: is mounted already by automount"}},
      {"and its user's configuration folder",
       {{"home/.config/dosbox/dosbox-staging.conf", fixture("dosbox-staging.conf")},
        {"home/.config/dosbox/drives/c/", ""}},
       "dosbox-staging",
       "",
       "C folder ~/home/.config/dosbox/drives/c",
       {}},
      {"automount off",
       {{"w/dosbox.conf",
         fixture("dosbox-staging.conf", "mount d d\n") + "[dosbox]\nautomount = off\n"},
        {"w/drives/c/", ""}},
       "dosbox.conf",
       "",
       "D folder ~/w/d",
       {}},
      {"DOSBox-X has no automount",
       {{"w/x.conf", fixture("dosbox-x.conf", "mount d d\n")}, {"w/drives/c/", ""}},
       "x.conf",
       "",
       "D folder ~/w/d",
       {}},
      {"DOSBox-X's working directory option: the folder of its configuration",
       {{"w/o/x.conf", fixture("dosbox-x.conf", "mount c c\n") +
                           "[dosbox]\nworking directory option = config\n"}},
       "o/x.conf",
       "",
       "C folder ~/w/o/c",
       {}},
      {"or a folder of its own",
       {{"w/o/x.conf", fixture("dosbox-x.conf", "mount c c\n") +
                           "[dosbox]\nworking directory option = custom\n"
                           "working directory default = ~/dos\n"}},
       "o/x.conf",
       "",
       "C folder ~/home/dos/c",
       {}},
      {"the first mount of a letter wins, mount -u frees it",
       {{"w/x.conf",
         fixture("dosbox-x.conf", "mount c one\nmount c two\nmount -u c\nmount c three\n")}},
       "x.conf",
       "",
       "C folder ~/w/three",
       {"x.conf:50: C: is mounted already by line 49"}},
  };
  // Every row gets a tree of its own: many use the same names, such as w/dosbox.conf, and a file
  // left behind would be loaded by the next row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest has run SetUp before the first row, so the old tree is left before a new one is
    // entered. The last row's tree is left by GoogleTest's own TearDown.
    TearDown();
    SetUp();
    make(c.files);
    // New for each row, so that no drive or note of the row before is counted.
    EmulatorSetup setup;
    std::string error;
    const bool read = read_setup(c.where, c.emulator, places(), &setup, &error);
    // An empty expected text stands for a refusal, so a set-up that is read but gives no drives
    // fails here.
    EXPECT_EQ(read, !c.drives.empty()) << error;
    EXPECT_EQ(drives(setup), c.drives);
    std::vector<std::string> notes = setup.notes;
    // A refusal has its reason in `error`; put in as the only note, it goes through the same
    // comparison as the others.
    if (!read) notes = {shown(error)};
    // Must stop the test on a mismatch, as the loop below uses one index for both lists.
    ASSERT_EQ(notes.size(), c.notes.size()) << (notes.empty() ? "" : notes[0]);
    for (size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_NE(shown(notes[i]).find(c.notes[i]), std::string::npos) << shown(notes[i]);
  }
}

// The files read are checked along with the drives, because the members differ in how they combine
// them. dosbox-staging reads its primary file, the working directory's and then a given one, each
// adding to those before. DOSBox 0.74 and DOSBox-X stop at the first file they find, so the other
// files of their rows must leave no trace in the result.
TEST_F(SetupFormatsTest, EachEmulatorsOwnFilesInItsOwnOrderAndLayers) {
  // Shared by the rows as the start of a file. It ends inside [autoexec], so a mount can be
  // appended directly.
  const std::string staging = fixture("dosbox-staging.conf");
  const struct {
    const char* name;
    std::map<std::string, std::string> files;
    const char* where;
    const char* emulator;
    std::string files_read;  // "" when the set-up is refused
    std::string drives;
    // Shows what was joined or overwritten even where the drives alone would not, such as the
    // plain "c:" of the first row.
    std::string autoexec;  // the lines run, "|" between them
  } cases[] = {
      {"dosbox-staging: its primary file, then ./dosbox.conf, [autoexec] joined",
       {{"home/.config/dosbox/dosbox-staging.conf", staging + "mount c ~/c\n"},
        {"w/dosbox.conf", staging + "mount d d\nc:\n"}},
       "dosbox-staging",
       "",
       "~/home/.config/dosbox/dosbox-staging.conf, ~/w/dosbox.conf",
       "C folder ~/home/c; D folder ~/w/d",
       "mount c ~/c|mount d d|c:"},
      {"then a file given, whose -pr is from its own folder",
       {{"home/.config/dosbox/dosbox-staging.conf", staging + "mount c ~/c\n"},
        {"w/dosbox.conf", staging + "mount d d\n"},
        {"w/o/game.conf", staging + "mount e e -pr\n"}},
       "o/game.conf",
       "dosbox-staging",
       "~/home/.config/dosbox/dosbox-staging.conf, ~/w/dosbox.conf, ~/w/o/game.conf",
       "C folder ~/home/c; D folder ~/w/d; E folder ~/w/o/e",
       "mount c ~/c|mount d d|mount e e -pr"},
      {"autoexec_section = overwrite keeps the last [autoexec] only",
       {{"home/.config/dosbox/dosbox-staging.conf", staging + "mount c ~/c\n"},
        {"w/dosbox.conf", "[dosbox]\nautoexec_section = overwrite\n[autoexec]\nmount d d\n"}},
       "dosbox-staging",
       "",
       "~/home/.config/dosbox/dosbox-staging.conf, ~/w/dosbox.conf",
       "D folder ~/w/d",
       "mount d d"},
      {"DOSBox 0.74: ./dosbox.conf first",
       {{"home/.dosbox/dosbox-0.74-3.conf", fixture("dosbox-0.74-3.conf", "mount c ~/c\n")},
        {"w/dosbox.conf", "[autoexec]\nmount d d\n"}},
       "dosbox",
       "",
       "~/w/dosbox.conf",
       "D folder ~/w/d",
       "mount d d"},
      {"else its own file of the home folder",
       {{"home/.dosbox/dosbox-0.74-3.conf", fixture("dosbox-0.74-3.conf", "mount c ~/c\n")},
        {"home/.dosbox/dosbox-0.74.conf", "[autoexec]\nmount d d\n"}},
       "dosbox",
       "",
       "~/home/.dosbox/dosbox-0.74-3.conf",
       "C folder ~/home/c",
       "mount c ~/c"},
      {"DOSBox-X: ./dosbox-x.conf before ./dosbox.conf before its own",
       {{"w/dosbox-x.conf", fixture("dosbox-x.conf", "mount c c\n")},
        {"w/dosbox.conf", "[autoexec]\nmount d d\n"},
        {"home/.config/dosbox-x/dosbox-x-2024.03.01.conf", "[autoexec]\nmount e e\n"}},
       "dosbox-x",
       "",
       "~/w/dosbox-x.conf",
       "C folder ~/w/c",
       "mount c c"},
      {"its own file when the working directory has none",
       {{"home/.config/dosbox-x/dosbox-x-2023.10.06.conf", "[autoexec]\nmount d d\n"},
        {"home/.config/dosbox-x/dosbox-x-2024.03.01.conf", "[autoexec]\nmount e e\n"}},
       "dosbox-x",
       "",
       "~/home/.config/dosbox-x/dosbox-x-2024.03.01.conf",
       "E folder ~/w/e",
       "mount e e"},
      {"nothing to load", {}, "dosbox-x", "", "", "", ""},
  };
  // A new tree for each row here too: a primary file left in "home" would become a layer of the
  // next row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    make(c.files);
    EmulatorSetup setup;
    std::string error;
    const bool read = read_setup(c.where, c.emulator, places(), &setup, &error);
    // Stops on a mismatch, since the checks below depend on whether the set-up was read.
    ASSERT_EQ(read, !c.files_read.empty()) << error;
    // One row is refused, so its message is written out here; a second refused row with another
    // message would need a field for it.
    if (!read) {
      EXPECT_EQ(shown(error),
                "DOSBox-X would load no configuration: none of ~/w/dosbox-x.conf, "
                "~/w/dosbox.conf and ~/home/.config/dosbox-x/dosbox-x-*.conf exists");
      continue;
    }
    EXPECT_EQ(files(setup), c.files_read);
    EXPECT_EQ(drives(setup), c.drives);
    std::string lines;
    for (const SetupLine& line : setup.autoexec) {
      // Lines that start with "#" are left out, so the rows list commands alone.
      if (line.text[0] == '#') continue;
      lines += (lines.empty() ? "" : "|") + line.text;
    }
    EXPECT_EQ(lines, c.autoexec);
  }

  // XDG_CONFIG_HOME moves the primary file and DOSBox-X's folder.
  make({{"xdg/dosbox/dosbox-staging.conf", staging + "mount c ~/c\n"},
        {"home/.config/dosbox/dosbox-staging.conf", staging + "mount d ~/d\n"}});
  // The last row wrote no files, so the tree holds just the two written above. The second argument
  // now names "xdg", while "home" still has a file that would be loaded were the variable ignored.
  const SetupPlaces moved = setup_places((root + "/home").c_str(), (root + "/xdg").c_str(), nullptr,
                                         (root + "/share").c_str(), root + "/w");
  EmulatorSetup setup;
  std::string error;
  ASSERT_TRUE(read_setup("dosbox-staging", "", moved, &setup, &error)) << error;
  // One file in the list shows that the variable replaces the default folder and does not add a
  // layer to it.
  EXPECT_EQ(files(setup), "~/xdg/dosbox/dosbox-staging.conf");
}

// No emulator is passed at first, so every row goes through the claims of the format table: the
// 86Box and PCem rows must leave the file alone before the DOSBox row tells the member. Files
// called a.conf give no hint by name, which leaves the header or the sections to decide. The two
// rows with telling names hold nothing but [autoexec], so there the name decides.
TEST_F(SetupFormatsTest, TheMemberIsToldByItsHeaderItsNameOrItsSectionsOrAskedFor) {
  const struct {
    const char* file;
    std::string contents;
    const char* emulator;  // null: refused, the member not told
  } cases[] = {
      {"a.conf", fixture("dosbox-0.74-3.conf"), "dosbox"},
      {"a.conf", fixture("dosbox-staging.conf"), "dosbox-staging"},
      {"a.conf", fixture("dosbox-x.conf"), "dosbox-x"},
      {"dosbox-staging-game.conf", "[autoexec]\n", "dosbox-staging"},
      {"dosbox-x.conf", "[autoexec]\n", "dosbox-x"},
      {"a.conf", "[mouse]\nmouse_capture = onclick\n[autoexec]\n", "dosbox-staging"},
      {"a.conf", "[dosbox]\nautomount = off\n[autoexec]\n", "dosbox-staging"},
      {"a.conf", "[ide, primary]\nenable = true\n[autoexec]\n", "dosbox-x"},
      {"a.conf", "[dosbox]\nworking directory option = config\n[autoexec]\n", "dosbox-x"},
      // A header written by hand says nothing; neither do the sections every member has.
      {"a.conf", "# my games\n[sdl]\nfullscreen=false\n[autoexec]\n", nullptr},
      {"a.conf", "[mouse]\n[ide, primary]\n[autoexec]\n", nullptr},
  };
  for (const auto& c : cases) {
    // Cut to 60 characters, as a whole fixture would flood the trace.
    SCOPED_TRACE(c.contents.substr(0, 60));
    TearDown();
    SetUp();
    // Each row's contents end in [autoexec], so the added mount gives the set-up a drive. Without
    // one read_setup would refuse the file for that reason, and the member would not be what is
    // tested.
    make({{std::string("w/") + c.file, c.contents + "mount c c\n"}});
    EmulatorSetup setup;
    std::string error;
    const bool read = read_setup(c.file, "", places(), &setup, &error);
    // The refused rows both use a.conf, so one message serves them.
    if (c.emulator == nullptr) {
      EXPECT_FALSE(read);
      EXPECT_EQ(shown(error),
                "cannot tell which DOSBox ~/w/a.conf is for (its first comment "
                "lines, its name and its sections say nothing of it): give "
                "--emulator dosbox, dosbox-staging or dosbox-x");
      // --emulator decides.
      EXPECT_TRUE(read_setup(c.file, "dosbox-x", places(), &setup, &error)) << error;
      // The very file refused a moment ago is now read, because an emulator asked for skips the
      // claims.
      EXPECT_EQ(setup.emulator, Emulator::dosbox_x);
      continue;
    }
    ASSERT_TRUE(read) << error;
    // Compares the characters of two C strings; EXPECT_EQ would compare their addresses.
    EXPECT_STREQ(emulator_name(setup.emulator), c.emulator);
  }
}

// The same machine is reached by its name, by its folder and by its configuration file, and each
// way must give the same drives. One tree serves all rows, since reading a set-up leaves the files
// as they are.
TEST_F(SetupFormatsTest, MachinesOf86BoxAndPcemBootDosFromTheirImages) {
  make({{"home/.local/share/86Box/Virtual Machines/AT/86box.cfg", fixture("86box.cfg")},
        {"home/.pcem/configs/at.cfg", fixture("pcem.cfg")}});
  const struct {
    // The relative paths start from "w", so "../home/.pcem/configs/at.cfg" climbs out of it and
    // becomes "~/home/.pcem/configs/at.cfg" once path_from has taken the ".." away.
    const char* where;
    const char* emulator;
    std::string drives;
    std::vector<std::string> notes;
  } cases[] = {
      // The image paths are from the machine folder; "wp://" protects the floppy, and a disk
      // on no bus is none.
      {"86box:AT",
       "",
       "C image ~/home/.local/share/86Box/Virtual Machines/AT/disks/dos.img; A image "
       "~/home/.local/share/86Box/Virtual Machines/AT/floppies/gss.img (write-protected)",
       {"86box.cfg:34: hdd_02_fn is on no bus (hdd_02_parameters)"}},
      {"../home/.local/share/86Box/Virtual Machines/AT",
       "",
       "C image ~/home/.local/share/86Box/Virtual Machines/AT/disks/dos.img; A image "
       "~/home/.local/share/86Box/Virtual Machines/AT/floppies/gss.img (write-protected)",
       {"hdd_02_fn is on no bus"}},
      {"../home/.local/share/86Box/Virtual Machines/AT/86box.cfg",
       "86box",
       "C image ~/home/.local/share/86Box/Virtual Machines/AT/disks/dos.img; A image "
       "~/home/.local/share/86Box/Virtual Machines/AT/floppies/gss.img (write-protected)",
       {"hdd_02_fn is on no bus"}},
      {"pcem:at", "", "C image ~/img/dos.img; A image ~/img/gss.img", {}},
      {"../home/.pcem/configs/at.cfg", "", "C image ~/img/dos.img; A image ~/img/gss.img", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EmulatorSetup setup;
    std::string error;
    ASSERT_TRUE(read_setup(c.where, c.emulator, places(), &setup, &error)) << error;
    // DOS starts from the disk image itself, so there are no [autoexec] lines to hand on.
    EXPECT_TRUE(setup.boots_dos_from_image);
    EXPECT_TRUE(setup.autoexec.empty());
    EXPECT_EQ(drives(setup), c.drives);
    // The count must match before the loop, which indexes the notes by the expected pieces.
    ASSERT_EQ(setup.notes.size(), c.notes.size());
    for (size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_NE(setup.notes[i].find(c.notes[i]), std::string::npos) << setup.notes[i];
  }

  // A second disk on a bus is D:; the disk's own write protection counts as "wp://" does; a
  // host drive and a path in 86Box's program folder are no images.
  make({{"m/86box.cfg",
         "[Hard disks]\nhdd_01_parameters = 63, 16, 1015, 1, ide\nhdd_01_fn = /abs/c.img\n"
         "hdd_03_parameters = 63, 16, 1015, 0, ide\nhdd_03_fn = wp://../d.img\n"
         "hdd_04_parameters = 63, 16, 1015, 0, scsi\nhdd_04_fn = ioctl://dev/sr0\n"
         "[Floppy and CD-ROM drives]\nfdd_02_fn = <exe_path>/b.img\nfdd_01_fn = a.img\n"
         "fdd_01_writeprot = 1\n"}});
  // Not shared with the loop above, so the drives and notes checked below come from the machine
  // "m" alone.
  EmulatorSetup setup;
  std::string error;
  ASSERT_TRUE(read_setup("../m", "", places(), &setup, &error)) << error;
  EXPECT_EQ(drives(setup),
            "C image /abs/c.img (write-protected); D image ~/d.img "
            "(write-protected); A image ~/m/a.img (write-protected)");
  // One note for each entry that became no drive; the lines below use the indices 0 and 1, so the
  // count has to hold first.
  ASSERT_EQ(setup.notes.size(), 2u);
  EXPECT_NE(setup.notes[0].find("hdd_04_fn is a host drive (ioctl://dev/sr0)"), std::string::npos);
  EXPECT_NE(setup.notes[1].find("fdd_02_fn lies in 86Box's own program folder"), std::string::npos);

  // Messages are compared whole, as they are what the user sees. The rows fail at different steps:
  // the first two in the reader, "../../x" at the check of the name, "86box" for want of a
  // machine, and "." as a folder without 86box.cfg.
  const struct {
    const char* where;
    std::string error;
  } refused[] = {
      {"86box:nope",
       "there is no 86Box machine nope in ~/home/.local/share/86Box/Virtual Machines"},
      {"pcem:nope", "there is no PCem machine nope (~/home/.pcem/configs/nope.cfg)"},
      {"pcem:../../x", "bad machine name '../../x' in --setup pcem:../../x"},
      {"86box",
       "--setup 86box needs a machine: give --setup 86box:MACHINE, or the machine's "
       "folder or file"},
      {".", "the folder ~/w holds no 86box.cfg: give a configuration file"},
  };
  // `setup` and `error` still hold the results of earlier calls, so each refusal must write its
  // own message over the last one.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.where);
    EXPECT_FALSE(read_setup(c.where, "", places(), &setup, &error));
    EXPECT_EQ(shown(error), c.error);
  }
}

TEST_F(SetupFormatsTest, ListsOneSetUpOfEachEmulatorAndWhereItLooked) {
  // With an empty tree the text names every place searched, in the order of the format table:
  // 86Box, PCem, then the DOSBox members. A change in the order of the rows changes this text.
  EXPECT_EQ(shown(list_setups(places())),
            "No emulator set-up found; looked in ~/home/.local/share/86Box/Virtual Machines, "
            "~/home/.pcem/configs, ~/home/.dosbox/dosbox-*.conf, "
            "~/home/.config/dosbox/dosbox-staging.conf, "
            "~/home/.config/dosbox-x/dosbox-x-*.conf\n");
  make({{"home/.local/share/86Box/Virtual Machines/AT/86box.cfg", fixture("86box.cfg")},
        {"home/.pcem/configs/at.cfg", fixture("pcem.cfg")},
        {"home/.dosbox/dosbox-0.74-3.conf", fixture("dosbox-0.74-3.conf", "mount c ~/dos\n")},
        {"home/.config/dosbox/dosbox-staging.conf",
         fixture("dosbox-staging.conf", "mount a ~/a -t floppy\n")},
        {"home/.config/dosbox-x/dosbox-x-2024.03.01.conf", fixture("dosbox-x.conf")}});
  // Each line has five fields. DOSBox 0.74 has a C: and no A:, dosbox-staging the reverse, and the
  // bare DOSBox-X fixture mounts neither, so its line ends in two dashes. The "~/dos" of the
  // configuration is the user's home folder and thus shows as "~/home/dos".
  EXPECT_EQ(shown(list_setups(places())),
            "86box\tAT\t~/home/.local/share/86Box/Virtual Machines/AT/86box.cfg\t"
            "~/home/.local/share/86Box/Virtual Machines/AT/disks/dos.img\t"
            "~/home/.local/share/86Box/Virtual Machines/AT/floppies/gss.img\n"
            "pcem\tat\t~/home/.pcem/configs/at.cfg\t~/img/dos.img\t~/img/gss.img\n"
            "dosbox\tdosbox-0.74-3\t~/home/.dosbox/dosbox-0.74-3.conf\t~/home/dos\t-\n"
            "dosbox-staging\tdosbox-staging\t~/home/.config/dosbox/dosbox-staging.conf\t-\t"
            "~/home/a\n"
            "dosbox-x\tdosbox-x-2024.03.01\t~/home/.config/dosbox-x/dosbox-x-2024.03.01.conf\t-"
            "\t-\n");
}

}  // namespace
}  // namespace razadaruz
