/*
 * Drives the menu, the selection prompt and the choice line with scripted keys, then checks the
 * cells, attributes, cursor and results they leave behind. Keys are queued with script_keys before
 * the call that reads them, and an empty queue afterwards shows that the call read as far as the
 * test meant it to. Item actions add a letter or digit to one shared string, so the order in which
 * items ran can be read back from it.
 */
#include "console/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/screen.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  // The screen and the attribute in force outlive a test, so they are put back before the next one
  // starts.
  void SetUp() override { reset_scripted_machine(); }
};

TEST_F(MenuTest, DrawsLabelsNumbersHotkeysAndValues) {
  // The items cover the ways to give a value: a fixed text, a function that fills a buffer while
  // the menu is drawn, and none.
  const MenuItem items[] = {
      {"~P~rinters", nullptr, "one"},
      {"P~l~otters", nullptr, nullptr,
       [](char* text, size_t size) { std::snprintf(text, size, "value %s", "two"); }},
      {"Exit", nullptr},
  };
  const MenuNote notes[] = {{60, 2, "a note"}};
  draw_menu({.title = "Device Class", .items = items, .notes = notes});
  EXPECT_EQ(screen_row_trimmed(1), "Device Class");
  // A note at column 60 has 59 blanks before it.
  EXPECT_EQ(screen_row_trimmed(2), std::string(59, ' ') + "a note");
  EXPECT_EQ(screen_row_trimmed(4), "    1 - Printers                       one");
  EXPECT_EQ(screen_row_trimmed(5), "");
  EXPECT_EQ(screen_row_trimmed(6), "    2 - Plotters                       value two");
  EXPECT_EQ(screen_row_trimmed(8), "    3 - Exit");
  // Items stand two rows apart from row 4, with the number in column 5, the label from column 9
  // and the value from column 40. In row 6 the marked l is the second letter, so column 10 is
  // bright and column 9 is not. Columns 40 and 48 are the two ends of the nine characters of
  // "value two".
  const struct {
    int column, row;
    uint8_t attribute;
  } cells[] = {
      {1, 1, highlight_attribute},  {5, 4, highlight_attribute},  {6, 4, normal_attribute},
      {7, 4, normal_attribute},     {9, 4, highlight_attribute},  {10, 4, normal_attribute},
      {9, 6, normal_attribute},     {10, 6, highlight_attribute}, {40, 6, highlight_attribute},
      {48, 6, highlight_attribute}, {5, 8, highlight_attribute},  {9, 8, normal_attribute},
      {60, 2, normal_attribute},
  };
  for (const auto& cell : cells) {
    EXPECT_EQ(screen_attribute(cell.column, cell.row), cell.attribute)
        << cell.column << "," << cell.row;
  }
}

TEST_F(MenuTest, HotkeyColumnsAndKeysFollowFromTheMarkedLetter) {
  // Labels begin in column 9 and the tildes take no cell: in "Paper ~S~ize" six characters precede
  // the S, which gives 9 + 6 = 15. A label without a mark has column 0 and key 0.
  const struct {
    const char* label;
    int column;
    char key;
    const char* words;
  } cases[] = {
      {"~P~rinters", 9, 'P', "Printers"},
      {"P~l~otters", 10, 'L', "Plotters"},
      {"Paper ~S~ize", 15, 'S', "Paper Size"},
      {"Select Color ~D~evice", 22, 'D', "Select Color Device"},
      {"Drive to copy from", 0, 0, "Drive to copy from"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hotkey_column(c.label), c.column) << c.label;
    EXPECT_EQ(hotkey_key(c.label), c.key) << c.label;
    EXPECT_EQ(label_words(c.label), c.words) << c.label;
  }
}

