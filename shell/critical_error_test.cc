/*
 * Checks the two answers to a critical error, chosen by the second argument: a disk error is
 * recorded and ignored, another device's fails with a message on the screen.
 */
#include "shell/critical_error.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

TEST(CriticalError, DiskErrorsAreRecordedAndIgnored) {
  reset_scripted_machine();
  for (uint8_t number : {uint8_t{0x02}, uint8_t{0x0C}, uint8_t{0x00}}) {
    // Reset each time, so a code left by the previous round cannot pass.
    critical_error_code = -1;
    EXPECT_EQ(on_critical_error(number, 0x0000), CriticalErrorAction::ignore);
    EXPECT_EQ(critical_error_code, number);
  }
  EXPECT_EQ(screen_row_trimmed(1), "");
}

TEST(CriticalError, OtherDeviceErrorsFailAndSayDeviceError) {
  reset_scripted_machine();
  critical_error_code = -1;
  put_text_at(3, 7, "ab");
  const uint8_t attribute_before = screen_attribute(5, 7);
  EXPECT_EQ(on_critical_error(0x02, 0x8000), CriticalErrorAction::fail);
  EXPECT_EQ(critical_error_code, -1);
  // The message starts at the cursor, right after "ab".
  EXPECT_EQ(screen_row_trimmed(7), "  abdevice error");
  EXPECT_EQ(screen_attribute(5, 7), attribute_before);
}

}  // namespace
}  // namespace razadaruz
