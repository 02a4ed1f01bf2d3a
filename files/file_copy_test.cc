/*
 * Runs copy_file against a scripted keyboard, screen and set of drives, then checks three things:
 * the bytes left on the host, the rows and attributes on the screen, and the FileChange handed
 * back and recorded. Tests go through the fixture's copy(), which queues the keys, makes the copy
 * and checks what must hold after success and refusal alike. Where one test copies under several
 * conditions, it mostly resets the scripted machine between them, because the expected row numbers
 * count from a fresh screen with one line already written.
 */
#include "files/file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "console/screen.h"
#include "drives/dos_drives.h"
#include "records/host_changes.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Bytes that a text-mode copy would spoil: a NUL, 0x1A (the DOS end-of-file mark), and CR and LF
// both paired and alone. The s suffix keeps the NUL; built from a plain literal, the string would
// end after "MZ".
const std::string driver_bytes = "MZ\x00\x1A\r\n\n\r\x1A\xFF tail"s;

class FileCopyTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    map_test_drive('A', true);
    write_host_file_for_test(host('A', "GSSCGI.SYS"), driver_bytes);
    // The folder has to be there beforehand, since a copy into a missing one is refused.
    fs::create_directories(host('C', "GSS"));
    // Leaves the cursor at the start of row 2, from which the rows in the tests are counted: the
    // outcome line begins with two line ends, so it lands on row 4.
    put_text("Copying GSSCGI.SYS from A:\\ to C:\\GSS\r\n");
  }

  // Copies A:\GSSCGI.SYS to C:\GSS\GSSCGI.SYS on `keys`, which must end the copy.
  bool copy(const std::string& keys, const char* source = "A:\\GSSCGI.SYS",
            const char* destination = "C:\\GSS\\GSSCGI.SYS") {
    // The keys must cover the whole dialogue: the answer to a question, if one comes up, then one
    // key for the final wait.
    script_keys(keys);
    const bool result = copy_file(destination, source, &change);
    // A key left over means that a question expected by the test was not asked, or that a wait
    // ended too early.
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(current_attribute(), normal_attribute);
    // Drives count from A as 0, so C is 2. The copy must leave the current drive as it found it,
    // even after working on A or E.
    EXPECT_EQ(current_drive(), 'C' - 'A');
    EXPECT_EQ(screen_row_trimmed(25), "Press a key to continue.");
    return result;
  }

  FileChange change{};  // the result of the last copy
};

TEST_F(FileCopyTest, AMissingDestinationIsCopiedByteForByte) {
  EXPECT_TRUE(copy("x"));
  EXPECT_EQ(host_file_for_test(host('C', "GSS/GSSCGI.SYS")), driver_bytes);
  EXPECT_EQ(screen_row_trimmed(2), "");
  EXPECT_EQ(screen_row_trimmed(3), "");
  EXPECT_EQ(screen_row_trimmed(4), "A:\\GSSCGI.SYS was copied to C:\\GSS\\GSSCGI.SYS");
  EXPECT_EQ(screen_attribute(1, 4), highlight_attribute);
  EXPECT_EQ(screen_attribute(1, 25), highlight_attribute);
  // Column 30 lies beyond the 24 characters of the message, so it shows that the highlight stops
  // with the text.
  EXPECT_EQ(screen_attribute(30, 25), normal_attribute);
  EXPECT_TRUE(scripted_waits().empty());
  // Nothing but the copy is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(host('C', "GSS")), fs::directory_iterator()), 1);
}

TEST_F(FileCopyTest, ACopyListsTheDestinationFolderOnlyToRuleOutAnotherCase) {
  // Source and destination folder exist under their upper-case names; a new file needs one
  // listing of its folder, however often the copy resolves it, and a copy over an older one
  // of that name none.
  unsigned long before = host_folder_listings();
  EXPECT_TRUE(copy("x"));
  EXPECT_EQ(host_folder_listings() - before, 1u);
  before = host_folder_listings();
  // The y answers the overwrite question, as the first copy left a file there; the x ends the
  // final wait.
  EXPECT_TRUE(copy("yx"));
  EXPECT_EQ(host_folder_listings() - before, 0u);
  EXPECT_EQ(host_file_for_test(host('C', "GSS/GSSCGI.SYS")), driver_bytes);
}

