/*
 * Checks the two opening screens against stored pictures and by measuring their frames. Each case
 * resets the scripted machine, queues its keys where a question will be asked, calls one screen
 * function and then reads back the cells, the cursor and the recorded waits.
 */
#include "shell/notice_screens.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

TEST(TitleBanner, MatchesItsPicture) {
  reset_scripted_machine();
  show_title_banner();
  expect_screen_matches("shell/testdata/title_banner.txt");
  EXPECT_EQ(current_attribute(), normal_attribute);
  EXPECT_TRUE(scripted_waits().empty());
}

TEST(TitleBanner, FrameStandsInColumns26To52) {
  reset_scripted_machine();
  show_title_banner();
  for (int row = 4; row <= 11; ++row) {
    EXPECT_NE(screen_row(row)[25], ' ') << row;
    // The frame starts in column 26 and holds 25 columns, so its right side is column 26 + 25 + 1
    // = 52, index 51.
    EXPECT_NE(screen_row(row)[51], ' ') << row;
    EXPECT_EQ(screen_row(row).find_last_not_of(' '), 51u) << row;
  }
}

TEST(ContinueWarning, MatchesItsPictureWithTheBeepBeforeTheAnswer) {
  reset_scripted_machine();
  script_keys("Y");
  EXPECT_TRUE(ask_continue_installation());
  expect_screen_matches("shell/testdata/continue_warning.txt");
  ASSERT_EQ(scripted_waits().size(), 1u);
  EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::beep);
  // The line recorded at the beep already holds the offered Yes.
  EXPECT_EQ(scripted_waits()[0].status_line, "Continue installation? (Y/N) Yes");
  for (int row = 6; row <= 18; ++row) {
    // Column 18 + 45 + 1 = 64, index 63.
    EXPECT_EQ(screen_row(row).find_last_not_of(' '), 63u) << row;
  }
}

TEST(ContinueWarning, Answers) {
  const struct {
    std::string pressed;
    bool go_on;
  } cases[] = {
      {"Y", true},
      {"y", true},
      {keys::enter, true},
      {" ", true},
      {"N", false},
      {"n", false},
      {"0", false},
      {keys::f1, false},
      {keys::f7, false},
      // Keys that answer nothing leave the prompt line as it stands.
      {keys::escape + keys::tab + keys::left + keys::up + keys::f2 + keys::home + "X5" + "n",
       false},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    script_keys(c.pressed);
    EXPECT_EQ(ask_continue_installation(), c.go_on) << c.pressed;
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(screen_row_trimmed(25), "Continue installation? (Y/N) Yes");
    // The question fills 29 columns, and three backspaces bring the cursor back over the Y of Yes.
    EXPECT_EQ(cursor_column(), 30);
    EXPECT_EQ(current_attribute(), normal_attribute);
  }
}

}  // namespace
}  // namespace razadaruz