// Makes the comparison independent of the order in which keys are collected. Duplicates are kept,
// so a key listed twice would still fail the test.
std::string sorted(std::string keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST_F(MenuTest, AcceptedKeysAreTheNumbersHotkeysAndLeavingKeys) {
  const MenuItem lettered[] = {
      {"~P~rinters", nullptr, nullptr},
      {"P~l~otters", nullptr, nullptr},
      {"~F~ilm Recorders", nullptr, nullptr},
      {"~O~thers", nullptr, nullptr},
  };
  // Four items give the digits 1 to 4 and their four marked letters; Enter, Space and 0 are the
  // keys that leave.
  EXPECT_EQ(sorted(menu_accepted_keys({.title = "", .items = lettered})), sorted("1234PLFO\r 0"));
  const MenuItem plain[] = {
      {"One", nullptr, nullptr},
      {"Two", nullptr, nullptr},
      {"Three", nullptr, nullptr},
  };
  EXPECT_EQ(sorted(menu_accepted_keys({.title = "", .items = plain, .space_leaves = false})),
            sorted("123\r0"));
}

// Stands outside the tests so that the item actions can write to it without capturing anything. A
// test clears it before use, since it keeps its text from one test to the next.
std::string ran;

TEST_F(MenuTest, RunsTheSelectedItemsUntilAKeyLeaves) {
  ran.clear();
  const MenuItem items[] = {
      {"~F~irst", [] { ran += '1'; }, nullptr},
      {"S~e~cond", [] { ran += '2'; }, nullptr},
  };
  // x is no key of the menu, S not its hotkey, Space does not leave it.
  script_keys("xSe1 2\r");
  run_menu({.title = "Menu", .items = items, .space_leaves = false});
  // The e runs the second item, 1 the first and 2 the second again, then Enter leaves.
  EXPECT_EQ(ran, "212");
  EXPECT_EQ(scripted_keys_left(), 0u);
  EXPECT_EQ(current_attribute(), normal_attribute);
}

TEST_F(MenuTest, AnItemWithoutActionLeavesAfterTheConfirmation) {
  ran.clear();
  const MenuItem items[] = {
      {"~W~ork", [] { ran += 'w'; }, nullptr},
      {"~Q~uit", nullptr, nullptr},
  };
  // Says no to the first two requests to leave, then yes.
  const auto confirm = [] {
    ran += '?';
    // The question mark is added before the length is compared, and the w of the other item counts
    // too: the lengths seen are 1, 2 and, after the w, 4.
    return ran.size() > 3;
  };
  script_keys("q0w2");
  run_menu({.title = "Menu", .items = items, .confirm_leave = confirm});
  // Here q and 0 are both refused, w runs its item, and 2 selects Quit by its number and is
  // confirmed.
  EXPECT_EQ(ran, "??w?");
  EXPECT_EQ(scripted_keys_left(), 0u);

  // Without a confirmation one selection is carried out, or none when the key leaves.
  ran.clear();
  script_keys("w");
  // The result tells whether an item was carried out, so a caller can tell a selection from
  // leaving.
  EXPECT_TRUE(run_menu_item({.title = "Menu", .items = items}));
  script_keys("q");
  EXPECT_FALSE(run_menu_item({.title = "Menu", .items = items}));
  EXPECT_EQ(ran, "w");
}

TEST_F(MenuTest, SelectionPromptTakesOnlyAcceptedKeys) {
  set_attribute(normal_attribute);
  script_keys(std::string("x") + keys::escape + keys::up + "9" + "p");
  // The prompt passes over x, Escape, the up arrow and 9, and returns the lower-case p as the
  // capital it was offered as.
  EXPECT_EQ(read_selection(selection_prompt, "12P\r 0"), 'P');
  EXPECT_EQ(screen_row_trimmed(25), "Selection: 0");
  // "Selection: " fills 11 columns, so the default 0 stands in column 12, where the cursor waits.
  EXPECT_EQ(screen_attribute(12, 25), highlight_attribute);
  EXPECT_EQ(cursor_column(), 12);
  EXPECT_EQ(current_attribute(), normal_attribute);

  script_keys(keys::f7);
  // F7 is not among the accepted keys, yet it leaves the prompt and is reported as 0.
  EXPECT_EQ(read_selection(device_selection_prompt, "1\r 0"), '0');
  EXPECT_EQ(cursor_column(), 11);
}

TEST_F(MenuTest, ChoiceLineOverprintsAndReadsAtItsColumn) {
  const ChoiceLine line{"Form Feed:", " ~1 O~N; ~2~ O~F~F; ~3 N~/A:", 32};
  // One pair of tildes may enclose a digit and a letter together, as in "~1 O~": both become keys,
  // and the blank between them adds none of its own.
  EXPECT_EQ(sorted(choice_accepted_keys(line)), sorted("123OFN\r 0"));
  // An older, shorter prompt is left in the row to show that the choice line covers it completely.
  put_text_at(1, 25, "Selection: 0");
  script_keys("4f");
  // The 4 is no option and is skipped; f stands for the marked F of OFF, the second option.
  EXPECT_EQ(run_choice_line(line), 2);
  EXPECT_EQ(screen_row_trimmed(25), "Form Feed: 1 ON; 2 OFF; 3 N/A: 0");
  EXPECT_EQ(screen_attribute(1, 25), highlight_attribute);
  EXPECT_EQ(screen_attribute(11, 25), normal_attribute);
  EXPECT_EQ(screen_attribute(14, 25), highlight_attribute);  // the O of ON
  EXPECT_EQ(screen_attribute(15, 25), normal_attribute);
  EXPECT_EQ(screen_attribute(20, 25), normal_attribute);
  EXPECT_EQ(screen_attribute(21, 25), highlight_attribute);  // the middle F of OFF
  EXPECT_EQ(screen_attribute(32, 25), highlight_attribute);  // the default
  EXPECT_EQ(cursor_column(), 32);
  EXPECT_EQ(current_attribute(), normal_attribute);
}

TEST_F(MenuTest, ChoiceLineKeysGiveTheNumberOfTheirOption) {
  const ChoiceLine line{"Form Feed:", " ~1 O~N; ~2~ O~F~F; ~3 N~/A:", 32};
  const struct {
    std::string key;
    int option;
  } cases[] = {{"1", 1}, {"o", 1}, {"2", 2},  {"F", 2}, {"3", 3},
               {"n", 3}, {"0", 0}, {"\r", 0}, {" ", 0}, {keys::f1, 0}};
  // A case uses up its single key, so the queue is empty again when the next one starts.
  for (const auto& c : cases) {
    script_keys(c.key);
    EXPECT_EQ(run_choice_line(line), c.option) << c.key;
  }
  // The caption's letters are no keys; a line of numbers takes no letter.
  const ChoiceLine numbers{"Data Bits:", " ~1~ 7 bits; ~2~ 8 bits:", 32};
  EXPECT_EQ(sorted(choice_accepted_keys(numbers)), sorted("12\r 0"));
  // D and b are letters of the caption and the texts, and 7 is printed but not marked, so the line
  // waits for the 2.
  script_keys("D7b2");
  EXPECT_EQ(run_choice_line(numbers), 2);
  EXPECT_EQ(scripted_keys_left(), 0u);
  EXPECT_EQ(screen_row_trimmed(25), "Data Bits: 1 7 bits; 2 8 bits: 0");
}

}  // namespace
}  // namespace razadaruz