TEST_F(FileCopyTest, AnExistingDestinationIsReplacedOnlyOnYesOrEnter) {
  const struct {
    std::string answer;
    bool copied;
  } answers[] = {
      {"Y", true},         {"y", true},
      {keys::enter, true}, {"N", false},
      {"0", false},        {keys::f1, false},
      {keys::f7, false},   {" " + keys::escape + keys::up + "n", false},  // Space is no answer
  };
  for (const auto& a : answers) {
    reset_scripted_machine();
    // Written anew for each answer, since an accepted one replaces the file with the driver's
    // bytes.
    write_host_file_for_test(host('C', "GSS/GSSCGI.SYS"), "old");
    put_text("Copying\r\n");
    EXPECT_EQ(copy(a.answer + "k"), a.copied) << a.answer;
    EXPECT_EQ(host_file_for_test(host('C', "GSS/GSSCGI.SYS")), a.copied ? driver_bytes : "old");
    EXPECT_EQ(screen_row_trimmed(2), "");
    // The row reads Yes for every answer, N included.
    EXPECT_EQ(screen_row_trimmed(3), "C:\\GSS\\GSSCGI.SYS already exists, overwrite it? Yes");
    EXPECT_EQ(screen_row_trimmed(6), a.copied
                                         ? "A:\\GSSCGI.SYS was copied to C:\\GSS\\GSSCGI.SYS"
                                         : "A:\\GSSCGI.SYS was not copied to C:\\GSS\\GSSCGI.SYS");
  }
}

// The source is opened before the destination's drive is looked at, so no disk may be asked for in
// E.
TEST_F(FileCopyTest, AMissingSourceIsReportedWithoutTouchingTheDestinationDrive) {
  map_test_drive('E', false);  // would ask for a disk if it were tried
  EXPECT_FALSE(copy("q", "A:\\HPGLPLTR.SYS", "E:\\HPGLPLTR.SYS"));
  EXPECT_EQ(screen_row_trimmed(3), "Could not find A:\\HPGLPLTR.SYS");
  EXPECT_EQ(screen_row_trimmed(4), "Check that you have specified the right disk to copy from.");
  EXPECT_EQ(screen_row_trimmed(7), "A:\\HPGLPLTR.SYS was not copied to E:\\HPGLPLTR.SYS");
  EXPECT_EQ(screen_attribute(1, 4), highlight_attribute);
  EXPECT_TRUE(scripted_waits().empty());
}

TEST_F(FileCopyTest, OtherRefusals) {
  const struct {
    const char* name;
    const char* source;
    const char* destination;
    std::string keys;
    int report_row;
    std::string report;
  } cases[] = {
      {"the destination drive has no disk and the user cancels", "A:\\GSSCGI.SYS", "E:\\GSSCGI.SYS",
       "2", 0, ""},
      {"the destination folder does not exist", "A:\\GSSCGI.SYS", "C:\\NONE\\GSSCGI.SYS", "", 3,
       "Could not create C:\\NONE\\GSSCGI.SYS"},
      {"source and destination are one file", "A:\\GSSCGI.SYS", "a:\\gsscgi.sys", "", 3,
       "Source and destination are the same file."},
  };
  map_test_drive('E', false);
  for (const auto& c : cases) {
    reset_scripted_machine();
    put_text("Copying\r\n");
    EXPECT_FALSE(copy(c.keys + "k", c.source, c.destination)) << c.name;
    // Row 0 marks a case whose report row is not checked.
    if (c.report_row != 0) {
      EXPECT_EQ(screen_row_trimmed(c.report_row), c.report) << c.name;
    }
    // Searched for on the whole screen, because its row depends on what the refusal wrote before
    // it.
    EXPECT_NE(screen_picture().find("was not copied to"), std::string::npos) << c.name;
  }
  EXPECT_EQ(host_file_for_test(host('A', "GSSCGI.SYS")), driver_bytes);
  EXPECT_FALSE(fs::exists(host('C', "NONE")));
}

TEST_F(FileCopyTest, EmptyAndLargeFilesAreCopiedWhole) {
  // With an empty source the first read already gives 0, so the replacement is finished without a
  // single write.
  write_host_file_for_test(host('A', "EMPTY.SYS"), "");
  EXPECT_TRUE(copy("k", "A:\\EMPTY.SYS", "C:\\GSS\\EMPTY.SYS"));
  EXPECT_EQ(host_file_for_test(host('C', "GSS/EMPTY.SYS")), "");

  std::mt19937 random(7);
  // 3 MiB and 17 bytes is 48 full chunks of 65536 and a short last one.
  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (char& c : large)
    c = static_cast<char>(random());
  write_host_file_for_test(host('A', "LARGE.SYS"), large);
  reset_scripted_machine();
  EXPECT_TRUE(copy("k", "A:\\LARGE.SYS", "C:\\GSS\\LARGE.SYS"));
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of random bytes.
  EXPECT_TRUE(host_file_for_test(host('C', "GSS/LARGE.SYS")) == large);
}

