/*
 * Checks the drive and directory checks through what they leave behind: the status row, the waits,
 * the host folders, the record of the run and the current place. Test drives are folders on the
 * host, so a missing folder acts as an empty drive and a made directory can be looked up directly.
 * The fixture starts in C:\WORK with the cursor at a known spot, and expect_place_kept confirms
 * afterwards that the drive, directory and attribute are unchanged. Keys and callbacks are queued
 * before the call that consumes them.
 */
#include "files/directory_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "console/screen.h"
#include "records/critical_error.h"
#include "drives/dos_drives.h"
#include "records/host_changes.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;

class DirectoryCheckTest : public InstallerTest {
 protected:
  // The current drive and its directory, as get_current_directory gives them.
  std::string place() {
    // Drives are numbered from 0 for A, so drive 2 gives "C" and the whole result reads "C
    // C:\WORK".
    char directory[200] = "";
    get_current_directory(current_drive(), directory, sizeof directory);
    return std::string(1, static_cast<char>('A' + current_drive())) + " " + directory;
  }

  void SetUp() override {
    InstallerTest::SetUp();
    fs::create_directories(host('C', "WORK"));
    ASSERT_TRUE(change_directory("C:\\WORK"));
    // Six letters from column 5 leave the cursor at column 11 of row 7, the position later tests
    // expect to find again.
    put_text_at(5, 7, "report");  // where the cursor stands before the check
  }

  // Checks that a call left the drive, directory and the attribute as they were.
  void expect_place_kept() {
    EXPECT_EQ(place(), "C C:\\WORK");
    EXPECT_EQ(current_attribute(), normal_attribute);
  }
};

TEST_F(DirectoryCheckTest, AReadableRootPassesAtOnce) {
  EXPECT_TRUE(ensure_directory("C:\\"));
  EXPECT_TRUE(check_drive("C:\\"));
  EXPECT_EQ(screen_row_trimmed(25), "");
  EXPECT_TRUE(scripted_waits().empty());
  EXPECT_EQ(cursor_column(), 11);
  EXPECT_EQ(cursor_row(), 7);
  expect_place_kept();
}

TEST_F(DirectoryCheckTest, APathWithoutDriveAndBackslashIsRefusedUntouched) {
  // Each path breaks one part of the rule: "C:" and the empty one are too short, "LQ50" has no
  // colon, "C:LQ50" no backslash after it, "1:\X" no letter, and "C;\X" a wrong second character.
  for (const char* path : {"C:", "LQ50", "C:LQ50", "", "1:\\X", "C;\\X"}) {
    reset_scripted_machine();
    critical_error_code = -1;
    EXPECT_FALSE(ensure_directory(path)) << path;
    EXPECT_EQ(screen_row_trimmed(25), "Invalid entry.  Must include full path name.");
    ASSERT_EQ(scripted_waits().size(), 2u);
    EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::beep);
    EXPECT_EQ(scripted_waits()[1].ms, 2000);
    EXPECT_EQ(critical_error_code, -1) << "no drive was touched";
    expect_place_kept();
  }
}

TEST_F(DirectoryCheckTest, AnEmptyFloppyDriveAsksForADiskUntilOneIsInserted) {
  // Enter tries again while the drive is still empty; the disk goes in at the second prompt.
  script_keys("3" + keys::enter);
  // Making the folder of drive A stands for inserting the disk. It happens while the second prompt
  // waits, so the Enter queued after it makes check_drive try again and succeed.
  at_next_key([this] { fs::create_directories(drive_folder('A')); });
  snapshot_at_next_key();
  script_keys(keys::enter);
  EXPECT_TRUE(ensure_directory("A:\\"));
  EXPECT_EQ(scripted_keys_left(), 0u);
  EXPECT_NE(scripted_snapshots()[0].find(
                "Please insert a disk into A:\\.  Press 1 to Continue, 2 to Cancel 1"),
            std::string::npos);
  ASSERT_EQ(scripted_waits().size(), 2u);  // a beep at each prompt
  EXPECT_EQ(scripted_waits()[1].kind, ScriptedWait::beep);
  EXPECT_EQ(screen_row_trimmed(25), "");
  expect_place_kept();
}

TEST_F(DirectoryCheckTest, CancellingTheDiskPromptGivesUp) {
  // Only 1 and Enter try the drive again; each of these ends the loop, and ensure_directory fails
  // without asking whether to make the directory.
  for (const std::string& cancel : {std::string("2"), std::string("0"), keys::f1, keys::f7}) {
    reset_scripted_machine();
    script_keys(cancel);
    EXPECT_FALSE(ensure_directory("A:\\GSS"));
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(screen_row_trimmed(25), "");
    expect_place_kept();
  }
  EXPECT_FALSE(fs::exists(drive_folder('A')));
}

