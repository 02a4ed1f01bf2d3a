/*
 * Drives the Copy Files menu with scripted keys and checks the screen, the waits, the settings and
 * the host files that result. A test queues keys, snapshots and callbacks, then calls run, which
 * adds the last keys and enters the menu. The queue is consumed in order, so a callback placed
 * between two keys sees the screen as it stands when the second one is asked for.
 */
#include "files/copy_files_menu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/screen.h"
#include "settings/install_settings.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;

class CopyFilesMenuTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    parse_settings("");
    // Must come before the menu is entered, which builds its third label from this name, and must
    // match the file put on drive A below.
    std::snprintf(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
    map_test_drive('A', true);
    write_host_file_for_test(host('A', "GSSCGI.SYS"), "base driver");
    write_host_file_for_test(host('A', "EPSONLQC.SYS"), "device driver");
  }

  // `keys` has to end with one that leaves the menu, as the call returns only then.
  void run(const std::string& keys) {
    script_keys(keys);
    run_copy_files_menu();
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(current_attribute(), normal_attribute);
  }
};

TEST_F(CopyFilesMenuTest, MatchesItsPictureAndTakesOnlyItsKeys) {
  snapshot_at_next_key();
  // None of these keys does anything here, not even the space, so the pictures taken before and
  // after them must be equal.
  script_keys(" X6" + keys::escape);
  snapshot_at_next_key();
  run("5");
  ASSERT_EQ(scripted_snapshots().size(), 2u);
  expect_picture_matches(scripted_snapshots()[0], "files/testdata/copy_files_menu.txt");
  EXPECT_EQ(scripted_snapshots()[0], scripted_snapshots()[1]);
  for (const std::string& leave : {keys::enter, std::string("0"), keys::f1, keys::f7}) {
    reset_scripted_machine();
    run(leave);
  }
}

TEST_F(CopyFilesMenuTest, CopiesTheBaseDriverMakingTheGssDirectoryOnTheWay) {
  script_keys("3");
  at_next_key([] {
    EXPECT_EQ(screen_row_trimmed(25), "C:\\LQ50\\GSS does not exist.  Create? (Y/N) Yes");
  });
  script_keys("Y");
  snapshot_at_next_key();
  // The snapshot is taken when "k" is asked for, with the copy screen still up; "5" then leaves
  // the menu.
  run("k5");
  expect_picture_matches(scripted_snapshots()[0], "files/testdata/copy_screen.txt");
  EXPECT_EQ(host_file_for_test(host('C', "LQ50/GSS/GSSCGI.SYS")), "base driver");
}

TEST_F(CopyFilesMenuTest, CopiesTheDeviceDriverAndAsksBeforeOverwriting) {
  // The old file also puts the directory in place, so overwriting is the only question asked.
  write_host_file_for_test(host('C', "LQ50/GSS/EPSONLQC.SYS"), "old");
  script_keys("4");
  at_next_key([] {
    EXPECT_EQ(screen_row_trimmed(1), "Checking A:\\");
    EXPECT_EQ(screen_row_trimmed(2), "Checking C:\\LQ50\\GSS");
    EXPECT_EQ(screen_row_trimmed(3), "Copying EPSONLQC.SYS from A:\\ to C:\\LQ50\\GSS");
    EXPECT_EQ(screen_row_trimmed(5),
              "C:\\LQ50\\GSS\\EPSONLQC.SYS already exists, overwrite it? Yes");
  });
  run(keys::enter +
      "k"
      "5");
  EXPECT_EQ(host_file_for_test(host('C', "LQ50/GSS/EPSONLQC.SYS")), "device driver");
}

TEST_F(CopyFilesMenuTest, TheDriveToCopyFromStartsAtTheFloppyEveryTime) {
  fs::create_directories(host('A', "DRIVERS"));
  write_host_file_for_test(host('A', "DRIVERS/GSSCGI.SYS"), "from a folder");
  fs::create_directories(host('C', "LQ50/GSS"));
  // A bare drive is refused; a lower-case path is taken in upper case.
  script_keys("2" + keys::ctrl_end + "B:" + keys::enter);
  // "B:" is shorter than the three characters ensure_directory needs, so the row keeps its old
  // value, which starts after 39 characters of the row.
  at_next_key([] { EXPECT_EQ(screen_row_trimmed(6).substr(39), "A:\\"); });
  script_keys("2" + keys::ctrl_end + "a:\\drivers" + keys::enter);
  at_next_key([] { EXPECT_EQ(screen_row_trimmed(6).substr(39), "A:\\DRIVERS"); });
  run("3k"
      "0");
  EXPECT_EQ(host_file_for_test(host('C', "LQ50/GSS/GSSCGI.SYS")), "from a folder");
  ASSERT_FALSE(scripted_waits().empty());
  EXPECT_EQ(scripted_waits()[0].status_line, "Invalid entry.  Must include full path name.");

  // Entering the menu again offers the floppy once more.
  at_next_key([] { EXPECT_EQ(screen_row_trimmed(6).substr(39), "A:\\"); });
  run("0");
}

TEST_F(CopyFilesMenuTest, TheGssDirectoryCanBeChangedHere) {
  // The edit is upper-cased before the directory is made, hence DRV on the host; "y" agrees to
  // making it.
  run("1" + keys::ctrl_end + "c:\\drv" + keys::enter + "y" + "5");
  EXPECT_STREQ(settings.gss_dir, "C:\\DRV");
  EXPECT_TRUE(fs::is_directory(host('C', "DRV")));
}

TEST_F(CopyFilesMenuTest, ARefusedDirectoryEndsTheCopyBeforeItStarts) {
  map_test_drive('A', false);
  fs::remove_all(drive_folder('A'));
  run("3"
      "2"
      "5");  // cancel the insert-disk prompt
  EXPECT_EQ(screen_row_trimmed(25), "Selection: 0");
  // The source is checked first, so its refusal returns before the GSS directory is looked at or
  // offered for making.
  EXPECT_FALSE(fs::exists(host('C', "LQ50")));
  ASSERT_EQ(scripted_waits().size(), 1u);  // the prompt's beep, and no "Press a key"
}

}  // namespace
}  // namespace razadaruz
