/*
 * Drives the whole main menu with scripted keys and checks the screen, the settings, the files on
 * the host and the record of file changes. Keys and snapshot marks are queued first, in the order
 * they are to happen, and run then adds its own keys and starts the menu. The settings, the
 * scripted machine and the record are shared state, so a test that runs the menu several times
 * resets what would carry over.
 */
#include "shell/main_menu.h"
#include "shell/complete_installation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/screen.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

const char exit_question[] = "Exit without completing the installation? (Y/N) Yes";

class MainMenuTest : public InstallerTest {
 protected:
  // Runs the menu on `keys`, which must take it to its end exactly.
  void run(const std::string& keys) {
    // These keys go behind those a test has already scripted, so a snapshot can be marked between
    // the two parts.
    script_keys(keys);
    run_main_menu();
    // A key left over means that the menu ended sooner than the test expected, for instance
    // because a question was not asked.
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(current_attribute(), normal_attribute);
  }
};

TEST_F(MainMenuTest, MatchesItsPicture) {
  // The golden picture shows the default number, whatever number this build was given.
  const char* configured_phone = support_phone;
  support_phone = "(555) 010-4477";
  snapshot_at_next_key();
  run("8Y");
  ASSERT_EQ(scripted_snapshots().size(), 1u);
  // The pointer is global, so the build's own number goes back for the tests that follow.
  support_phone = configured_phone;
  expect_picture_matches(scripted_snapshots()[0], "shell/testdata/main_menu.txt");
  EXPECT_EQ(screen_row_trimmed(25), exit_question);
}

TEST_F(MainMenuTest, EveryWayOutAsksFirst) {
  // The eighth item, its hotkey in both cases, the zero entry, and the keys Enter, Space, F1 and
  // F7 must all lead to the same question.
  const std::string ways_out[] = {"8", "e", "E", "0", keys::enter, " ", keys::f1, keys::f7};
  for (const std::string& key : ways_out) {
    reset_scripted_machine();
    // Keys the menu does not take change nothing; N at the question redraws the menu.
    snapshot_at_next_key();
    // The menu has eight items and none has X as its hotkey, so 9 and X select nothing. The
    // snapshots before and after these keys must be equal.
    script_keys("9X" + keys::escape + keys::tab + keys::up + keys::f2);
    snapshot_at_next_key();
    script_keys(key);
    snapshot_at_next_key();
    // N declines, the way out asks again, F1 declines too, and after a third asking Enter accepts
    // the offered Yes. The third snapshot falls just before the N, while the question stands.
    run("N" + key + keys::f1 + key + keys::enter);
    const auto& pictures = scripted_snapshots();
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0], pictures[1]) << "an ignored key changed the screen";
    EXPECT_NE(pictures[2].find(exit_question), std::string::npos);
    EXPECT_TRUE(scripted_waits().empty());
  }
}

TEST_F(MainMenuTest, BootDriveShowsInAllThreeValues) {
  snapshot_at_next_key();
  // Item 2 takes the lower-case d as D. The hotkey B then opens the prompt again, and Enter keeps
  // the D.
  run("2d" + std::string("B") + keys::enter + "8Y");
  // The prompt offered the current letter under the cursor.
  EXPECT_EQ(screen_row_trimmed(6).substr(39), "D:\\");
  // Values start in column 40, which is index 39 of the row. The rows for the root and both
  // startup files all follow the one changed letter.
  EXPECT_EQ(screen_row_trimmed(8).substr(39), "D:\\AUTOEXEC.BAT");
  EXPECT_EQ(screen_row_trimmed(10).substr(39), "D:\\CONFIG.SYS");
  EXPECT_EQ(settings.boot_drive, 'D');
}

TEST_F(MainMenuTest, BootDrivePromptKeepsTheDriveOnEnterSpaceAndZero) {
  for (const std::string& keep : {keys::enter, std::string(" "), std::string("0"), keys::f7}) {
    reset_scripted_machine();
    // Each pass starts from the default settings, so the C expected below does not depend on the
    // pass before.
    settings = InstallSettings{};
    script_keys("B");
    // Marked between the B and the next key, so the picture holds the prompt with its offered
    // letter.
    snapshot_at_next_key();
    run("1" + keep + "8Y");  // digits other than 0 are refused at this prompt
    EXPECT_EQ(settings.boot_drive, 'C');
    ASSERT_EQ(scripted_snapshots().size(), 1u);
    EXPECT_NE(scripted_snapshots()[0].find("Enter CONFIG.SYS drive: C"), std::string::npos);
  }
}

