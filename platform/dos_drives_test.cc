/*
 * Exercises DOS path lookup, current directories, file access, file replacement and drive set-up
 * against real folders on the host. The fixture maps drive letters to folders under a fresh
 * scratch root, the tests call the layer with DOS paths, and the outcome is checked from the host
 * side with std::filesystem. A handler collects critical errors in `raised`, which tells a refused
 * path (false, nothing raised) from a failing drive (false and an error number). The drive map,
 * the forced errors and the handler are shared by the whole process, so the fixture resets them
 * around each test.
 */
#include "platform/dos_drives.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/critical_error_hook.h"
#include "platform/host_files.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;

// Drive numbers count from 0 for A:, so 'D' - 'A' gives 3, the value of drive_d.
constexpr int drive_b = 1;
constexpr int drive_c = 2;
constexpr int drive_d = 3;

// The critical errors raised since the test began, in order.
std::vector<int> raised;

// Answering ignore hands control back to the failing call, so the test can check both its return
// value and the number recorded here.
CriticalErrorAction record_critical_error(uint8_t error_number, uint16_t device_status) {
  EXPECT_EQ(device_status, 0) << "a drive failure is a disk error";
  raised.push_back(error_number);
  return CriticalErrorAction::ignore;
}

// Binary mode keeps "\r\n" and control bytes exactly as given. An existing file is truncated, and
// missing parent folders are not made, so create them first.
void write_host(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// The result of the read is dropped. Callers compare with non-empty text, so a read that yields
// nothing still fails the test.
std::string read_host(const std::string& path) {
  std::string contents;
  read_host_file(path, &contents);
  return contents;
}

// The names in a host folder, sorted.
std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator's order is unspecified, so sorting is what makes the comparisons stable. The
  // order is by byte, upper case before lower: "DRIVERS" comes before "cgi.cfg".
  std::sort(names.begin(), names.end());
  return names;
}

// Failure becomes "(fails)", which cannot be mistaken for a DOS path, since those start with a
// drive letter and a colon.
std::string current_directory_of(int drive) {
  char path[200] = "";
  if (!get_current_directory(drive, path, sizeof path)) return "(fails)";
  return path;
}

// "(none)" stands for a path that resolves to nothing. A path whose last levels are merely missing
// still has a host path, so this does not tell whether the file exists.
std::string host_of(const char* path) {
  std::string host;
  if (!host_path_of(path, &host)) return "(none)";
  return host;
}

// A scratch folder under /tmp holding the drives' folders; C: is its "c" (lower case on the
// host, as users' folders often are), made current; no other drive is mapped.
class DosDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/razadaruz_dd_XXXXXX";
    // mkdtemp replaces the X's in `name` itself, so the array must be writable and `root` is
    // copied from it only afterwards.
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    // Every letter is unmapped and its forced error cleared (-1 means none), so no drive carries
    // over from an earlier test.
    for (int drive = 0; drive < drive_count; ++drive) {
      map_drive(drive, "");
      fail_drive_for_tests(drive, -1);
    }
    // This also makes the "c" folder, which has to exist before the files below are written into
    // it.
    fs::create_directories(c_folder() + "/lq50/gss");
    write_host(c_folder() + "/lq50/cgi.cfg", "DRIVER=A\r\n");
    write_host(c_folder() + "/config.sys", "FILES=20\r\n");
    map_drive(drive_c, c_folder());
    set_current_drive(drive_c);
    install_critical_error_handler(record_critical_error);
    // Cleared last, so that a test starts with an empty list whatever the steps above did.
    raised.clear();
  }

  void TearDown() override {
    // The handler goes first, so nothing in the clean-up is recorded as an error of the test.
    install_critical_error_handler(nullptr);
    for (int drive = 0; drive < drive_count; ++drive) {
      map_drive(drive, "");
      fail_drive_for_tests(drive, -1);
    }
    // remove_all deletes symbolic links themselves and does not follow them, so links made by a
    // test cannot widen the deletion.
    fs::remove_all(root);
  }

  std::string c_folder() const { return root + "/c"; }
  std::string c(const std::string& relative) const { return c_folder() + "/" + relative; }

  std::string root;
};

