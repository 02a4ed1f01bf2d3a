/*
 * Drives input_text with scripted keys and checks how the edit ended, the buffer, the cursor and
 * the visible row. A table of cases feeds one parameterized test, which shows the prompt, fills
 * the buffer, queues the keys and runs a single edit. A separate test covers a buffer filled to
 * its last character, which is longer than the row and which no table case reaches.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

using namespace keys;

// The prompt before the field: the text starts at column 7.
constexpr char prompt[] = "Path: ";

struct EditCase {
  // Also the source of the test's name, so two cases must still differ once their punctuation has
  // become underscores.
  const char* name;
  std::string initial;
  std::string pressed;
  std::string text;  // the buffer afterwards
  InputEnd result;
  int cursor;         // the cursor's column afterwards
  std::string shown;  // row 25 afterwards, without trailing blanks
};

// GoogleTest finds this overload when it prints a parameter; without it, a failure would show the
// raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

// Its 11 characters fill columns 7 to 17, so the cursor stands at 18 after End. It is defined
// ahead of the table because objects in one file are initialized in order and the table copies it.
const std::string gss = "C:\\LQ50\\GSS";

// The expected cursor is 7 plus the position in the text. Overwriting "ABC" from its second
// character with "xyz" replaces B and C, then appends z, which gives position 4 and column 11. A
// character is added only while 7 plus the length is below 80, so the 73rd still fits and the
// cursor ends on column 80. At the end of such a full row, overwrite mode counts as adding and is
// refused, while overwriting at the start still works.
const EditCase edit_cases[] = {
    {"typing at once inserts before the first character", gss, "X\r", "X" + gss, InputEnd::accepted,
     8, "Path: X" + gss},
    {"ctrl+end at once empties the text", gss, ctrl_end + "\r", "", InputEnd::accepted, 7, "Path:"},
    {"end then typing appends", gss, end + "AB\r", gss + "AB", InputEnd::accepted, 20,
     "Path: " + gss + "AB"},
    {"overwrite replaces, then appends at the end", "ABC", right + insert + "xyz\r", "Axyz",
     InputEnd::accepted, 11, "Path: Axyz"},
    {"insert toggles back", "ABC", insert + "x" + insert + "y\r", "xyBC", InputEnd::accepted, 9,
     "Path: xyBC"},
    {"backspace at the first character does nothing", "ABC", backspace + "\r", "ABC",
     InputEnd::accepted, 7, "Path: ABC"},
    {"delete after the last character does nothing", "ABC", end + del + "\r", "ABC",
     InputEnd::accepted, 10, "Path: ABC"},
    {"left at the start and right at the end stay", "AB", left + "1" + end + right + right + "2\r",
     "1AB2", InputEnd::accepted, 11, "Path: 1AB2"},
    {"delete removes under the cursor and closes up", "ABCD", right + del + "\r", "ACD",
     InputEnd::accepted, 8, "Path: ACD"},
    {"backspace removes before the cursor", "ABCD", right + right + backspace + "\r", "ACD",
     InputEnd::accepted, 8, "Path: ACD"},
    {"ctrl+end cuts at the cursor", "ABCD", right + right + ctrl_end + "\r", "AB",
     InputEnd::accepted, 9, "Path: AB"},
    {"home returns to the start", "ABCD", end + home + "-\r", "-ABCD", InputEnd::accepted, 8,
     "Path: -ABCD"},
    {"f1 cancels with an empty buffer, the text still showing", gss, "xyz" + f1, "",
     InputEnd::cancelled, 7, "Path: xyz" + gss},
    {"enter on an empty text gives an empty text", "", "\r", "", InputEnd::accepted, 7, "Path:"},
    {"typed case is kept, the tilde refused", "", "a~b\r", "ab", InputEnd::accepted, 9, "Path: ab"},
    {"control keys, escape, tab and f7 are ignored", "A",
     escape + tab + f7 + f2 + up + std::string("\x01\x7F", 2) + "\r", "A", InputEnd::accepted, 7,
     "Path: A"},
    {"the row ends the text: the cursor keeps column 80", "", std::string(80, 'w') + "\r",
     std::string(73, 'w'), InputEnd::accepted, 80, "Path: " + std::string(73, 'w')},
    {"overwriting at the end of a full row is refused", std::string(73, 'q'),
     insert + end + "r" + home + "s\r", "s" + std::string(72, 'q'), InputEnd::accepted, 8,
     "Path: s" + std::string(72, 'q')},
};

class LineEditorTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEditorTest, EditsTheLine) {
  const EditCase& c = GetParam();
  reset_scripted_machine();
  // Must come before the edit: it leaves the cursor at column 7, where the text will start, and
  // the highlight attribute in force.
  show_status(prompt);
  char buffer[text_buffer_size];
  std::snprintf(buffer, sizeof buffer, "%s", c.initial.c_str());
  script_keys(c.pressed);
  EXPECT_EQ(input_text(buffer), c.result);
  EXPECT_EQ(std::string(buffer), c.text);
  EXPECT_EQ(cursor_column(), c.cursor);
  EXPECT_EQ(cursor_row(), 25);
  EXPECT_EQ(screen_row_trimmed(25), c.shown);
  // The prompt is six characters long, so only a longer row has a character of the text at column
  // 7 to check.
  if (c.shown.size() > 6) {
    EXPECT_EQ(screen_attribute(7, 25), highlight_attribute);
  }
  // The edit must end on the last scripted key, neither earlier nor by skipping over an Enter or
  // F1.
  EXPECT_EQ(scripted_keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditorTest, ::testing::ValuesIn(edit_cases),
                         [](const ::testing::TestParamInfo<EditCase>& param_info) {
                           std::string name = param_info.param.name;
                           for (char& ch : name) {
                             // GoogleTest allows only letters, digits and underscores here, so
                             // "ctrl+end" becomes "ctrl_end". The cast matters because isalnum is
                             // undefined for negative values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(LineEditorLimits, AFullBufferTakesNoMoreButCanBeShortened) {
  reset_scripted_machine();
  // No prompt this time: the text starts at column 1, and its 199 characters run far past column
  // 80.
  move_cursor(1, 25);
  char buffer[text_buffer_size];
  std::memset(buffer, 'P', text_capacity);
  buffer[text_capacity] = '\0';
  // Both Z are refused, at the end and at the start, because the buffer is full. Del then removes
  // one P, which leaves 198.
  script_keys(end + "Z" + home + "Z" + del + "\r");
  EXPECT_EQ(input_text(buffer), InputEnd::accepted);
  EXPECT_EQ(std::string(buffer), std::string(text_capacity - 1, 'P'));
  // Deleting clears the row from the cursor and writes the rest again; 198 characters still fill
  // all 80 columns.
  EXPECT_EQ(screen_row(25), std::string(80, 'P'));
  EXPECT_EQ(screen_row_trimmed(24), "");  // a text longer than the row never scrolls it
}

}  // namespace
}  // namespace razadaruz
