/*
 * Calls on_critical_error directly with a disk status and a non-disk one, then checks the action
 * returned, the stored code and the text screen. The screen and critical_error_code outlive a
 * test, so each test sets both before it relies on them.
 */
#include "records/critical_error.h"

#include <gtest/gtest.h>

#include <string>

#include "terminal/video.h"

namespace razadaruz {
namespace {

// The characters of `row` from `column` on, `count` of them.
std::string row_text(int column, int row, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c)
    text += static_cast<char>(video_cell(c, row).character);
  return text;
}

// Fills the screen with blanks in `attribute` and puts the cursor at (column, row).
void blank_screen(uint8_t attribute, int column, int row) {
  for (int r = 1; r <= screen_rows; ++r)
    for (int c = 1; c <= screen_columns; ++c)
      video_cell(c, r) = VideoCell{' ', attribute};
  video_memory().cursor_column = column;
  video_memory().cursor_row = row;
}

TEST(CriticalError, DiskErrorsAreRecordedAndIgnored) {
  blank_screen(0x17, 1, 1);
  // Zero counts as a stored error number too, distinct from the -1 that stands for none.
  for (uint8_t number : {uint8_t{0x02}, uint8_t{0x0C}, uint8_t{0x00}}) {
    critical_error_code = -1;
    EXPECT_EQ(on_critical_error(number, 0x0000), CriticalErrorAction::ignore);
    EXPECT_EQ(critical_error_code, number);
  }
  EXPECT_EQ(row_text(1, 1, 12), std::string(12, ' '));
}

TEST(CriticalError, OtherDeviceErrorsFailAndSayDeviceErrorKeepingTheAttributes) {
  blank_screen(0x17, 5, 7);
  video_cell(6, 7).attribute = 0x1F;
  critical_error_code = -1;
  EXPECT_EQ(on_critical_error(0x02, 0x8000), CriticalErrorAction::fail);
  EXPECT_EQ(critical_error_code, -1);
  // The 12 characters fill columns 5 to 16, leaving four blanks before them, two after, and the
  // cursor at 17.
  EXPECT_EQ(row_text(1, 7, 18), "    device error  ");
  EXPECT_EQ(video_cell(6, 7).attribute, 0x1F);
  EXPECT_EQ(video_cell(5, 7).attribute, 0x17);
  EXPECT_EQ(video_memory().cursor_column, 17);
}

}  // namespace
}  // namespace razadaruz