// Needs a host file system that tells case apart, because "Gss" and "gSS" must exist side by side.
// In byte order 'G' (0x47) precedes 'g' (0x67), so "Gss" is the one found for both "GSS" and
// "gss".
TEST_F(DosDrivesTest, LooksNamesUpWithoutRegardToCaseExactMatchFirst) {
  fs::create_directory(c("Gss"));
  fs::create_directory(c("gSS"));
  const struct {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\LQ50\\CGI.CFG", c("lq50/cgi.cfg")},
      {"c:\\Lq50\\gss", c("lq50/gss")},
      {"C:\\gSS", c("gSS")},  // the exact name
      {"C:\\GSS", c("Gss")},  // no exact name: the first in byte order
      {"C:\\gss", c("Gss")},
      {"C:\\lq50\\new\\more.cfg", c("lq50/NEW/MORE.CFG")},  // missing levels in upper case
      {"C:\\\\LQ50\\.\\\\GSS\\", c("lq50/gss")},            // empty levels and "." skipped
      {"C:\\", c_folder()},
      {"C:", c_folder()},
  };
  for (const auto& each : cases)
    EXPECT_EQ(host_of(each.dos), each.host) << each.dos;

  std::string contents;
  ASSERT_TRUE(read_whole_dos_file("c:\\lq50\\Cgi.Cfg", &contents));
  EXPECT_EQ(contents, "DRIVER=A\r\n");
  // Existing levels keep their host spelling while the new one is made in upper case: "lq50" is
  // reused and "Drivers" becomes "DRIVERS".
  ASSERT_TRUE(make_directory("C:\\lq50\\Drivers"));
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"DRIVERS", "cgi.cfg", "gss"}));
  EXPECT_FALSE(make_directory("C:\\LQ50\\GSS")) << "it exists already";
  EXPECT_FALSE(make_directory("C:\\NEW\\SUB")) << "its parent is missing";
  EXPECT_FALSE(make_directory("C:\\LQ50\\CGI.CFG\\SUB")) << "its parent is a file";
  // The refused "C:\NEW\SUB" must not have made its parent on the way.
  EXPECT_FALSE(fs::exists(c("NEW")));
  EXPECT_TRUE(raised.empty());
}

// A ".." at the root stays at the root, as it does in DOS.
TEST_F(DosDrivesTest, DotDotNeverClimbsAboveTheRoot) {
  write_host(root + "/outside.txt", "secret");
  // This lower-case "etc" lies beside the drive's folder. A lookup that climbed out would find it
  // and answer with that name, while the correct answer is the missing "ETC" inside the drive.
  fs::create_directory(root + "/etc");
  EXPECT_EQ(host_of("C:\\..\\..\\etc"), c("ETC"));
  EXPECT_EQ(host_of("C:\\LQ50\\..\\..\\..\\CONFIG.SYS"), c("config.sys"));
  // ".." removes the level before it by name, without asking whether that level exists: NOPE is
  // missing, yet the path still leads to LQ50.
  EXPECT_EQ(host_of("C:\\NOPE\\..\\LQ50"), c("lq50"));
  EXPECT_FALSE(dos_file_exists("C:\\..\\OUTSIDE.TXT"));
  EXPECT_FALSE(change_directory("C:\\..\\ETC"));

  ASSERT_TRUE(change_directory("C:\\LQ50"));
  // Three steps up from a directory one level deep. The surplus steps succeed and end at the root
  // rather than failing.
  ASSERT_TRUE(change_directory("..\\..\\.."));
  EXPECT_EQ(current_directory_of(drive_c), "C:\\");
  EXPECT_FALSE(dos_file_exists("..\\OUTSIDE.TXT"));
  // The current directory is the root by now, so "..\ETC" means C:\ETC and the folder appears
  // inside the drive, not next to it.
  EXPECT_TRUE(make_directory("..\\ETC"));
  EXPECT_TRUE(fs::is_directory(c("ETC")));
  EXPECT_TRUE(raised.empty());
}

