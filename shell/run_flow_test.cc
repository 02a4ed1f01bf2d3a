/*
 * Runs the installer from banner to cleared screen with scripted keys and checks what is left
 * behind: the exit status, the settings file, the record of changes and the screen's colour. The
 * first key answers the warning; only after a yes do further keys reach the menu, and leaving the
 * menu leads to the save. Settings, record and file path are shared between runs, so tests that
 * compare several runs reset what matters to them.
 */
#include "shell/run_flow.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "records/critical_error.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

class RunFlowTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    // Starts each test without a handler, so one found later was installed by the run itself.
    install_critical_error_handler(nullptr);
  }
};

// Every cell of the screen is blank in `attribute`.
void expect_cleared_in(uint8_t attribute) {
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(screen_row_trimmed(row), "") << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen_attribute(column, row), attribute) << column << "," << row;
    }
  }
}

TEST_F(RunFlowTest, DecliningShowsTheBannerThenTheWarningAndTouchesNoFile) {
  for (const std::string& no : {std::string("N"), keys::f1, keys::f7, std::string("0")}) {
    reset_scripted_machine(0x07);
    // Escape is no answer to the warning, so the run goes on waiting and takes the key after it.
    script_keys(keys::escape + no);
    EXPECT_EQ(run_installation().exit_status, 0);
    EXPECT_EQ(scripted_keys_left(), 0u);
    ASSERT_EQ(scripted_waits().size(), 2u);
    EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::pause);
    EXPECT_EQ(scripted_waits()[0].ms, 2000);
    EXPECT_EQ(scripted_waits()[1].kind, ScriptedWait::beep);
    EXPECT_EQ(scripted_waits()[1].status_line, "Continue installation? (Y/N) Yes");
    expect_cleared_in(0x07);
    EXPECT_EQ(current_attribute(), 0x07);
    EXPECT_EQ(host_file_for_test(settings_file_name), "<missing>");
  }
}

TEST_F(RunFlowTest, GoingOnRunsTheMenuAndSavesTheSettingsAtEveryExit) {
  for (const std::string& yes : {std::string("Y"), keys::enter, std::string(" ")}) {
    reset_scripted_machine(0x30);  // black on cyan at the start
    // Without the file from the pass before, what is read below can only come from this run's
    // save.
    std::remove(settings_file_name);
    // The first key accepts the warning, 2E makes E the boot drive, and 8Y leaves through the exit
    // question.
    script_keys(yes + "2E" + "8Y");
    const RunOutcome outcome = run_installation();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_STREQ(settings.base_driver_file, "GSSCGI.SYS");
    const std::string saved = host_file_for_test(settings_file_name);
    EXPECT_NE(saved.find("\r\nE\r\n"), std::string::npos) << "boot drive E saved";
    expect_cleared_in(0x30);
  }
  // A completed installation leaves at once, and saves as well.
  reset_scripted_machine();
  std::remove(settings_file_name);
  // Nothing follows the 8: after a completion the menu ends without asking, and the save still
  // takes place.
  script_keys("Y7YY8");  // the second Y makes the GSS files directory
  EXPECT_EQ(run_installation().exit_status, 0);
  EXPECT_NE(host_file_for_test(settings_file_name), "<missing>");
}

TEST_F(RunFlowTest, SettingsThatCannotBeSavedEndWithStatus1AndAReason) {
  // Makes a directory with the name of the settings file, so that saving to this name fails.
  write_host_file_for_test(std::string(settings_file_name) + "/blocker", "");
  reset_scripted_machine();
  script_keys("Y8Y");
  const RunOutcome outcome = run_installation();
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_NE(outcome.error.find("settings"), std::string::npos);
  // The screen is handed back cleared in its starting attribute even when the save has failed.
  expect_cleared_in(0x07);
}

TEST_F(RunFlowTest, TheSavedSettingsFileIsRecordedOnlyAsAChangeWhenItsBytesChange) {
  std::remove(settings_file_name);
  // The first pass finds no file and writes one. The second saves the same choices, so the bytes
  // match and the kind is unchanged.
  const ChangeKind expected[] = {ChangeKind::written, ChangeKind::unchanged};
  for (ChangeKind kind : expected) {
    clear_recorded_file_changes();
    reset_scripted_machine();
    script_keys("Y8Y");
    EXPECT_EQ(run_installation().exit_status, 0);
    ASSERT_EQ(recorded_file_changes().size(), 1u);
    const FileChange& change = recorded_file_changes()[0];
    EXPECT_EQ(change.kind, kind);
    EXPECT_EQ(change.step, "settings file");
    // The recorded path is absolute even though the settings file is named relative to the working
    // folder.
    EXPECT_EQ(change.host_path.front(), '/');
    EXPECT_EQ(host_file_for_test(change.host_path), host_file_for_test(settings_file_name));
  }
  // Not saved: failed, with the reason the run ends with.
  std::remove(settings_file_name);
  write_host_file_for_test(std::string(settings_file_name) + "/blocker", "");
  clear_recorded_file_changes();
  reset_scripted_machine();
  script_keys("Y8Y");
  const RunOutcome outcome = run_installation();
  ASSERT_EQ(recorded_file_changes().size(), 1u);
  EXPECT_EQ(recorded_file_changes()[0].kind, ChangeKind::failed);
  // The run's error is a fixed opening followed by the same reason, so the recorded text must be
  // found inside it.
  EXPECT_NE(outcome.error.find(recorded_file_changes()[0].reason), std::string::npos);
}

TEST_F(RunFlowTest, TheSettingsFileOfSettingsIsTheOneRecorded) {
  // razadaruz.set already holds what the run saves; the run's own file is new.
  script_keys("Y8Y");
  ASSERT_EQ(run_installation().exit_status, 0);
  // The new name has no file yet, so the save must count as written. Comparing with razadaruz.set
  // instead would give unchanged.
  settings_file_path = "other.set";
  clear_recorded_file_changes();
  reset_scripted_machine();
  script_keys("Y8Y");
  EXPECT_EQ(run_installation().exit_status, 0);
  const std::vector<FileChange>& changes = recorded_file_changes();
  // Put back before the checks, since a failed ASSERT leaves the test at once and the other name
  // would stay in force.
  settings_file_path = settings_file_name;
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, ChangeKind::written);
  EXPECT_EQ(changes[0].host_path, folder.path + "/other.set");
}

TEST_F(RunFlowTest, InstallsTheCriticalErrorHandlerFirst) {
  reset_scripted_machine();
  script_keys("N");
  run_installation();
  // A value the handler is not expected to set, so the 2 below shows that the handler ran, even
  // though the user declined to go on.
  critical_error_code = -1;
  EXPECT_EQ(raise_critical_error(critical_error_drive_not_ready, 0), CriticalErrorAction::ignore);
  EXPECT_EQ(critical_error_code, 2);
}

}  // namespace
}  // namespace razadaruz