TEST_F(DirectoryCheckTest, AnUnreadableDriveIsReportedAndWaitsForAKey) {
  map_test_drive('D', true);
  // A failure other than "not ready" brings no insert-disk prompt: check_drive reports it, waits
  // for one key and gives up.
  fail_drive_for_tests('D' - 'A', critical_error_general_failure);
  // The two cursor keys do not end the wait; "x" does, which is why no key may be left over.
  script_keys(keys::up + keys::home + "x");
  EXPECT_FALSE(ensure_directory("D:\\GSS"));
  EXPECT_EQ(scripted_keys_left(), 0u);
  // The message is still there because this way out, unlike the disk prompt, does not clear the
  // status row.
  EXPECT_EQ(screen_row_trimmed(25), "Could not read D:\\.  Press a key to continue.");
  ASSERT_EQ(scripted_waits().size(), 1u);
  EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::beep);
  expect_place_kept();
}

TEST_F(DirectoryCheckTest, MissingLevelsAreMadeAfterOneQuestion) {
  snapshot_at_next_key();
  script_keys("y");
  EXPECT_TRUE(ensure_directory("C:\\LQ50\\GSS"));
  EXPECT_NE(scripted_snapshots()[0].find("C:\\LQ50\\GSS does not exist.  Create? (Y/N) Yes"),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(host('C', "LQ50/GSS")));
  EXPECT_EQ(screen_row_trimmed(25), "");
  EXPECT_EQ(cursor_column(), 11);  // the cursor is put back
  EXPECT_EQ(cursor_row(), 7);
  EXPECT_TRUE(scripted_waits().empty());
  expect_place_kept();
}

TEST_F(DirectoryCheckTest, EveryKeyButNMakesTheDirectory) {
  int made = 0;
  for (const std::string& yes :
       {keys::enter, std::string(" "), std::string("Y"), std::string("0"), keys::f1, keys::f7}) {
    reset_scripted_machine();
    // A new name for each key, since a directory made in an earlier round would be entered at once
    // and bring no question.
    const std::string name = "DIR" + std::to_string(made++);
    // Escape is no answer to the question, so the key after it decides.
    script_keys(keys::escape + yes);
    EXPECT_TRUE(ensure_directory(("C:\\" + name).c_str()));
    EXPECT_TRUE(fs::is_directory(host('C', name)));
  }
  reset_scripted_machine();
  script_keys("n");
  EXPECT_FALSE(ensure_directory("C:\\LQ50\\GSS"));
  EXPECT_FALSE(fs::exists(host('C', "LQ50")));
  EXPECT_EQ(screen_row_trimmed(25), "");
  expect_place_kept();
}

TEST_F(DirectoryCheckTest, OnlyTheMissingLevelIsMade) {
  fs::create_directories(host('C', "lq50"));  // found whatever its case
  script_keys("Y");
  EXPECT_TRUE(ensure_directory("C:\\LQ50\\GSS"));
  EXPECT_TRUE(fs::is_directory(host('C', "lq50/GSS")));
  // The walk enters the existing "lq50" and makes only GSS inside it; a second folder in upper
  // case would show that the level had been made again.
  EXPECT_FALSE(fs::exists(host('C', "LQ50")));
}

TEST_F(DirectoryCheckTest, ADirectoryAnotherRunMadeWhileTheQuestionWaitedIsTaken) {
  // The first look finds nothing and brings the question; both levels then appear before the
  // answer is read. The walk enters them without making any, so `made` stays 0 and the outcome is
  // unchanged, not written.
  at_next_key([this] { fs::create_directories(host('C', "LQ50/GSS")); });
  script_keys("Y");
  FileChange outcome;
  EXPECT_TRUE(ensure_directory("C:\\LQ50\\GSS", &outcome));
  EXPECT_EQ(outcome.kind, ChangeKind::unchanged);
  EXPECT_EQ(screen_row_trimmed(25), "");
  EXPECT_TRUE(scripted_waits().empty());
  expect_place_kept();
}

TEST_F(DirectoryCheckTest, ALevelThatCannotBeMadeStopsTheWalk) {
  script_keys("Y");
  // NEW is made, BAD*NAME is refused and the walk stops there, so AFTER is not tried.
  EXPECT_FALSE(ensure_directory("C:\\NEW\\BAD*NAME\\AFTER"));
  EXPECT_EQ(screen_row_trimmed(25), "Could not make C:\\NEW\\BAD*NAME\\AFTER");
  ASSERT_EQ(scripted_waits().size(), 1u);
  EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::pause);
  EXPECT_EQ(scripted_waits()[0].ms, 2000);
  EXPECT_TRUE(fs::is_directory(host('C', "NEW")));  // made before the failure, and kept
  // An iterator equal to the end iterator means that NEW is empty.
  EXPECT_EQ(fs::directory_iterator(host('C', "NEW")), fs::directory_iterator());
  expect_place_kept();
}