// Covers links to a directory, to a file and to nothing, each pointing outside. Reads, writes and
// questions about existence must all be refused, and the outside folder is checked afterwards for
// changes.
TEST_F(DosDrivesTest, ASymbolicLinkLeavingTheDriveIsNotFollowed) {
  fs::create_directory(root + "/outside");
  write_host(root + "/outside/secret.txt", "secret");
  // A relative target is resolved from the folder that holds the link, so "../outside" seen from
  // "c" is the folder beside it.
  fs::create_directory_symlink("../outside", c("escape"));
  fs::create_symlink("../outside/secret.txt", c("secret.txt"));
  // Plain creation through a dangling link would make its target, so none.txt would appear outside
  // the drive. The listing of "outside" below would show it.
  fs::create_symlink("../outside/none.txt", c("dangling.txt"));
  fs::create_directory_symlink("lq50", c("inner"));

  EXPECT_FALSE(change_directory("C:\\ESCAPE"));
  EXPECT_FALSE(dos_file_exists("C:\\ESCAPE\\SECRET.TXT"));
  EXPECT_FALSE(dos_file_exists("C:\\SECRET.TXT"));
  EXPECT_FALSE(dos_entry_exists("C:\\SECRET.TXT"));
  EXPECT_FALSE(dos_entry_exists("C:\\ESCAPE"));
  // Even the same spelling twice is not the same file when the path is refused, because there is
  // no file to compare.
  EXPECT_FALSE(same_dos_file("C:\\SECRET.TXT", "C:\\SECRET.TXT"));
  EXPECT_FALSE(make_directory("C:\\ESCAPE\\SUB"));
  EXPECT_FALSE(create_empty_dos_file("C:\\ESCAPE\\NEW.TXT"));
  EXPECT_FALSE(create_empty_dos_file("C:\\DANGLING.TXT"));
  EXPECT_FALSE(replace_dos_file("C:\\ESCAPE\\NEW.TXT", "x", nullptr));
  EXPECT_FALSE(replace_dos_file("C:\\SECRET.TXT", "overwritten", nullptr));
  EXPECT_EQ(host_of("C:\\ESCAPE\\NEW.TXT"), "(none)");
  EXPECT_EQ(entries_of(root + "/outside"), std::vector<std::string>{"secret.txt"});
  EXPECT_EQ(read_host(root + "/outside/secret.txt"), "secret");

  // A link that stays inside the drive is an ordinary directory.
  EXPECT_TRUE(dos_file_exists("C:\\INNER\\CGI.CFG"));
  // The link and the real folder lead to one file, so the comparison goes by the file reached and
  // not by the path.
  EXPECT_TRUE(same_dos_file("C:\\INNER\\CGI.CFG", "C:\\LQ50\\CGI.CFG"));
  EXPECT_TRUE(raised.empty()) << "a refused path is not a disk failure";
}

// Checks both directions: such names cannot be created through a DOS path, and host entries that
// already bear them cannot be reached.
TEST_F(DosDrivesTest, NamesDosCannotHoldAreNeitherFoundNorMade) {
  std::vector<std::string> names;
  for (const char c : std::string(" \"*+,/:;<=>?[]|\x01\x1F\x7F"))
    names.push_back(std::string("A") + c + "B");
  // The accented letter is two bytes in UTF-8, both outside ASCII.
  names.push_back("CAF\xC3\x89");
  names.push_back(".HIDDEN");
  names.push_back("...");
  for (const std::string& name : names) {
    EXPECT_FALSE(make_directory(("C:\\" + name).c_str())) << name;
    EXPECT_FALSE(create_empty_dos_file(("C:\\LQ50\\" + name).c_str())) << name;
    EXPECT_FALSE(replace_dos_file(("C:\\LQ50\\" + name).c_str(), "x", nullptr)) << name;
    // The trailing ".." would cancel the name and leave the root, which can be entered. The call
    // must fail all the same, so names are checked before ".." takes them away.
    EXPECT_FALSE(change_directory(("C:\\" + name + "\\..").c_str())) << name;
  }
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"cgi.cfg", "gss"}));

  // Host entries of such names stay out of sight.
  for (const char* host_name : {"a b", "caf\xC3\xA9", ".hidden", "a+b", "x;y"}) {
    fs::create_directory(c(host_name));
    write_host(c(std::string(host_name) + "/f.txt"), "x");
    // The DOS path spells the host name byte for byte, so the refusal comes from the name itself
    // and not from a failed match.
    const std::string dos = std::string("C:\\") + host_name;
    EXPECT_FALSE(change_directory(dos.c_str())) << host_name;
    EXPECT_FALSE(dos_file_exists((dos + "\\F.TXT").c_str())) << host_name;
  }
  EXPECT_TRUE(raised.empty());
}