TEST_F(MainMenuTest, CompletingTheInstallationLetsExitLeaveAtOnce) {
  snapshot_at_next_key();
  script_keys("7");
  snapshot_at_next_key();
  run("NIyY8");  // the second Y makes the GSS files directory for CGI.CFG
  const std::string question =
      "Complete installation by modifiying CONFIG.SYS and AUTOEXEC.BAT? (Y/N) Yes";
  EXPECT_NE(scripted_snapshots()[1].find(question), std::string::npos);
  EXPECT_TRUE(installation_completed());
}

TEST_F(MainMenuTest, CompletingTwiceGivesTheSameThreeFiles) {
  // run_installation sets this name before it starts the menu. This test calls the menu directly,
  // so it has to set the name itself for the second DEVICE line.
  std::snprintf(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
  write_host_file_for_test(host('C', "CONFIG.SYS"), "FILES=30\r\n");
  write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  run("7YY"
      "8");
  const std::string files[] = {"CONFIG.SYS", "AUTOEXEC.BAT", "LQ50/GSS/CGI.CFG"};
  std::string once;
  // The bar after each file marks where it ends, so a line that moved from one file to the next
  // would show as a difference.
  for (const std::string& file : files)
    once += host_file_for_test(host('C', file)) + "|";
  // The DEVICE lines come after what CONFIG.SYS held, while the SET line goes ahead of the
  // existing PATH line in AUTOEXEC.BAT.
  EXPECT_EQ(
      once,
      "FILES=30\r\nDEVICE=C:\\LQ50\\GSS\\EPSONLQC.SYS\r\nDEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\r\n|"
      "SET CGIPATH=C:\\LQ50\\GSS\r\nPATH C:\\DOS\r\n|"
      "PRINTER=EPSONLQC\r\nEPSONLQC=LPT1\r\nORIENTATION=LANDSCAPE\r\nFF=ON\r\n"
      "PAPER=NARROW\r\nRESOLUTION=180\r\n|");
  // Each completion now takes a single Y, because the directory exists and is not asked about.
  run("7Y"
      "i"
      "y"
      "8");  // twice in one run, the directory there now
  std::string again;
  for (const std::string& file : files)
    again += host_file_for_test(host('C', file)) + "|";
  EXPECT_EQ(again, once);
  EXPECT_TRUE(scripted_waits().empty());
}

TEST_F(MainMenuTest, AWriterThatFailsStopsNoOther) {
  std::snprintf(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
  write_host_file_for_test(host('C', "CONFIG.SYS/inside"), "");  // cannot be read
  run("7YY"
      "8");
  // One failure makes two waits, a beep and then a pause.
  ASSERT_EQ(scripted_waits().size(), 2u);
  EXPECT_EQ(scripted_waits()[0].status_line, "CONFIG.SYS file not saved.");
  // There was no AUTOEXEC.BAT before, so the new file is the SET line alone with no line end after
  // it.
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.BAT")), "SET CGIPATH=C:\\LQ50\\GSS");
  EXPECT_NE(host_file_for_test(host('C', "LQ50/GSS/CGI.CFG")), "<missing>");
  // Completed means that the writing was carried out, not that each file was saved; the second
  // flag tells the difference.
  EXPECT_TRUE(installation_completed());
  EXPECT_TRUE(installation_left_files_unwritten());

  // Neither startup file can be replaced: both are told, in order, and CGI.CFG still written.
  reset_scripted_machine();
  // The first run left a plain file here, which must go before a directory can take its name and
  // block the writer.
  std::filesystem::remove(host('C', "AUTOEXEC.BAT"));
  write_host_file_for_test(host('C', "AUTOEXEC.BAT/inside"), "");
  // With the earlier copy removed, finding CGI.CFG at the end proves that this run wrote it.
  std::filesystem::remove(host('C', "LQ50/GSS/CGI.CFG"));
  run("7Y"
      "8");
  // Two failures with two waits each: the messages for the startup files stand at 0 and 2, and the
  // last pause at 3.
  ASSERT_EQ(scripted_waits().size(), 4u);
  EXPECT_EQ(scripted_waits()[0].status_line, "CONFIG.SYS file not saved.");
  EXPECT_EQ(scripted_waits()[2].status_line, "AUTOEXEC.BAT file not saved.");
  EXPECT_EQ(scripted_waits()[3].ms, 2000);
  EXPECT_NE(host_file_for_test(host('C', "LQ50/GSS/CGI.CFG")), "<missing>");
  EXPECT_TRUE(installation_left_files_unwritten());
}

// The steps of the record of the run as "kind step path" lines.
std::string recorded_steps() {
  std::string steps;
  for (const FileChange& change : recorded_file_changes()) {
    const char* kind = change_kind_name(change.kind);
    steps += std::string(kind) + " " + change.step + " " + change.dos_path + "\n";
  }
  return steps;
}

TEST_F(MainMenuTest, CompletionKeepsEveryStepInTheRecordOfTheRun) {
  write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  clear_recorded_file_changes();
  run("7YY"
      "8");
  // Each directory level made is a step of its own, parent first, and both come before the file
  // that needs them.
  EXPECT_EQ(recorded_steps(),
            "written CONFIG.SYS C:\\CONFIG.SYS\n"
            "written AUTOEXEC.BAT C:\\AUTOEXEC.BAT\n"
            "written directory C:\\LQ50\n"
            "written directory C:\\LQ50\\GSS\n"
            "written CGI.CFG C:\\LQ50\\GSS\\CGI.CFG\n");
  EXPECT_EQ(recorded_file_changes().back().host_path, host('C', "LQ50/GSS/CGI.CFG"));
  EXPECT_FALSE(installation_left_files_unwritten());

  clear_recorded_file_changes();
  run("7Y"
      "8");
  // The same bytes are recorded as unchanged, and directories already there leave no step.
  EXPECT_EQ(recorded_steps(),
            "unchanged CONFIG.SYS C:\\CONFIG.SYS\n"
            "unchanged AUTOEXEC.BAT C:\\AUTOEXEC.BAT\n"
            "unchanged CGI.CFG C:\\LQ50\\GSS\\CGI.CFG\n");
  // The record outlives the test, so it is emptied for whichever test comes next.
  clear_recorded_file_changes();
}

TEST_F(MainMenuTest, ACgiCfgNotSavedIsToldAndLeavesTheInstallationShort) {
  const struct {
    const char* name;
    std::string gss_dir;
    std::string keys;  // after "7Y"
    // Null where the text of the steps is not compared; the checks on the last change still apply.
    const char* recorded;
  } failures[] = {
      {"the directory is not to be made", "C:\\LQ50\\GSS", "N",
       "declined directory C:\\LQ50\\GSS\ndeclined CGI.CFG C:\\LQ50\\GSS\\CGI.CFG\n"},
      {"the directory is too long for the file's name", "C:\\" + std::string(189, 'D'), "",
       nullptr},
      {"the file cannot be put in place", "C:\\BLOCKED", "",
       "failed CGI.CFG C:\\BLOCKED\\CGI.CFG\n"},
      {"a level of the directory cannot be made", "C:\\AFILE\\GSS", "Y",
       "failed directory C:\\AFILE\nfailed CGI.CFG C:\\AFILE\\GSS\\CGI.CFG\n"},
  };
  // A directory named CGI.CFG stands where the file should go. Since BLOCKED itself exists, no
  // question about making it comes up and the case needs no extra key.
  write_host_file_for_test(host('C', "BLOCKED/CGI.CFG/inside"), "");
  // AFILE is a plain file, so it cannot serve as a level of the path C:\AFILE\GSS.
  write_host_file_for_test(host('C', "AFILE"), "");
  for (const auto& failure : failures) {
    reset_scripted_machine();
    clear_recorded_file_changes();
    // The menu loads the settings file when it starts, so the directory under test is given as
    // that file's first line.
    write_host_file_for_test(settings_file_name, failure.gss_dir + "\r\n");
    run("7Y" + failure.keys + "8");
    const auto& waits = scripted_waits();
    // Stops the test before size() - 2, an unsigned value, could wrap round on a shorter list.
    ASSERT_GE(waits.size(), 2u) << failure.name;
    EXPECT_EQ(waits[waits.size() - 2].kind, ScriptedWait::beep);
    EXPECT_EQ(waits[waits.size() - 2].status_line, "CGI.CFG file not saved.") << failure.name;
    EXPECT_EQ(waits.back().ms, 2000);
    EXPECT_TRUE(installation_completed());
    EXPECT_TRUE(installation_left_files_unwritten()) << failure.name;
    const std::string steps = recorded_steps();
    if (failure.recorded != nullptr) {
      EXPECT_NE(steps.find(failure.recorded), std::string::npos) << failure.name << ":\n" << steps;
    }
    EXPECT_EQ(recorded_file_changes().back().step, "CGI.CFG") << failure.name;
    // A reason is kept for a failure but not for a refusal by the user, so it is empty exactly
    // when the kind is declined.
    EXPECT_EQ(recorded_file_changes().back().reason.empty(),
              recorded_file_changes().back().kind == ChangeKind::declined)
        << failure.name;
  }
  EXPECT_FALSE(std::filesystem::exists(host('C', "LQ50")));
  EXPECT_TRUE(std::filesystem::is_directory(host('C', "BLOCKED/CGI.CFG")));
  clear_recorded_file_changes();
}

TEST_F(MainMenuTest, OnlyTheLastCompletionTellsWhetherFilesWereLeftUnwritten) {
  run("7YN"  // the GSS files directory is not made: CGI.CFG is not saved
      "7YY"  // now it is
      "8");
  // Both waits come from the first completion; the second one adds none and clears the flag.
  EXPECT_EQ(scripted_waits().size(), 2u);
  EXPECT_FALSE(installation_left_files_unwritten());
  clear_recorded_file_changes();
}

TEST_F(MainMenuTest, ExitAsksAgainAfterADeclinedCompletion) {
  // The N leaves the installation uncompleted, so 8 still needs its Y.
  run("7N"
      "8Y");
  EXPECT_FALSE(installation_completed());
  EXPECT_FALSE(installation_left_files_unwritten());
  run("8Y");  // a new run of the menu starts uncompleted
  EXPECT_FALSE(installation_completed());
}

TEST_F(MainMenuTest, LoadsTheSettingsFileFirst) {
  // Plain \n line ends are read here just as \r\n is elsewhere in these tests.
  write_host_file_for_test(settings_file_name, "D:\\GSS\n401\nLPT2\n");
  snapshot_at_next_key();
  run("8Y");
  EXPECT_EQ(screen_row_trimmed(4).substr(39), "METAFILE");
  EXPECT_EQ(screen_row_trimmed(12).substr(39), "D:\\GSS");
}

TEST_F(MainMenuTest, GssDirectoryIsOfferedForEditingAndUpperCased) {
  snapshot_at_next_key();
  script_keys("5");
  snapshot_at_next_key();
  // Replace the offered path with a lower-case one, agree to make it.
  run(keys::ctrl_end + "c:\\plots\\gss" + keys::enter + "y" + "8Y");
  EXPECT_NE(scripted_snapshots()[1].find("Enter GSS drivers path: C:\\LQ50\\GSS"),
            std::string::npos);
  EXPECT_STREQ(settings.gss_dir, "C:\\PLOTS\\GSS");
  // One y was enough to make both levels, PLOTS and the GSS below it.
  EXPECT_TRUE(std::filesystem::is_directory(host('C', "PLOTS/GSS")));
}

TEST_F(MainMenuTest, GssDirectoryStaysWhenCancelledOrRefused) {
  // F1 cancels; Enter on the unchanged path checks it, and N declines to make it.
  run("5" + keys::end + "X" + keys::f1 + "G" + keys::enter + "N" + "5" + keys::home + "Q" +
      keys::enter + "8Y");
  // Three attempts, none of which may reach the setting: one cancelled, one declined, and one with
  // Q typed in front, which gives QC:\LQ50\GSS and is refused as no full path.
  EXPECT_STREQ(settings.gss_dir, "C:\\LQ50\\GSS");
  EXPECT_FALSE(std::filesystem::exists(host('C', "LQ50")));
  ASSERT_FALSE(scripted_waits().empty());
  EXPECT_EQ(scripted_waits().back().status_line, "Invalid entry.  Must include full path name.");
}

}  // namespace
}  // namespace razadaruz
