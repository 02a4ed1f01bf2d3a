/*
 * Writes short texts near the edges of the screen and checks the rows, the attributes and the
 * cursor that result. Rows are read back through the scripted machine as strings indexed from 0,
 * so column 79 is found at offset 78. The tests rely on the reset to start them with a blank
 * screen in the normal attribute.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  // Cursor, cells and attribute are shared state, and several tests leave the highlight attribute
  // in force.
  void SetUp() override { reset_scripted_machine(); }
};

TEST_F(ScreenTest, ControlCharactersMoveTheCursor) {
  // A and B fill columns 5 and 6, then the carriage return lets C land in column 1.
  put_text_at(5, 3, "AB\rC");
  EXPECT_EQ(screen_row_trimmed(3), "C   AB");
  EXPECT_EQ(cursor_column(), 2);
  put_text("\nD");  // one row down, same column
  EXPECT_EQ(screen_row_trimmed(4), " D");
  // After the D the cursor is in column 3, so the third backspace has nowhere to go. The E then
  // fills column 1 and the D beside it survives.
  put_text("\b\b\bE");  // backspace stops at column 1 and erases nothing
  EXPECT_EQ(screen_row_trimmed(4), "ED");
  EXPECT_EQ(cursor_column(), 2);
  EXPECT_EQ(cursor_row(), 4);
}

TEST_F(ScreenTest, TextWrapsAfterColumn80) {
  move_cursor(79, 2);
  // X and Y fill columns 79 and 80, and Z wraps to the start of row 3.
  put_text("XYZ");
  EXPECT_EQ(screen_row(2).substr(78), "XY");
  EXPECT_EQ(screen_row_trimmed(3), "Z");
  EXPECT_EQ(cursor_column(), 2);
  EXPECT_EQ(cursor_row(), 3);
}

TEST_F(ScreenTest, LineFeedOnTheLastRowScrollsInTheCurrentAttribute) {
  put_text_at(1, 1, "first");
  put_text_at(1, 2, "second");
  set_attribute(highlight_attribute);
  // The carriage return comes first, so the cursor is already in column 1 when the line feed
  // scrolls.
  put_text_at(1, 25, "last\r\n");
  EXPECT_EQ(screen_row_trimmed(1), "second");
  EXPECT_EQ(screen_row_trimmed(24), "last");
  EXPECT_EQ(screen_row_trimmed(25), "");
  // The row that scrolling opens up takes the attribute in force at that moment, not that of the
  // text above it.
  EXPECT_EQ(screen_attribute(1, 25), highlight_attribute);
  EXPECT_EQ(cursor_row(), 25);
  EXPECT_EQ(cursor_column(), 1);

  // Writing the bottom-right cell scrolls as well.
  put_text_at(80, 25, "!");
  // The mark was written in row 25, and the wrap that followed carried it up to row 24.
  EXPECT_EQ(screen_row(24).back(), '!');
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 25);
}

TEST_F(ScreenTest, ClearsUseTheCurrentAttribute) {
  put_text_at(1, 7, "0123456789");
  set_attribute(highlight_attribute);
  // Clearing includes the cursor's own cell: columns 1 to 3 keep text and attribute, 4 to 80 lose
  // both.
  move_cursor(4, 7);
  clear_to_end_of_row();
  EXPECT_EQ(screen_row_trimmed(7), "012");
  EXPECT_EQ(screen_attribute(3, 7), normal_attribute);
  EXPECT_EQ(screen_attribute(4, 7), highlight_attribute);
  EXPECT_EQ(screen_attribute(80, 7), highlight_attribute);
  EXPECT_EQ(cursor_column(), 4);

  clear_screen();
  EXPECT_EQ(screen_row_trimmed(7), "");
  EXPECT_EQ(screen_attribute(1, 1), highlight_attribute);
  EXPECT_EQ(screen_attribute(80, 25), highlight_attribute);
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 1);
}

TEST_F(ScreenTest, PositionsOffTheScreenAreIgnored) {
  move_cursor(10, 10);
  // The positions lie just beyond the left, right, top and bottom edges. Starting from (10,10)
  // tells an ignored move from one pulled back to the nearest edge.
  for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}}) {
    move_cursor(column, row);
    EXPECT_EQ(cursor_column(), 10);
    EXPECT_EQ(cursor_row(), 10);
  }
}

TEST_F(ScreenTest, FormatsFillLikePrintf) {
  move_cursor(1, 1);
  put_format("%s=%d,%c", "COM1", 9600, 'N');
  EXPECT_EQ(screen_row_trimmed(1), "COM1=9600,N");
}

TEST_F(ScreenTest, TextInRowNeverLeavesTheRow) {
  move_cursor(78, 25);
  // A, B and C fill columns 78 to 80; D and E are dropped without wrapping.
  put_text_in_row("ABCDE");
  EXPECT_EQ(screen_row(25).substr(77), "ABC");
  EXPECT_EQ(cursor_row(), 25);
  EXPECT_EQ(cursor_column(), 80);
  EXPECT_EQ(screen_row_trimmed(24), "");  // nothing scrolled

  // Backspaces count from where the cursor would stand past the end.
  move_cursor(78, 25);
  put_text_in_row("Yes\b\b\b");
  EXPECT_EQ(screen_row(25).substr(77), "Yes");
  EXPECT_EQ(cursor_column(), 78);
}

}  // namespace
}  // namespace razadaruz
