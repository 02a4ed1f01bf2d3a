/*
 * Runs the key, prompt and status line functions on a scripted machine. Each test queues key
 * bytes, calls the function, then looks at its result, the screen row, the cursor, the attributes
 * and the keys left over. The unattended flag and the hint live outside the scripted machine, so
 * the test that changes them puts them back itself.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "terminal/video.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_scripted_machine(); }
};

TEST_F(KeysTest, ReadKeyTranslatesLettersAndExtendedKeys) {
  const struct {
    // A string and not one character, since an extended key is two bytes, 0 and its scan code.
    std::string pressed;
    uint8_t expected;
  } cases[] = {
      {"a", 'A'},           {"z", 'Z'},
      {"Q", 'Q'},           {"0", '0'},
      {"7", '7'},           {keys::f1, '0'},
      {keys::f7, '0'},      {keys::f2, 0},
      {keys::home, 0},      {keys::ctrl_end, 0},
      {keys::enter, 0x0D},  {" ", ' '},
      {keys::escape, 0x1B}, {keys::backspace, 0x08},
      {"~", '~'},           {keys::tab, '\t'},
  };
  for (const auto& c : cases) {
    script_keys(c.pressed);
    EXPECT_EQ(read_key(), c.expected) << "key bytes " << c.pressed.size();
  }
  // Nothing left shows that both bytes of every extended key were taken; a stray scan code would
  // have been read as the next case's key.
  EXPECT_EQ(scripted_keys_left(), 0u);
}

TEST_F(KeysTest, ReadChoiceWaitsForAnAcceptedKeyWithTheDefaultUnderTheCursor) {
  set_attribute(highlight_attribute);
  put_text_at(1, 25, "Selection: ");
  // All but the last are refused: Escape, Tab and 9 are not in the list, Up and F2 read as 0, and
  // x becomes X. Then b is accepted as B.
  script_keys(keys::escape + keys::tab + keys::up + keys::f2 + "x9" + "b");
  EXPECT_EQ(read_choice("0", "ABC\r 0"), 'B');
  EXPECT_EQ(screen_row_trimmed(25), "Selection: 0");
  // The prompt fills columns 1 to 11, so the default stands at 12 and its backspace brings the
  // cursor back there.
  EXPECT_EQ(cursor_column(), 12);
  EXPECT_EQ(screen_attribute(12, 25), highlight_attribute);
}

TEST_F(KeysTest, AskYesNoAnswers) {
  const struct {
    std::string pressed;
    bool yes;
  } cases[] = {
      {"Y", true},         {"y", true},
      {keys::enter, true}, {" ", true},
      {"N", false},        {"n", false},
      {"0", false},        {keys::f1, false},
      {keys::f7, false},   {keys::escape + keys::right + "Q" + "y", true},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    show_status("Really? ");
    script_keys(c.pressed);
    EXPECT_EQ(ask_yes_no(), c.yes) << c.pressed;
    EXPECT_EQ(screen_row_trimmed(25), "Really? Yes");
    // "Really? " is 8 characters long; the three backspaces after "Yes" return the cursor from
    // column 12 to 9.
    EXPECT_EQ(cursor_column(), 9);
    EXPECT_EQ(scripted_keys_left(), 0u);
  }
}

TEST_F(KeysTest, ShowStatusClearsTheRowAndHighlights) {
  // Longer than the message that follows, so its tail would show if the row were not cleared.
  put_text_at(1, 25, "an older and much longer message");
  show_status("Could not make %s", "C:\\X");
  EXPECT_EQ(screen_row_trimmed(25), "Could not make C:\\X");
  EXPECT_EQ(screen_attribute(1, 25), highlight_attribute);
  EXPECT_EQ(screen_attribute(30, 25), normal_attribute);  // cleared before the highlight
  EXPECT_EQ(current_attribute(), highlight_attribute);
  // The message has 19 characters, which leaves the cursor in column 20.
  EXPECT_EQ(cursor_column(), 20);

  const std::string long_path(120, 'D');
  show_status("%s does not exist.  Create? (Y/N) ", long_path.c_str());
  EXPECT_EQ(screen_row(25), std::string(80, 'D'));
  EXPECT_EQ(screen_row_trimmed(24), "");  // the status line never scrolls the screen
}

TEST_F(KeysTest, WaitForKeyTakesTheFirstKeyThatIsNotZeroAndNamesItOnTheHintLine) {
  // An outer hint that is not empty shows that wait_for_key restores the former text.
  set_key_hint("outer");
  std::string hint_while_waiting;
  at_next_key([&] { hint_while_waiting = key_hint(); });
  script_keys(keys::home + keys::f2 + "q" + "z");
  wait_for_key();
  EXPECT_EQ(hint_while_waiting, "Any key: continue");
  EXPECT_STREQ(key_hint(), "outer");
  EXPECT_EQ(scripted_keys_left(), 1u);  // Home and F2 passed over, q taken, z left

  set_unattended(true);
  wait_for_key();  // reads nothing
  // The flag holds for the whole process; left on, the next test to read a key would abort.
  set_unattended(false);
  EXPECT_EQ(scripted_keys_left(), 1u);
  set_key_hint("");
}

TEST_F(KeysTest, BeepAndPauseAreWaits) {
  show_status("Invalid path. ");
  beep();
  pause_ms(message_pause_ms);
  // An assertion that ends the test, because the lines below index both entries.
  ASSERT_EQ(scripted_waits().size(), 2u);
  EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::beep);
  EXPECT_EQ(scripted_waits()[0].ms, 500);
  EXPECT_EQ(scripted_waits()[0].status_line, "Invalid path.");
  EXPECT_EQ(scripted_waits()[1].kind, ScriptedWait::pause);
  EXPECT_EQ(scripted_waits()[1].ms, 2000);
}

}  // namespace
}  // namespace razadaruz