// The steps build on each other: each change of directory sets the starting point for the relative
// paths that follow.
TEST_F(DosDrivesTest, EachDriveKeepsItsOwnCurrentDirectory) {
  fs::create_directories(root + "/d/data/sub");
  write_host(root + "/d/data/sub/file.txt", "D");
  map_drive(drive_d, root + "/d");
  EXPECT_EQ(current_directory_of(drive_c), "C:\\");

  ASSERT_TRUE(change_directory("C:\\lq50"));
  ASSERT_TRUE(change_directory("gss"));
  // The path is reported in upper case although the host folders are "lq50" and "gss".
  EXPECT_EQ(current_directory_of(drive_c), "C:\\LQ50\\GSS");
  ASSERT_TRUE(change_directory("D:\\Data"));
  EXPECT_EQ(current_drive(), drive_c) << "a directory change leaves the current drive";
  EXPECT_EQ(current_directory_of(drive_d), "D:\\DATA");
  EXPECT_EQ(current_directory_of(drive_c), "C:\\LQ50\\GSS");

  // Relative paths start at the current directory of their own drive.
  EXPECT_TRUE(dos_file_exists("D:SUB\\FILE.TXT"));
  EXPECT_TRUE(dos_file_exists("..\\CGI.CFG"));
  EXPECT_FALSE(dos_file_exists("SUB\\FILE.TXT")) << "that is D:, not the current C:";
  ASSERT_TRUE(change_directory("D:sub"));
  EXPECT_EQ(current_directory_of(drive_d), "D:\\DATA\\SUB");
  set_current_drive(drive_d);
  EXPECT_TRUE(dos_file_exists("FILE.TXT"));
  // C: is no longer the current drive but has kept \LQ50\GSS, so ".." leads to C:\LQ50\CGI.CFG.
  EXPECT_TRUE(dos_file_exists("C:..\\CGI.CFG"));
  ASSERT_TRUE(change_directory(".."));
  EXPECT_EQ(current_directory_of(drive_d), "D:\\DATA");
  ASSERT_TRUE(change_directory("\\"));
  EXPECT_EQ(current_directory_of(drive_d), "D:\\");

  // What cannot be entered leaves the current directory as it was.
  EXPECT_FALSE(change_directory("C:\\NOPE"));
  EXPECT_FALSE(change_directory("C:\\LQ50\\CGI.CFG"));
  // An empty path is refused rather than taken as the current directory.
  EXPECT_FALSE(change_directory(""));
  EXPECT_FALSE(change_directory("1:\\"));
  EXPECT_EQ(current_directory_of(drive_c), "C:\\LQ50\\GSS");

  // "C:\LQ50\GSS" has 11 characters and needs a twelfth byte for the terminator, so a size of 11
  // must fail and 12 must just fit.
  char path[12];
  EXPECT_FALSE(get_current_directory(drive_c, path, 11)) << "no room for the terminator";
  ASSERT_TRUE(get_current_directory(drive_c, path, 12));
  EXPECT_STREQ(path, "C:\\LQ50\\GSS");
  EXPECT_TRUE(raised.empty());
}

