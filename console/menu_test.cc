#include "console/menu.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_scripted_machine(); }
};

TEST_F(MenuTest, DrawsLabelsNumbersHotkeysAndValues) {
  const MenuItem items[] = {
      {"  -  rinters", 'P', 9, nullptr},
      {"  - P otters", 'l', 10, "value two"},
      {"  - Exit", 0, 0, nullptr},
  };
  draw_menu("Device Class", items, 3);
  EXPECT_EQ(screen_row_trimmed(1), "Device Class");
  EXPECT_EQ(screen_row_trimmed(4), "    1 - Printers");
  EXPECT_EQ(screen_row_trimmed(5), "");
  EXPECT_EQ(screen_row_trimmed(6), "    2 - Plotters                       value two");
  EXPECT_EQ(screen_row_trimmed(8), "    3 - Exit");
  const struct {
    int column, row;
    uint8_t attribute;
  } cells[] = {
      {1, 1, highlight_attribute},  {5, 4, highlight_attribute},  {6, 4, normal_attribute},
      {7, 4, normal_attribute},     {9, 4, highlight_attribute},  {10, 4, normal_attribute},
      {9, 6, normal_attribute},     {10, 6, highlight_attribute}, {40, 6, highlight_attribute},
      {48, 6, highlight_attribute}, {5, 8, highlight_attribute},  {9, 8, normal_attribute},
  };
  for (const auto& cell : cells) {
    EXPECT_EQ(screen_attribute(cell.column, cell.row), cell.attribute)
        << cell.column << "," << cell.row;
  }
}

TEST_F(MenuTest, SelectionPromptTakesOnlyAcceptedKeys) {
  set_attribute(normal_attribute);
  script_keys(std::string("x") + keys::escape + keys::up + "9" + "p");
  EXPECT_EQ(read_selection(selection_prompt, "12P\r 0"), 'P');
  EXPECT_EQ(screen_row_trimmed(25), "Selection: 0");
  EXPECT_EQ(screen_attribute(12, 25), highlight_attribute);
  EXPECT_EQ(cursor_column(), 12);
  EXPECT_EQ(current_attribute(), normal_attribute);

  script_keys(keys::f7);
  EXPECT_EQ(read_selection(device_selection_prompt, "1\r 0"), '0');
  EXPECT_EQ(cursor_column(), 11);
}

TEST_F(MenuTest, ChoiceLineOverprintsAndReadsAtItsColumn) {
  const Overprint overprints[] = {
      {"Form Feed:", 1}, {"1 O", 12}, {"2", 18}, {"F", 21}, {"3 N", 25}};
  const ChoiceLine line{"              N;   O F;    /A:", nullptr, overprints, 5, 32, "123OFN\r 0"};
  put_text_at(1, 25, "Selection: 0");
  script_keys("4f");
  EXPECT_EQ(run_choice_line(line), 'F');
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

TEST_F(MenuTest, ChoiceLineJoinsItsTwoOptionTexts) {
  const Overprint overprints[] = {{"Baud:", 1}};
  const ChoiceLine line{"        9600;   4800;", "   2400:", overprints, 1, 31, "0"};
  script_keys("0");
  EXPECT_EQ(run_choice_line(line), '0');
  EXPECT_EQ(screen_row_trimmed(25), "Baud:   9600;   4800;   2400: 0");
}

}  // namespace
}  // namespace razadaruz
