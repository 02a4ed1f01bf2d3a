/*
 * Runs the interactive backup of a startup file with scripted keys on test drives, then checks the
 * copied bytes, the status line on row 25, the beeps and pauses, and the recorded change. Keys are
 * queued before the call, and a leftover key fails the test, so a key string also states which
 * questions are asked. Waits and files outlive a single backup: a test that runs several resets
 * the scripted machine where old waits would mislead, and later steps may build on files made by
 * earlier ones.
 */
#include "shell/startup_backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/screen.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "shell/run_report.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;

// Its lines already end in CR LF, so a text copy of it equals it byte for byte.
const std::string autoexec = "@ECHO OFF\r\nPATH C:\\DOS\r\n";

class StartupBackupTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    parse_settings("");
    write_host_file_for_test(host('C', "AUTOEXEC.BAT"), autoexec);
    // Lower case name, bare line feeds and no final line end: the backup has to find the file
    // regardless of case and convert its line ends.
    write_host_file_for_test(host('C', "config.sys"), "FILES=20\nBUFFERS=20");
  }

  // Queues the keys after those already scripted and makes the backup. It must use up the whole
  // queue and leave the normal attribute set, whatever its outcome.
  void run(StartupFile kind, const std::string& keys) {
    script_keys(keys);
    backup_startup_file(kind);
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(current_attribute(), normal_attribute);
  }

  // The message of the last wait, which must be "File not saved. " with its beep and pause.
  void expect_not_saved(uint8_t attribute) {
    // The two last waits are read below, so fewer than two must stop here.
    ASSERT_GE(scripted_waits().size(), 2u);
    const auto& waits = scripted_waits();
    EXPECT_EQ(waits[waits.size() - 2].kind, ScriptedWait::beep);
    EXPECT_EQ(waits[waits.size() - 2].status_line, "File not saved.");
    EXPECT_EQ(waits.back().ms, 2000);
    // The attribute tells where the backup stopped: normal when the directory was refused,
    // highlighted when the directory was usable but the overwrite was declined or the copy failed.
    EXPECT_EQ(screen_attribute(1, 25), attribute);
  }
};

TEST_F(StartupBackupTest, TheOfferedNameBacksUpNextToTheStartupFile) {
  // The screen is kept as Enter is about to be read, while the prompt still shows the offered
  // name.
  snapshot_at_next_key();
  run(StartupFile::autoexec_bat, keys::enter);
  EXPECT_NE(scripted_snapshots()[0].find("Enter path and name for backup file: C:\\AUTOEXEC.SAV"),
            std::string::npos);
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.SAV")), autoexec);
  EXPECT_EQ(screen_row_trimmed(25), "");
  // A backup that succeeds neither beeps nor pauses.
  EXPECT_TRUE(scripted_waits().empty());

  // CONFIG.SYS, found whatever its case; its line feeds become CR LF, its last line stays
  // without one.
  run(StartupFile::config_sys, keys::enter);
  EXPECT_EQ(host_file_for_test(host('C', "CONFIG.SAV")), "FILES=20\r\nBUFFERS=20");
}

TEST_F(StartupBackupTest, ASecondBackupAsksBeforeOverwriting) {
  run(StartupFile::autoexec_bat, keys::enter);
  write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "NEW\r\n");
  // This Enter accepts the offered name and the "N" queued by `run` answers the overwrite
  // question. The snapshot is asked for between them, so it shows that question with its default,
  // Yes.
  script_keys(keys::enter);
  snapshot_at_next_key();
  run(StartupFile::autoexec_bat, "N");
  EXPECT_NE(scripted_snapshots()[0].find("File exists.  Overwrite? (Y/N) Yes"), std::string::npos);
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.SAV")), autoexec);
  expect_not_saved(highlight_attribute);

  reset_scripted_machine();
  // The second Enter takes the default Yes, so the new text replaces the old backup.
  run(StartupFile::autoexec_bat, keys::enter + keys::enter);
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.SAV")), "NEW\r\n");
}

TEST_F(StartupBackupTest, TypedNamesAndDirectories) {
  // Lower case is used in upper case; a missing directory is offered for creation.
  run(StartupFile::autoexec_bat, keys::ctrl_end + "c:\\saves\\auto.bak" + keys::enter + "Y");
  // The "Y" went to the offer to make C:\SAVES; the file is new there, so no overwrite question
  // followed.
  EXPECT_EQ(host_file_for_test(host('C', "SAVES/AUTO.BAK")), autoexec);
  EXPECT_EQ(screen_row_trimmed(25), "");

  // Right under another drive's root.
  map_test_drive('D', true);
  reset_scripted_machine();
  // A root directory needs no making, so Enter is the last key.
  run(StartupFile::config_sys, keys::ctrl_end + "D:\\CONFIG.OLD" + keys::enter);
  EXPECT_EQ(host_file_for_test(host('D', "CONFIG.OLD")), "FILES=20\r\nBUFFERS=20");

  // A drive and a name without a backslash is no full path.
  reset_scripted_machine();
  run(StartupFile::autoexec_bat, keys::ctrl_end + "C:AUTO.BAK" + keys::enter);
  // The directory check gives its own message first; the "File not saved." alert comes after it.
  EXPECT_EQ(scripted_waits()[0].status_line, "Invalid entry.  Must include full path name.");
  expect_not_saved(normal_attribute);
  EXPECT_FALSE(fs::exists(host('C', "AUTO.BAK")));
}