// One access of every kind to the root of the drive `letter`.
const struct {
  const char* name;
  // Returns whether the call succeeded. On a ready drive F.TXT must exist beforehand, and the
  // table can pass only once over a folder, because make_directory fails when NEW is already
  // there.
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
       // Only opening is under test. A reader that was opened has to be closed, or its file would
       // stay open for the rest of the run.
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
       return same_dos_file(path.c_str(), path.c_str());
     }},
    {"begin_dos_file_replacement",
     [](char letter) {
       DosFileReplacement replacement;
       const bool begun = begin_dos_file_replacement((letter + std::string(":\\F.TXT")).c_str(),
                                                     nullptr, &replacement);
       // Abandoning ends the replacement without touching F.TXT, so the entries after this one
       // find the file as it was.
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

// Crosses every failing state with every access. Exactly one error is expected each time, even
// from calls that take two paths or do several steps.
TEST_F(DosDrivesTest, EveryAccessToAFailingDriveRaisesItsErrorAndFails) {
  write_host(root + "/plain", "not a folder");
  fs::create_directories(root + "/ready");
  write_host(root + "/ready/f.txt", "x");
  const struct {
    const char* state;
    // The first four states fail because of what is, or is not, at this path. The last three use a
    // usable folder, so only the forced error can make them fail.
    std::string folder;
    // -1 forces nothing and lets the folder decide. Any other value here is the number the handler
    // must receive.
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
    fail_drive_for_tests(drive_d, state.forced_error);
    for (const auto& each : accesses) {
      // Cleared before each access, so the comparison below also catches an error raised twice.
      raised.clear();
      EXPECT_FALSE(each.access('D')) << state.state << ": " << each.name;
      EXPECT_EQ(raised, std::vector<int>{state.expected}) << state.state << ": " << each.name;
    }
  }
  // The folder is really writable, so a call that raised the error but carried on regardless would
  // leave NEW behind or change the listing.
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
  // D: still has the last forced error at this point. Making it current succeeds silently, since
  // selecting a drive does not access its disk.
  set_current_drive(drive_d);
  EXPECT_EQ(current_drive(), drive_d);
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, CreatingTheFolderInsertsTheDisk) {
  // Mapping a folder that does not exist is accepted and raises nothing. The single 2 below comes
  // from the first access.
  map_drive(drive_b, root + "/b");
  EXPECT_FALSE(change_directory("B:\\"));
  EXPECT_EQ(raised, std::vector<int>{2});

  // The drive is not mapped again. The folder is looked for at each access, so the disk counts as
  // present as soon as the folder exists.
  fs::create_directory(root + "/b");
  raised.clear();
  EXPECT_TRUE(change_directory("B:\\"));
  EXPECT_EQ(current_directory_of(drive_b), "B:\\");
  EXPECT_TRUE(replace_dos_file("B:\\F.TXT", "x", nullptr));
  EXPECT_TRUE(raised.empty());

  // Taking the disk out again: the drive is not ready, whatever its current directory.
  fs::remove_all(root + "/b");
  EXPECT_EQ(current_directory_of(drive_b), "(fails)");
  EXPECT_EQ(raised, std::vector<int>{2});
}

TEST_F(DosDrivesTest, EveryAccessToAReadyDriveRaisesNothing) {
  fs::create_directories(root + "/d");
  write_host(root + "/d/f.txt", "x");
  map_drive(drive_d, root + "/d");
  for (const auto& each : accesses) {
    EXPECT_TRUE(each.access('D')) << each.name;
    // The list is not cleared between accesses, so it must stay empty through the whole table.
    EXPECT_TRUE(raised.empty()) << each.name;
  }
}

TEST_F(DosDrivesTest, ReadsFilesAsBytes) {
  // The explicit length of 6 is needed because the text contains a zero byte, which would
  // otherwise end it after "MZ". Neither that byte nor 0x1A, the end mark of DOS text files, may
  // stop the read.
  write_host(c("lq50/driver.sys"), std::string("MZ\0\x1A\r\n", 6));
  DosFileReader reader;
  ASSERT_TRUE(open_dos_file("C:\\LQ50\\DRIVER.SYS", &reader));
  char buffer[4];
  // Six bytes through a buffer of four arrive as 4, then 2, and then 0 for the end of the file.
  EXPECT_EQ(read_dos_file(&reader, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), std::string("MZ\0\x1A", 4));
  EXPECT_EQ(read_dos_file(&reader, buffer, sizeof buffer), 2);
  EXPECT_EQ(read_dos_file(&reader, buffer, sizeof buffer), 0);
  close_dos_file(&reader);

  // The old text shows that a read replaces the contents and does not append to them.
  std::string contents = "stale";
  ASSERT_TRUE(read_whole_dos_file("C:\\LQ50\\DRIVER.SYS", &contents));
  EXPECT_EQ(contents, std::string("MZ\0\x1A\r\n", 6));

  // A directory and a pipe are entries but no files to read; a missing file is neither.
  ASSERT_EQ(mkfifo(c("pipe").c_str(), 0644), 0);
  const struct {
    const char* path;
    bool entry;
  } not_files[] = {
      {"C:\\LQ50", true}, {"C:\\", true}, {"C:\\PIPE", true}, {"C:\\LQ50\\NONE.SYS", false}};
  for (const auto& each : not_files) {
    EXPECT_FALSE(open_dos_file(each.path, &reader)) << each.path;
    EXPECT_FALSE(dos_file_exists(each.path)) << each.path;
    EXPECT_FALSE(read_whole_dos_file(each.path, &contents)) << each.path;
    // A failed read leaves the string empty. On the first pass it still holds the driver's bytes
    // from above, so this proves that they are cleared.
    EXPECT_EQ(contents, "") << each.path;
    EXPECT_EQ(dos_entry_exists(each.path), each.entry) << each.path;
  }
  EXPECT_TRUE(dos_entry_exists("c:\\lq50\\driver.sys"));
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, TellsWhetherTwoSpellingsNameOneFile) {
  fs::create_directories(root + "/d");
  write_host(root + "/d/other.cfg", "DRIVER=A\r\n");
  map_drive(drive_d, c_folder());  // the same folder as a second drive
  ASSERT_TRUE(change_directory("C:\\LQ50\\GSS"));
  // The paths differ in case and in their ".." steps, yet both lead to lq50/cgi.cfg on the host.
  EXPECT_TRUE(same_dos_file("C:\\LQ50\\CGI.CFG", "c:\\lq50\\gss\\..\\Cgi.Cfg"));
  EXPECT_TRUE(same_dos_file("C:\\LQ50\\CGI.CFG", "..\\CGI.CFG"));
  EXPECT_TRUE(same_dos_file("C:\\LQ50\\CGI.CFG", "D:\\LQ50\\CGI.CFG"));

  // D: now leads to a different folder, whose file has the same bytes as cgi.cfg but is a separate
  // file.
  map_drive(drive_d, root + "/d");
  EXPECT_FALSE(same_dos_file("C:\\LQ50\\CGI.CFG", "D:\\OTHER.CFG")) << "equal contents only";
  EXPECT_FALSE(same_dos_file("C:\\LQ50\\CGI.CFG", "C:\\CONFIG.SYS"));
  // A missing file is not even the same as itself, so false does not prove that two names differ.
  EXPECT_FALSE(same_dos_file("C:\\NONE.CFG", "C:\\NONE.CFG"));
  EXPECT_FALSE(same_dos_file("C:\\LQ50\\CGI.CFG", "C:\\NONE.CFG"));
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, CreatesAnEmptyFileOnlyWhereNoneIs) {
  EXPECT_TRUE(create_empty_dos_file("C:\\lq50\\plot.out"));
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"PLOT.OUT", "cgi.cfg", "gss"}));
  EXPECT_EQ(fs::file_size(c("lq50/PLOT.OUT")), 0u);

  // True means that a file is there afterwards, not that it was made by this call.
  EXPECT_TRUE(create_empty_dos_file("C:\\LQ50\\CGI.CFG")) << "an existing file is kept";
  EXPECT_EQ(read_host(c("lq50/cgi.cfg")), "DRIVER=A\r\n");
  EXPECT_FALSE(create_empty_dos_file("C:\\LQ50\\GSS")) << "a directory is no file";
  EXPECT_FALSE(create_empty_dos_file("C:\\NONE\\PLOT.OUT"));
  EXPECT_FALSE(create_empty_dos_file("C:\\"));
  EXPECT_FALSE(fs::exists(c("NONE")));
  EXPECT_TRUE(raised.empty());
}

