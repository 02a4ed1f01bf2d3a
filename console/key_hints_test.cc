/*
 * Checks the hint line in three respects: the wording choice_hint builds from a prompt's accepted
 * keys, how long a hint stays up, and the cut made to one that is too long. The wording tests only
 * compare strings. The wait tests run read_choice and input_text on scripted keys and copy
 * key_hint() from a callback while the key is being awaited. The current hint outlives a single
 * test, so the fixture empties it before each wait test and the store test ends with it empty.
 */
#include "console/key_hints.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "terminal/video.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

TEST(KeyHintsTest, ChoicesNameTheirKeysTheDefaultAndTheWayBack) {
  const struct {
    const char* default_text;
    const char* accepted;
    const char* hint;
    const char* zero = "back";  // what 0 does there
  } cases[] = {
      // The main menu: numbers and hotkey letters, a run of letters shortened.
      {"0", "012345678\r DBACGFIE",
       "1-8 or A-G I: choose   Enter or Space: take 0   0, F1 or F7: back"},
      // Where 0 leaves the installer, it says so.
      {"0", "12345678ABCDEFGI\r 0",
       "1-8 or A-G I: choose   Enter or Space: take 0   0, F1 or F7: Exit", "Exit"},
      // The device list: two letters apart stay two.
      {"0", "1234PLFO\r 0", "1-4 or F L O P: choose   Enter or Space: take 0   0, F1 or F7: back"},
      {"C", "0\r ABCDEFGHIJKLMNOPQRSTUVWXYZ",
       "A-Z: choose   Enter or Space: take C   0, F1 or F7: back"},
      {"1", "120\r", "1 2: choose   Enter: take 1   0, F1 or F7: back"},
      {"0", "\r012345", "1-5: choose   Enter: take 0   0, F1 or F7: back"},
      // Yes/no questions leave out 0, whose meaning differs between them.
      {"Yes", "YN\r 0", "Y, Enter or Space: yes   N: no"},
      {"Yes", "YN\r0", "Y or Enter: yes   N: no"},
      {"Yes", "YN", "Y: yes   N: no"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choice_hint(c.default_text, c.accepted, c.zero), c.hint) << c.accepted;
    // A hint beyond the capacity would lose its end, which is where the way back is named.
    EXPECT_LE(std::string(c.hint).size(), static_cast<size_t>(key_hint_capacity));
  }
  EXPECT_LE(line_editor_hint().size(), static_cast<size_t>(key_hint_capacity));
}

class KeyHintWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_machine();
    set_key_hint("");
  }
};

TEST_F(KeyHintWaitTest, TheHintStandsWhileTheKeyIsAwaitedAndIsGoneAfter) {
  std::string during_choice;
  std::string during_edit;
  // Set before the call, because the hint is gone again once read_choice returns.
  at_next_key([&] { during_choice = key_hint(); });
  script_keys("5");
  EXPECT_EQ(read_choice("0", "012345\r"), '5');
  EXPECT_EQ(during_choice, choice_hint("0", "012345\r"));
  EXPECT_STREQ(key_hint(), "");

  char buffer[text_buffer_size] = "C:\\GSS";
  // The editor takes its start column from the cursor, so the cursor is placed as a six-character
  // prompt would leave it.
  move_cursor(7, status_row);
  at_next_key([&] { during_edit = key_hint(); });
  script_keys(keys::enter);
  EXPECT_EQ(input_text(buffer), InputEnd::accepted);
  EXPECT_EQ(during_edit, line_editor_hint());
  EXPECT_STREQ(key_hint(), "");
}

TEST_F(KeyHintWaitTest, AnInnerWaitGivesTheOuterHintBack) {
  const KeyHint outer("outer keys");
  {
    // The end of this block destroys the inner hint, which must bring back the text it replaced
    // and not just empty the line.
    const KeyHint inner("inner keys");
    EXPECT_STREQ(key_hint(), "inner keys");
  }
  EXPECT_STREQ(key_hint(), "outer keys");
}

TEST(KeyHintStoreTest, ALongHintIsCutToOneRow) {
  const std::string longer(key_hint_capacity + 20, 'k');
  set_key_hint(longer.c_str());
  EXPECT_EQ(std::string(key_hint()), longer.substr(0, key_hint_capacity));
  set_key_hint(nullptr);
  EXPECT_STREQ(key_hint(), "");
}

}  // namespace
}  // namespace razadaruz