TEST_F(StartupBackupTest, EmptyNames) {
  // Ctrl+End clears the offered name, so Enter accepts an empty one: a failure with one beep and
  // one pause.
  run(StartupFile::autoexec_bat, keys::ctrl_end + keys::enter);
  ASSERT_EQ(scripted_waits().size(), 2u);
  EXPECT_EQ(scripted_waits()[0].status_line, "Invalid path name.  File not saved.");
  EXPECT_EQ(screen_attribute(1, 25), highlight_attribute);

  reset_scripted_machine();
  // F1 cancels the prompt even after typing, and a cancelled backup ends silently.
  run(StartupFile::autoexec_bat, "x" + keys::f1);
  EXPECT_TRUE(scripted_waits().empty());
  EXPECT_FALSE(fs::exists(host('C', "AUTOEXEC.SAV")));
}

TEST_F(StartupBackupTest, TheCopyIsText) {
  // CR, LF and CR LF each end one line, so in "C\r\n\rD" the lone CR adds an empty line before D.
  // The text stops at 0x1A: "A\r\x1A\nB" gives just "A\r\n". The 450-letter line must come through
  // unsplit. One literal is broken after \x1A because the "a" of "after" would be read as another
  // hex digit.
  const struct {
    std::string source;
    std::string backup;
  } cases[] = {
      {"", ""},
      {"A\nB\n", "A\r\nB\r\n"},
      {"A\r\nB\x1A"
       "after the end\r\n",
       "A\r\nB"},
      {std::string(450, 'L') + "\r\nEND", std::string(450, 'L') + "\r\nEND"},
      {"A\rB\nC\r\n\rD", "A\r\nB\r\nC\r\n\r\nD"},
      {"A\r\x1A\nB", "A\r\n"},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    // Without an old backup there is no overwrite question, so a single Enter is enough for each
    // case.
    fs::remove(host('C', "AUTOEXEC.SAV"));
    write_host_file_for_test(host('C', "AUTOEXEC.BAT"), c.source);
    run(StartupFile::autoexec_bat, keys::enter);
    EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.SAV")), c.backup);
  }
}

TEST_F(StartupBackupTest, NothingIsCopiedWithoutASourceOrOntoItOrWhereItCannotBeWritten) {
  fs::remove(host('C', "AUTOEXEC.BAT"));
  // Text left on the status line shows that a missing startup file clears it instead of raising an
  // alert.
  put_text_at(1, 25, "leftover");
  run(StartupFile::autoexec_bat, keys::enter);
  EXPECT_FALSE(fs::exists(host('C', "AUTOEXEC.SAV")));
  EXPECT_EQ(screen_row_trimmed(25), "");
  EXPECT_TRUE(scripted_waits().empty());

  // The startup file itself, however it is spelled.
  reset_scripted_machine();
  // The file exists, so overwriting is asked and agreed to; the copy is refused only after that.
  // Line feeds still unconverted prove that the file was not rewritten.
  run(StartupFile::config_sys, keys::ctrl_end + "c:\\.\\Config.Sys" + keys::enter + "Y");
  EXPECT_EQ(host_file_for_test(host('C', "config.sys")), "FILES=20\nBUFFERS=20");
  expect_not_saved(highlight_attribute);

  // A backup that cannot be put in place.
  write_host_file_for_test(host('C', "BLOCK.SAV/inside"), "");
  reset_scripted_machine();
  // A directory does not count as an existing file, so no overwrite question comes and the
  // replacement itself fails.
  run(StartupFile::config_sys, keys::ctrl_end + "C:\\BLOCK.SAV" + keys::enter);
  expect_not_saved(highlight_attribute);
  EXPECT_TRUE(fs::is_directory(host('C', "BLOCK.SAV")));

  // Names with a colon anywhere but after the drive letter.
  map_test_drive('A', true);
  // Drive A: is mapped so that a colon misread as a drive letter would have somewhere to write.
  for (const char* name : {"C:\\CONFIG:.SAV", "C:\\:CONFIG.SAV", "C:\\A:CONFIG.SAV"}) {
    reset_scripted_machine();
    run(StartupFile::config_sys, keys::ctrl_end + name + keys::enter);
    expect_not_saved(highlight_attribute);
  }
  reset_scripted_machine();
  // Here the colon is in the directory part: the "Y" agrees to make it, yet the making fails,
  // hence the normal attribute.
  run(StartupFile::config_sys, keys::ctrl_end + "C:\\A:B\\CONFIG.SAV" + keys::enter + "Y");
  expect_not_saved(normal_attribute);
  // Equal to the end iterator means that nothing was created on A:.
  EXPECT_EQ(fs::directory_iterator(host('A', "")), fs::directory_iterator());
  EXPECT_FALSE(fs::exists(host('C', "B")));
  EXPECT_FALSE(fs::exists(host('C', "CONFIG.SAV")));
}