// Replacement of files, with the folders' contents checked for stray temporary files.
class DosFileReplacementTest : public DosDrivesTest {};

TEST_F(DosFileReplacementTest, ReplacesTheFileUnderItsOwnHostName) {
  // The DOS name is in upper case, but the file that is replaced keeps its host name "config.sys",
  // and no second "CONFIG.SYS" appears beside it.
  ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "FILES=30\r\n", "C:\\zqgsscgi.tmp"));
  EXPECT_EQ(read_host(c("config.sys")), "FILES=30\r\n");
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));

  // A temporary name of the layer's own choosing, and a file that did not exist.
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\GSS\\CGI.CFG", "NEW\r\n", nullptr));
  EXPECT_EQ(entries_of(c("lq50/gss")), std::vector<std::string>{"CGI.CFG"});
  EXPECT_EQ(read_host(c("lq50/gss/CGI.CFG")), "NEW\r\n");

  // What a run killed halfway left behind is taken up by the next replacement of the file.
  write_host(c("lq50/gss/.CGI.CFG.razadaruz.tmp"), "half written");
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\GSS\\cgi.cfg", "AGAIN\r\n", nullptr));
  EXPECT_EQ(entries_of(c("lq50/gss")), std::vector<std::string>{"CGI.CFG"});
  EXPECT_EQ(read_host(c("lq50/gss/CGI.CFG")), "AGAIN\r\n");

  // Written in several parts; a stale temporary file is simply overwritten.
  write_host(c("ZQGSSCGI.TMP"), "stale contents, longer than the new ones");
  DosFileReplacement replacement;
  ASSERT_TRUE(begin_dos_file_replacement("C:\\AUTOEXEC.BAT", "C:\\ZQGSSCGI.TMP", &replacement));
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "SET A=1\r\n", 9));
  // A part of no bytes is valid and changes nothing.
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "", 0));
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "SET B=2\r\n", 9));
  EXPECT_FALSE(fs::exists(c("AUTOEXEC.BAT"))) << "nothing shows before the end";
  ASSERT_TRUE(finish_dos_file_replacement(&replacement));
  EXPECT_EQ(read_host(c("AUTOEXEC.BAT")), "SET A=1\r\nSET B=2\r\n");
  EXPECT_EQ(entries_of(c_folder()),
            (std::vector<std::string>{"AUTOEXEC.BAT", "config.sys", "lq50"}));
  EXPECT_TRUE(raised.empty());
}