// The host entries under `folder`, as relative paths, sorted.
std::vector<std::string> tree_of(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    found.push_back(fs::relative(entry.path(), folder).string());
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(DirectoryCheckTest, AColonStandsOnlyAsTheSecondCharacterOfAPath) {
  map_test_drive('A', true);
  const struct {
    const char* typed;
    std::vector<std::string> made;  // on C:, below the root
  } cases[] = {
      {"C:\\GOOD\\A:X\\AFTER", {"GOOD"}},  // inside a level: another drive's name
      {"C:\\A:B", {}},
      {"C:\\C:FOO", {}},                  // the path's own drive
      {"C:\\GOOD\\:X", {"GOOD"}},         // at a level's start
      {"C:\\GOOD\\X:\\AFTER", {"GOOD"}},  // at a level's end
      {"C:\\GOOD:", {}},                  // at the end of the path
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    // Some cases make GOOD before they fail, so it is removed to let each case start with only
    // WORK on the drive.
    fs::remove_all(host('C', "GOOD"));
    char value[text_buffer_size] = "C:\\OLD";
    script_keys(keys::ctrl_end + c.typed + keys::enter + "Y");
    edit_directory("Enter GSS drivers path: ", value, sizeof value);
    // edit_directory takes over the typed path only when ensure_directory accepts it, so the old
    // value must survive every case.
    EXPECT_STREQ(value, "C:\\OLD") << c.typed;
    EXPECT_EQ(screen_row_trimmed(25), std::string("Could not make ") + c.typed) << c.typed;
    std::vector<std::string> expected = c.made;
    // WORK comes from the fixture and sorts after GOOD, so adding it last keeps the list in the
    // order tree_of gives.
    expected.push_back("WORK");
    EXPECT_EQ(tree_of(drive_folder('C')), expected) << c.typed;
    // Had "A:X" been read as a path of its own, the directory would have turned up here.
    EXPECT_EQ(tree_of(drive_folder('A')), std::vector<std::string>{}) << c.typed;
    expect_place_kept();
  }
}

TEST_F(DirectoryCheckTest, AnotherDriveKeepsTheDirectoryItWasLeftIn) {
  map_test_drive('E', true);
  script_keys("Y");
  EXPECT_TRUE(ensure_directory("E:\\PLOTS\\OUT"));
  expect_place_kept();
  char directory[200];
  // Each drive has its own current directory. The walk ended in the deepest level of E, and only
  // the place on C is put back, so E stays there.
  ASSERT_TRUE(get_current_directory('E' - 'A', directory, sizeof directory));
  EXPECT_STREQ(directory, "E:\\PLOTS\\OUT");
}

// The record of the run as "kind path reason" lines.
std::string recorded() {
  std::string lines;
  for (const FileChange& change : recorded_file_changes()) {
    const char* kind = change_kind_name(change.kind);
    lines += std::string(kind) + " " + change.step + " " + change.dos_path +
             (change.reason.empty() ? "" : " (" + change.reason + ")") + "\n";
  }
  return lines;
}

TEST_F(DirectoryCheckTest, TheOutcomeAndTheRecordTellWhatBecameOfTheDirectory) {
  // A plain file at the name of a level can be neither entered nor replaced by a directory, which
  // leads to the "a file stands at its name" reason.
  write_host_file_for_test(host('C', "AFILE"), "");
  map_test_drive('E', false);
  // The order matters: the first case makes the directory that the second finds unchanged, and
  // LQ50 for the third. The last two fail before any level is tried, so their outcome carries a
  // reason but the record stays empty.
  const struct {
    const char* path;
    std::string keys;
    ChangeKind kind;
    const char* recorded;  // the record of the run afterwards
  } cases[] = {
      {"C:\\LQ50\\GSS", "Y", ChangeKind::written,
       "written directory C:\\LQ50\nwritten directory C:\\LQ50\\GSS\n"},
      {"C:\\LQ50\\GSS", "", ChangeKind::unchanged, ""},
      {"C:\\LQ50\\NEW", "N", ChangeKind::declined, "declined directory C:\\LQ50\\NEW\n"},
      {"C:\\AFILE\\GSS", "Y", ChangeKind::failed,
       "failed directory C:\\AFILE (a file stands at its name)\n"},
      {"C:LQ50", "", ChangeKind::failed, ""},
      {"E:\\GSS", "2", ChangeKind::failed, ""},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    // The record grows over the whole run, so it is emptied to compare each case with its own
    // lines only.
    clear_recorded_file_changes();
    script_keys(c.keys);
    FileChange outcome;
    EXPECT_EQ(ensure_directory(c.path, &outcome),
              c.kind == ChangeKind::written || c.kind == ChangeKind::unchanged)
        << c.path;
    EXPECT_EQ(scripted_keys_left(), 0u) << c.path;
    EXPECT_EQ(static_cast<int>(outcome.kind), static_cast<int>(c.kind)) << c.path;
    EXPECT_EQ(outcome.dos_path, c.path);
    EXPECT_EQ(outcome.kind == ChangeKind::failed, !outcome.reason.empty())
        << c.path << ": " << outcome.reason;
    EXPECT_EQ(recorded(), c.recorded) << c.path;
  }
  // Leaves no entries of the last case to whatever runs next in this process.
  clear_recorded_file_changes();
}

}  // namespace
}  // namespace razadaruz