TEST_F(StartupBackupTest, TheResultTellsWhatBecameOfTheBackup) {
  write_host_file_for_test(host('C', "BLOCK.SAV/inside"), "");
  // The order matters: the first case makes AUTOEXEC.SAV, the second finds the same bytes in it,
  // and the third needs it to exist for its question.
  const struct {
    const char* name;
    std::string keys;
    const char* kind;
    const char* dos_path;
    const char* reason;  // a part of the reason
  } cases[] = {
      {"a new backup", keys::enter, "written", "C:\\AUTOEXEC.SAV", ""},
      {"the same bytes again", keys::enter + "Y", "unchanged", "C:\\AUTOEXEC.SAV", ""},
      {"no to overwriting", keys::enter + "N", "declined", "C:\\AUTOEXEC.SAV", ""},
      {"the name cancelled", keys::f1, "declined", "", ""},
      {"no name", keys::ctrl_end + keys::enter, "failed", "", "no name"},
      {"no to making the directory", keys::ctrl_end + "C:\\NEW\\A.SAV" + keys::enter + "N",
       "declined", "C:\\NEW\\A.SAV", ""},
      {"no full path", keys::ctrl_end + "C:A.SAV" + keys::enter, "failed", "C:A.SAV",
       "not a full path"},
      {"onto the startup file", keys::ctrl_end + "C:\\AUTOEXEC.BAT" + keys::enter + "Y", "failed",
       "C:\\AUTOEXEC.BAT", "itself"},
      {"where a directory stands", keys::ctrl_end + "C:\\BLOCK.SAV" + keys::enter, "failed",
       "C:\\BLOCK.SAV", "a directory stands at C:\\BLOCK.SAV ("},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    // Emptied for each case, so that the last record checked below can only come from this backup.
    clear_recorded_file_changes();
    const FileChange change = [&] {
      script_keys(c.keys);
      return backup_startup_file(StartupFile::autoexec_bat);
    }();
    EXPECT_EQ(scripted_keys_left(), 0u) << c.name;
    const char* kind = change_kind_name(change.kind);
    EXPECT_STREQ(kind, c.kind) << c.name << ": " << change.reason;
    EXPECT_EQ(change.step, "backup of AUTOEXEC.BAT");
    // The path stays empty when the prompt gave no name, since it is set only once a name is
    // taken.
    EXPECT_EQ(change.dos_path, c.dos_path) << c.name;
    // An empty expected part is found in any text, so those cases do not check the reason.
    EXPECT_NE(change.reason.find(c.reason), std::string::npos) << c.name << ": " << change.reason;
    ASSERT_FALSE(recorded_file_changes().empty()) << c.name;
    EXPECT_EQ(recorded_file_changes().back().kind, change.kind) << c.name;
    EXPECT_EQ(recorded_file_changes().back().reason, change.reason) << c.name;
  }
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.SAV")), autoexec);

  // A missing startup file is no backup, and no failure: the report says it does not exist.
  fs::remove(host('C', "AUTOEXEC.BAT"));
  reset_scripted_machine();
  // The "Y" is needed although there is nothing to copy: AUTOEXEC.SAV is left from the cases
  // above, and overwriting is asked before the startup file is read.
  script_keys(keys::enter + "Y");
  const FileChange change = backup_startup_file(StartupFile::autoexec_bat);
  EXPECT_EQ(change.kind, ChangeKind::absent);
  // An absent result names the startup file, not the backup.
  EXPECT_EQ(change.dos_path, "C:\\AUTOEXEC.BAT");
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.SAV")), autoexec);
  EXPECT_EQ(run_report({change}, nullptr),
            "This run changed nothing on the host.\n"
            "C:\\AUTOEXEC.BAT does not exist: it was not backed up.\n");
  // A startup file that is there but cannot be read names its host path.
  fs::create_directory(host('C', "AUTOEXEC.BAT"));
  reset_scripted_machine();
  script_keys(keys::enter + "Y");
  const FileChange unreadable = backup_startup_file(StartupFile::autoexec_bat);
  // The directory is an entry under that name, so the read failure counts as failed rather than
  // absent.
  EXPECT_EQ(unreadable.kind, ChangeKind::failed);
  EXPECT_EQ(unreadable.reason, "C:\\AUTOEXEC.BAT (" + host('C', "AUTOEXEC.BAT") +
                                   ") cannot be read: it is not a file");
  clear_recorded_file_changes();
}

}  // namespace
}  // namespace razadaruz