// Every case must be refused without a trace. The files are checked after each one, so the next
// case starts from the same state. None of these is a disk failure, hence no critical error.
TEST_F(DosFileReplacementTest, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  const struct {
    const char* name;
    const char* path;
    // Null lets the layer choose the name. A given name must lie in the folder of the file it
    // replaces and must not be that file in another spelling, since writing the temporary would
    // then destroy the old contents.
    const char* temporary;
  } cases[] = {
      {"missing folder", "C:\\NONE\\CONFIG.SYS", nullptr},
      {"missing folder, given temporary", "C:\\NONE\\CONFIG.SYS", "C:\\NONE\\ZQGSSCGI.TMP"},
      {"temporary in another folder", "C:\\CONFIG.SYS", "C:\\LQ50\\ZQGSSCGI.TMP"},
      {"temporary on a missing folder", "C:\\CONFIG.SYS", "C:\\NONE\\ZQGSSCGI.TMP"},
      {"temporary is the file itself", "C:\\CONFIG.SYS", "C:\\config.sys"},
      {"temporary is a directory", "C:\\CONFIG.SYS", "C:\\LQ50"},
      {"file is a directory", "C:\\LQ50", nullptr},
      {"file is the root", "C:\\", nullptr},
      {"file's folder is a file", "C:\\CONFIG.SYS\\X", nullptr},
  };
  for (const auto& each : cases) {
    EXPECT_FALSE(replace_dos_file(each.path, "FILES=99\r\n", each.temporary)) << each.name;
    EXPECT_EQ(read_host(c("config.sys")), "FILES=20\r\n") << each.name;
    EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}))
        << each.name;
    EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"cgi.cfg", "gss"})) << each.name;
  }
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosFileReplacementTest, AnAbandonedReplacementLeavesTheOldFileWhole) {
  DosFileReplacement replacement;
  ASSERT_TRUE(begin_dos_file_replacement("C:\\CONFIG.SYS", "C:\\ZQGSSCGI.TMP", &replacement));
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "HALF", 4));
  // Abandoning deletes the half-written temporary file and leaves `replacement` ready for another
  // begin, which follows below.
  abandon_dos_file_replacement(&replacement);
  EXPECT_EQ(read_host(c("config.sys")), "FILES=20\r\n");
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));

  ASSERT_TRUE(begin_dos_file_replacement("C:\\CONFIG.SYS", nullptr, &replacement));
  abandon_dos_file_replacement(&replacement);
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));
}

TEST_F(DosFileReplacementTest, ARenameRefusedAtTheEndRemovesTheTemporaryFile) {
  DosFileReplacement replacement;
  ASSERT_TRUE(begin_dos_file_replacement("C:\\LQ50\\NEW.CFG", "C:\\LQ50\\NEW.TMP", &replacement));
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "NEW", 3));
  // Something else takes the name meanwhile: a folder that is not empty.
  fs::create_directories(c("lq50/NEW.CFG/inside"));
  // A finish that fails removes the temporary file itself, so no abandon follows it. The listing
  // below has no NEW.TMP.
  EXPECT_FALSE(finish_dos_file_replacement(&replacement));
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"NEW.CFG", "cgi.cfg", "gss"}));
  EXPECT_TRUE(fs::is_directory(c("lq50/NEW.CFG/inside")));
}

