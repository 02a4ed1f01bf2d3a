/*
 * Drives the drive map through real folders under the scratch root, checking both what each call
 * returns and which critical errors it leaves in `raised`. The fixture maps only C: before a test,
 * so a test maps the other letters itself or has set_up_drives replace the whole map. `raised`
 * keeps growing until a test clears it, so the tests clear it before a step whose errors they
 * judge alone. One table of accesses serves both the failing and the ready drive, which holds
 * every listed call to the same rule in both states.
 */
#include "drives/dos_drive_map.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "drives/disk_image_test_fixture.h"
#include "drives/dos_drives_test_fixture.h"

namespace razadaruz {
namespace {

TEST_F(DosDrivesTest, EachDriveKeepsItsOwnCurrentDirectory) {
  fs::create_directories(root + "/d/data/sub");
  write_host(root + "/d/data/sub/file.txt", "D");
  map_drive(drive_d, root + "/d");
  EXPECT_EQ(current_directory_of(drive_c), "C:\\");

  // Typed in lower case, yet reported in upper case below: the map gives directories in their DOS
  // spelling whatever the case of the host folder.
  ASSERT_TRUE(change_directory("C:\\lq50"));
  ASSERT_TRUE(change_directory("gss"));
  EXPECT_EQ(current_directory_of(drive_c), "C:\\LQ50\\GSS");
  ASSERT_TRUE(change_directory("D:\\Data"));
  EXPECT_EQ(current_drive(), drive_c) << "a directory change leaves the current drive";
  EXPECT_EQ(current_directory_of(drive_d), "D:\\DATA");
  EXPECT_EQ(current_directory_of(drive_c), "C:\\LQ50\\GSS");

  // Relative paths start at the current directory of their own drive.
  EXPECT_TRUE(dos_file_exists("D:SUB\\FILE.TXT"));
  // From C:\LQ50\GSS this climbs to C:\LQ50\CGI.CFG, which the host holds as lq50/cgi.cfg, so the
  // lookup ignores case as well.
  EXPECT_TRUE(dos_file_exists("..\\CGI.CFG"));
  EXPECT_FALSE(dos_file_exists("SUB\\FILE.TXT")) << "that is D:, not the current C:";
  ASSERT_TRUE(change_directory("D:sub"));
  EXPECT_EQ(current_directory_of(drive_d), "D:\\DATA\\SUB");
  set_current_drive(drive_d);
  EXPECT_TRUE(dos_file_exists("FILE.TXT"));
  // D: is current now, but a path with a letter and no leading backslash still starts at that
  // letter's own directory, here C:\LQ50\GSS.
  EXPECT_TRUE(dos_file_exists("C:..\\CGI.CFG"));
  ASSERT_TRUE(change_directory(".."));
  EXPECT_EQ(current_directory_of(drive_d), "D:\\DATA");
  ASSERT_TRUE(change_directory("\\"));
  EXPECT_EQ(current_directory_of(drive_d), "D:\\");

  // What cannot be entered leaves the current directory as it was.
  EXPECT_FALSE(change_directory("C:\\NOPE"));
  // CGI.CFG exists but is a file, so existence alone is not enough to enter it.
  EXPECT_FALSE(change_directory("C:\\LQ50\\CGI.CFG"));
  EXPECT_FALSE(change_directory(""));
  EXPECT_FALSE(change_directory("1:\\"));
  EXPECT_EQ(current_directory_of(drive_c), "C:\\LQ50\\GSS");

  // "C:\LQ50\GSS" has 11 characters, so 12 bytes is the smallest buffer that holds it with its
  // terminating null.
  char path[12];
  EXPECT_FALSE(get_current_directory(drive_c, path, 11)) << "no room for the terminator";
  ASSERT_TRUE(get_current_directory(drive_c, path, 12));
  EXPECT_STREQ(path, "C:\\LQ50\\GSS");
  // Refused names and short buffers are ordinary failures: the drives were ready throughout, so no
  // critical error belongs to them.
  EXPECT_TRUE(raised.empty());
}

// One access of every kind to the root of the drive `letter`.
const struct {
  // Names the call in a failure message, since one loop runs the whole table.
  const char* name;
  // Takes an upper-case letter and tells whether the access succeeded. Each entry must touch the
  // drive so that a failure raises exactly one error, because the failing-drive test compares the
  // whole list.
  std::function<bool(char)> access;
} accesses[] = {
    {"get_current_directory",
     [](char letter) {
       char path[200];
       return get_current_directory(letter - 'A', path, sizeof path);
     }},
    {"change_directory",
     [](char letter) { return change_directory((letter + std::string(":\\")).c_str()); }},
    {"make_directory",
     [](char letter) { return make_directory((letter + std::string(":\\NEW")).c_str()); }},
    {"open_dos_file",
     [](char letter) {
       DosFileReader reader;
       const bool opened = open_dos_file((letter + std::string(":\\F.TXT")).c_str(), &reader);
       // Closes what a ready drive opened, so that the table leaks no descriptor.
       if (opened) close_dos_file(&reader);
       return opened;
     }},
    {"read_whole_dos_file",
     [](char letter) {
       std::string contents;
       return read_whole_dos_file((letter + std::string(":\\F.TXT")).c_str(), &contents);
     }},
    {"dos_file_exists",
     [](char letter) { return dos_file_exists((letter + std::string(":\\F.TXT")).c_str()); }},
    {"same_dos_file",
     [](char letter) {
       const std::string path = letter + std::string(":\\F.TXT");
       // The first path already fails on a broken drive and ends the call before the second is
       // resolved, so the error is raised once, not twice.
       return same_dos_file(path.c_str(), path.c_str());
     }},
    {"begin_dos_file_replacement",
     [](char letter) {
       DosFileReplacement replacement;
       const bool begun = begin_dos_file_replacement((letter + std::string(":\\F.TXT")).c_str(),
                                                     nullptr, &replacement);
       // Only the beginning is under test; abandoning ends the replacement without finishing it.
       if (begun) abandon_dos_file_replacement(&replacement);
       return begun;
     }},
    {"replace_dos_file",
     [](char letter) {
       return replace_dos_file((letter + std::string(":\\F.TXT")).c_str(), "x", nullptr);
     }},
    {"create_empty_dos_file",
     [](char letter) { return create_empty_dos_file((letter + std::string(":\\F.TXT")).c_str()); }},
    {"host_path_of",
     [](char letter) {
       std::string host;
       return host_path_of((letter + std::string(":\\F.TXT")).c_str(), &host);
     }},
};

TEST_F(DosDrivesTest, EveryAccessToAFailingDriveRaisesItsErrorAndFails) {
  // This one file serves two states: as the parent of plain/d the folder is missing (2), and as
  // the mapped folder itself it cannot be entered (0Ch).
  write_host(root + "/plain", "not a folder");
  fs::create_directories(root + "/ready");
  write_host(root + "/ready/f.txt", "x");
  const struct {
    const char* state;
    std::string folder;
    int forced_error;
    int expected;
  } states[] = {
      {"not mapped", "", -1, 2},
      {"missing folder", root + "/missing", -1, 2},
      {"missing parent folder", root + "/plain/d", -1, 2},
      {"a file in place of the folder", root + "/plain", -1, 0x0C},
      {"unreadable", root + "/ready", 0x0C, 0x0C},
      {"no disk", root + "/ready", 2, 2},
      {"another failure", root + "/ready", 0x15, 0x15},
  };
  for (const auto& state : states) {
    map_drive(drive_d, state.folder);
    // Set for every state, -1 included, so that a failure forced by one state does not carry over
    // into the next.
    fail_drive_for_tests(drive_d, state.forced_error);
    for (const auto& each : accesses) {
      raised.clear();
      EXPECT_FALSE(each.access('D')) << state.state << ": " << each.name;
      // Compares the whole list, so an access that raises the right error twice fails as well as
      // one that raises none.
      EXPECT_EQ(raised, std::vector<int>{state.expected}) << state.state << ": " << each.name;
    }
  }
  // NEW from make_directory would show up here if a failing access had still reached the host
  // folder.
  EXPECT_EQ(entries_of(root + "/ready"), std::vector<std::string>{"f.txt"}) << "nothing made";

  // Asking only whether an entry is there reports no disk failure.
  for (const auto& state : states) {
    map_drive(drive_d, state.folder);
    fail_drive_for_tests(drive_d, state.forced_error);
    raised.clear();
    EXPECT_FALSE(dos_entry_exists("D:\\F.TXT")) << state.state;
    EXPECT_TRUE(raised.empty()) << state.state;
  }

  // Drives that are not touched raise nothing.
  raised.clear();
  // D: still has the last state, with 15h forced on each access, so silence here shows that
  // changing the current drive does not touch the disk.
  set_current_drive(drive_d);
  EXPECT_EQ(current_drive(), drive_d);
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, CreatingTheFolderInsertsTheDisk) {
  // The folder does not exist yet: mapping accepts it, and readiness is judged anew at each
  // access, so nothing has to be mapped again once it appears.
  map_drive(drive_b, root + "/b");
  EXPECT_FALSE(change_directory("B:\\"));
  EXPECT_EQ(raised, std::vector<int>{2});

  fs::create_directory(root + "/b");
  raised.clear();
  EXPECT_TRUE(change_directory("B:\\"));
  EXPECT_EQ(current_directory_of(drive_b), "B:\\");
  EXPECT_TRUE(replace_dos_file("B:\\F.TXT", "x", nullptr));
  EXPECT_TRUE(raised.empty());

  // Taking the disk out again: the drive is not ready, whatever its current directory.
  fs::remove_all(root + "/b");
  // Even the root, which needs no lookup below the drive's folder, is refused once that folder is
  // gone.
  EXPECT_EQ(current_directory_of(drive_b), "(fails)");
  EXPECT_EQ(raised, std::vector<int>{2});
}

TEST_F(DosDrivesTest, EveryAccessToAReadyDriveRaisesNothing) {
  fs::create_directories(root + "/d");
  write_host(root + "/d/f.txt", "x");
  map_drive(drive_d, root + "/d");
  for (const auto& each : accesses) {
    // The table can run only once on a folder: make_directory creates NEW, and a second run would
    // find it there and fail. F.TXT must exist beforehand for the entries that read it.
    EXPECT_TRUE(each.access('D')) << each.name;
    EXPECT_TRUE(raised.empty()) << each.name;
  }
}

// A working directory for the default drive map, under the scratch folder.
class SetUpDrivesTest : public DosDrivesTest {
 protected:
  // Only a path; each test creates the folders it needs below it.
  std::string work() const { return root + "/work"; }
};

TEST_F(SetUpDrivesTest, WithoutDriveOptionsEachLetterIsAFolderOfDos) {
  fs::create_directories(work() + "/dos/D/data");
  // Both e and E exist, which needs a host file system that tells case apart, so that the choice
  // between them can be seen.
  fs::create_directories(work() + "/dos/e");
  fs::create_directories(work() + "/dos/E/upper");
  // Moves C: off its root and makes D: current, so that the checks below prove set_up_drives
  // resets both.
  ASSERT_TRUE(change_directory("C:\\LQ50"));
  set_current_drive(drive_d);

  std::string error;
  ASSERT_TRUE(set_up_drives(DriveSpecs{}, work(), &error)) << error;
  EXPECT_TRUE(fs::is_directory(work() + "/dos/c")) << "a first run gets its C: drive";
  EXPECT_EQ(current_drive(), drive_c);
  EXPECT_EQ(current_directory_of(drive_c), "C:\\");
  // The new dos/c is empty, so the missing last name keeps the case it was asked in; D:\DATA below
  // exists and gets the host's own "data".
  EXPECT_EQ(host_of("C:\\CONFIG.SYS"), work() + "/dos/c/CONFIG.SYS");
  EXPECT_EQ(host_of("D:\\DATA"), work() + "/dos/D/data");
  EXPECT_EQ(host_of("E:\\X"), work() + "/dos/e/X") << "lower case first";
  EXPECT_TRUE(raised.empty());

  // The other letters are drives without a disk until their folder appears.
  EXPECT_FALSE(change_directory("F:\\"));
  EXPECT_EQ(raised, std::vector<int>{2});
  fs::create_directories(work() + "/dos/f");
  EXPECT_TRUE(change_directory("F:\\"));

  // An upper-case C folder is found rather than a lower-case one made beside it.
  fs::remove_all(work() + "/dos");
  fs::create_directories(work() + "/dos/C");
  ASSERT_TRUE(set_up_drives(DriveSpecs{}, work(), &error)) << error;
  EXPECT_EQ(entries_of(work() + "/dos"), std::vector<std::string>{"C"});
  EXPECT_EQ(host_of("C:\\CONFIG.SYS"), work() + "/dos/C/CONFIG.SYS");
}

TEST_F(SetUpDrivesTest, FailsWithAReasonWhenTheCFolderCannotBeMade) {
  fs::create_directories(work());
  // A regular file named dos keeps any folder from being created below it, even for root.
  write_host(work() + "/dos", "a file in the way");
  std::string error;
  EXPECT_FALSE(set_up_drives(DriveSpecs{}, work(), &error));
  EXPECT_NE(error.find(work() + "/dos/c"), std::string::npos) << error;
}

TEST_F(SetUpDrivesTest, DriveOptionsMapExactlyTheGivenLetters) {
  // Present on purpose: C: failing below then comes from the given drives replacing the defaults,
  // not from a missing folder.
  fs::create_directories(work() + "/dos/c");
  fs::create_directories(work() + "/rel/dd");
  fs::create_directories(root + "/abs");
  DriveSpecs given{};
  // Filling `paths` does not set this, so it is set by hand.
  given.any = true;
  // A relative folder is taken from the working directory passed to set_up_drives, not from that
  // of the process.
  given.paths[drive_d] = "rel/dd";
  // The closing slash must not be doubled in host paths: A:\X becomes abs/X, not abs//X.
  given.paths[0] = root + "/abs/";
  given.paths[drive_b] = root + "/none";

  std::string error;
  ASSERT_TRUE(set_up_drives(given, work(), &error)) << error;
  EXPECT_EQ(host_of("D:\\X"), work() + "/rel/dd/X");
  EXPECT_EQ(host_of("A:\\X"), root + "/abs/X");
  EXPECT_TRUE(raised.empty());
  EXPECT_FALSE(change_directory("B:\\")) << "a missing folder is a drive without a disk";
  EXPECT_FALSE(change_directory("C:\\")) << "dos/c is not used when drives are given";
  EXPECT_EQ(raised, (std::vector<int>{2, 2}));
  // C: is current even though no folder was given for it.
  EXPECT_EQ(current_drive(), drive_c);
}

// An image is probed once: a second look at the very file it probed takes what the first found,
// and a file changed since (another time, another size) is probed again.
TEST_F(DosDrivesTest, AnImageIsProbedOnceUntilItsFileChanges) {
  const std::string image = root + "/floppy.img";
  std::string error;
  ASSERT_TRUE(make_floppy_image(image, &error)) << error;
  DriveSpecs::Probe probe;
  DiskImageLayout first;
  ASSERT_TRUE(probe_drive_image(image, 0, &probe, &first, &error)) << error;
  EXPECT_TRUE(probe.done);
  // The same bytes' worth of zeros, the time put back: the file as it was probed, to the probe.
  struct stat before {};
  ASSERT_EQ(::stat(image.c_str(), &before), 0);
  // Overwriting in place keeps the path, device and inode, and the equal length keeps the size, so
  // only the time would give the change away.
  write_host(image, std::string(static_cast<size_t>(before.st_size), '\0'));
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
  DiskImageLayout again;
  // Zeros hold no file system, so success can only come from the kept result; the layout must
  // match the first one too.
  EXPECT_TRUE(probe_drive_image(image, 0, &probe, &again, &error)) << "taken from the first look";
  EXPECT_EQ(again.offset, first.offset);
  EXPECT_EQ(again.length, first.length);
  // Another partition asked for, or another time, is a probe of its own: zeros are no image.
  EXPECT_FALSE(probe_drive_image(image, 1, &probe, &again, &error));
  // An empty probe has nothing to reuse, so the zeros themselves are examined, which shows the
  // earlier success did not come from the file.
  DriveSpecs::Probe fresh;
  EXPECT_FALSE(probe_drive_image(image, 0, &fresh, &again, &error));
  EXPECT_NE(error.find("zeros"), std::string::npos) << error;
}

}  // namespace
}  // namespace razadaruz
