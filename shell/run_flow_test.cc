#include "shell/run_flow.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "shell/critical_error.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

// Every cell of the screen is blank in `attribute`.
void expect_cleared_in(uint8_t attribute) {
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(screen_row_trimmed(row), "") << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen_attribute(column, row), attribute) << column << "," << row;
    }
  }
}

TEST(RunFlow, DecliningShowsTheBannerThenTheWarningAndEndsClearedInTheStartAttribute) {
  for (const std::string& no : {std::string("N"), keys::f1, keys::f7, std::string("0")}) {
    reset_scripted_machine(0x07);
    install_critical_error_handler(nullptr);
    script_keys(keys::escape + no);
    EXPECT_EQ(run_installation(), 0);
    EXPECT_EQ(scripted_keys_left(), 0u);
    ASSERT_EQ(scripted_waits().size(), 2u);
    EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::pause);
    EXPECT_EQ(scripted_waits()[0].ms, 2000);
    EXPECT_EQ(scripted_waits()[1].kind, ScriptedWait::beep);
    EXPECT_EQ(scripted_waits()[1].status_line, "Continue installation? (Y/N) Yes");
    expect_cleared_in(0x07);
    EXPECT_EQ(current_attribute(), 0x07);
  }
}

TEST(RunFlow, InstallsTheCriticalErrorHandlerFirst) {
  reset_scripted_machine(0x30);
  install_critical_error_handler(nullptr);
  script_keys("N");
  run_installation();
  critical_error_code = -1;
  EXPECT_EQ(raise_critical_error(critical_error_drive_not_ready, 0), CriticalErrorAction::ignore);
  EXPECT_EQ(critical_error_code, 2);
  expect_cleared_in(0x30);
}

}  // namespace
}  // namespace razadaruz