TEST_F(DosFileReplacementTest, AFullDiskLeavesTheOldFileWhole) {
  // The file size limit makes the host refuse writes as a full disk would.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // Only the soft limit is lowered, to 16 bytes, so it can be raised again afterwards. Writing 100
  // bytes must then fail.
  limit.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool replaced = replace_dos_file("C:\\CONFIG.SYS", std::string(100, 'x'), nullptr);
  DosFileReplacement replacement;
  const bool begun = begin_dos_file_replacement("C:\\CONFIG.SYS", "C:\\ZQGSSCGI.TMP", &replacement);
  const bool written =
      begun && write_dos_file_replacement(&replacement, std::string(100, 'x').data(), 100);
  // Called although the write failed. The replacement has to remember the failure, refuse to
  // rename and remove its temporary file.
  const bool finished = begun && finish_dos_file_replacement(&replacement);
  // Limit and handler are restored before any expectation is checked, because the limit covers the
  // whole process and would also hit test output sent to a file. That is why the results are kept
  // in variables.
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(replaced);
  EXPECT_TRUE(begun);
  EXPECT_FALSE(written);
  EXPECT_FALSE(finished) << "a replacement that lost bytes is never put in place";
  EXPECT_EQ(read_host(c("config.sys")), "FILES=20\r\n");
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));
}

// A working directory for the default drive map, under the scratch folder.
class SetUpDrivesTest : public DosDrivesTest {
 protected:
  // Not created by the fixture, so each test makes the folders it needs below it.
  std::string work() const { return root + "/work"; }
};

// Covers the default map: folders named after a letter in either case, lower case preferred, and a
// C: folder made when there is none.
TEST_F(SetUpDrivesTest, WithoutDriveOptionsEachLetterIsAFolderOfDos) {
  fs::create_directories(work() + "/dos/D/data");
  fs::create_directories(work() + "/dos/e");
  fs::create_directories(work() + "/dos/E/upper");
  ASSERT_TRUE(change_directory("C:\\LQ50"));
  // Together with the change of directory above, this leaves state behind that set_up_drives must
  // reset to C: and its root.
  set_current_drive(drive_d);

  std::string error;
  ASSERT_TRUE(set_up_drives(CommandLine{}, work(), &error)) << error;
  EXPECT_TRUE(fs::is_directory(work() + "/dos/c")) << "a first run gets its C: drive";
  EXPECT_EQ(current_drive(), drive_c);
  EXPECT_EQ(current_directory_of(drive_c), "C:\\");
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
  ASSERT_TRUE(set_up_drives(CommandLine{}, work(), &error)) << error;
  EXPECT_EQ(entries_of(work() + "/dos"), std::vector<std::string>{"C"});
  EXPECT_EQ(host_of("C:\\CONFIG.SYS"), work() + "/dos/C/CONFIG.SYS");
}

TEST_F(SetUpDrivesTest, FailsWithAReasonWhenTheCFolderCannotBeMade) {
  fs::create_directories(work());
  // A plain file named "dos" keeps dos/c from being made. The message must contain that path, so
  // the user can see which folder was meant.
  write_host(work() + "/dos", "a file in the way");
  std::string error;
  EXPECT_FALSE(set_up_drives(CommandLine{}, work(), &error));
  EXPECT_NE(error.find(work() + "/dos/c"), std::string::npos) << error;
}

// With any_drive set, the default folders are left aside even for letters that were not given,
// although dos/c exists here.
TEST_F(SetUpDrivesTest, DriveOptionsMapExactlyTheGivenLetters) {
  fs::create_directories(work() + "/dos/c");
  fs::create_directories(work() + "/rel/dd");
  fs::create_directories(root + "/abs");
  CommandLine command_line{};
  command_line.any_drive = true;
  // A relative folder is taken from the working directory passed to set_up_drives: "rel/dd"
  // becomes work/rel/dd.
  command_line.drive_folders[drive_d] = "rel/dd";
  // The trailing slash must not be doubled in host paths, so A:\X is expected as root/abs/X.
  command_line.drive_folders[0] = root + "/abs/";
  command_line.drive_folders[drive_b] = root + "/none";

  std::string error;
  ASSERT_TRUE(set_up_drives(command_line, work(), &error)) << error;
  EXPECT_EQ(host_of("D:\\X"), work() + "/rel/dd/X");
  EXPECT_EQ(host_of("A:\\X"), root + "/abs/X");
  EXPECT_TRUE(raised.empty());
  EXPECT_FALSE(change_directory("B:\\")) << "a missing folder is a drive without a disk";
  EXPECT_FALSE(change_directory("C:\\")) << "dos/c is not used when drives are given";
  EXPECT_EQ(raised, (std::vector<int>{2, 2}));
  // C: becomes the current drive even when it is not mapped, so a relative path would then fail as
  // on a drive without a disk.
  EXPECT_EQ(current_drive(), drive_c);
}

}  // namespace
}  // namespace razadaruz