// The kind of a change as a word, for readable failures.
std::string kind_of(const FileChange& change) {
  return change_kind_name(change.kind);
}

TEST_F(FileCopyTest, TheResultTellsWhatBecameOfTheDestination) {
  std::mt19937 random(11);
  std::string large(200 * 1024 + 5, '\0');  // longer than one read of the copy
  for (char& c : large)
    c = static_cast<char>(random());
  std::string changed_far_in = large;
  // Offset 153600 falls in the third chunk of 65536 bytes, so the first two match and the
  // difference must still be noticed. One flipped bit leaves the length the same.
  changed_far_in[size_t{150} * 1024] ^= 1;
  write_host_file_for_test(host('A', "LARGE.SYS"), large);
  map_test_drive('E', false);
  const std::string none = "<none>";
  const struct {
    const char* name;
    const char* file;  // copied from A:\ into C:\GSS
    std::string old;   // the destination's bytes before, or <none>
    std::string keys;
    const char* kind;
  } cases[] = {
      {"a new file", "GSSCGI.SYS", none, "", "written"},
      {"the same bytes", "GSSCGI.SYS", driver_bytes, "Y", "unchanged"},
      {"other bytes", "GSSCGI.SYS", "old", "Y", "written"},
      {"the old file goes on after the new one", "GSSCGI.SYS", driver_bytes + "more", "Y",
       "written"},
      {"the old file is the new one cut short", "LARGE.SYS", large.substr(0, large.size() - 1), "Y",
       "written"},
      {"a large file the same", "LARGE.SYS", large, "Y", "unchanged"},
      {"a large file changed far in", "LARGE.SYS", changed_far_in, "Y", "written"},
      {"no to overwriting", "GSSCGI.SYS", "old", "N", "declined"},
      {"no source", "NONE.SYS", none, "", "failed"},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    fs::remove(host('C', std::string("GSS/") + c.file));
    if (c.old != none) write_host_file_for_test(host('C', std::string("GSS/") + c.file), c.old);
    // Emptied for each case, so that the single record expected below is this copy's own.
    clear_recorded_file_changes();
    const std::string source = std::string("A:\\") + c.file;
    const std::string destination = std::string("C:\\GSS\\") + c.file;
    const bool copied = copy(c.keys + "k", source.c_str(), destination.c_str());
    EXPECT_EQ(kind_of(change), c.kind) << c.name << ": " << change.reason;
    // An unchanged destination counts as copied too: the bytes are written either way, and the
    // kind only tells whether they differ from the old ones.
    EXPECT_EQ(copied, kind_of(change) == "written" || kind_of(change) == "unchanged") << c.name;
    // A reason goes with failure alone; declining the overwrite leaves it empty.
    EXPECT_EQ(change.kind == ChangeKind::failed, !change.reason.empty()) << c.name;
    EXPECT_EQ(change.step, std::string("copy of ") + c.file);
    EXPECT_EQ(change.dos_path, destination);
    ASSERT_EQ(recorded_file_changes().size(), 1u) << c.name;
    EXPECT_EQ(kind_of(recorded_file_changes()[0]), c.kind) << c.name;
  }
  EXPECT_EQ(host_file_for_test(host('C', "GSS/LARGE.SYS")), large);

  // The refusals of the destination drive and folder, with their reasons.
  const struct {
    const char* destination;
    std::string keys;
    const char* reason;
  } refusals[] = {
      {"E:\\GSSCGI.SYS", "2", "the drive E:\\ could not be read"},
      {"C:\\NONE\\GSSCGI.SYS", "", ""},
      {"a:\\gsscgi.sys", "", "the same file"},
  };
  for (const auto& r : refusals) {
    reset_scripted_machine();
    EXPECT_FALSE(copy(r.keys + "k", "A:\\GSSCGI.SYS", r.destination));
    EXPECT_EQ(kind_of(change), "failed") << r.destination;
    EXPECT_FALSE(change.reason.empty()) << r.destination;
    EXPECT_NE(change.reason.find(r.reason), std::string::npos) << change.reason;
  }
  clear_recorded_file_changes();
}

TEST_F(FileCopyTest, OnlyAKeyWithAValueContinues) {
  for (const std::string& key : {std::string(" "), std::string("a"), keys::enter, keys::f1}) {
    reset_scripted_machine();
    // With no destination there is no overwrite question, so the keys all reach the final wait.
    fs::remove(host('C', "GSS/GSSCGI.SYS"));
    // The arrow, Home and F2 must be passed over; had one of them ended the wait, copy() would
    // find keys left.
    EXPECT_TRUE(copy(keys::up + keys::home + keys::f2 + key));
  }
}

}  // namespace
}  // namespace razadaruz
