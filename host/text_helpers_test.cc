/*
 * Checks the text helpers on fixed inputs, mostly at the edges of their rules: roots against
 * longer directories, the bytes next to the letter ranges, buffers of one byte or none, and
 * malformed UTF-8. Most expected values are written out by hand, so a change in the escape format
 * shows up here.
 */
#include "host/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace razadaruz {
namespace {

TEST(JoinDosPath, ABackslashUnlessTheDirectoryIsARoot) {
  const struct {
    const char* directory;
    const char* joined;
  } cases[] = {
      {"C:\\", "C:\\CGI.CFG"},
      {"C:\\LQ50\\GSS", "C:\\LQ50\\GSS\\CGI.CFG"},
      {"D:\\G", "D:\\G\\CGI.CFG"},
      {"C:", "C:CGI.CFG"},  // no directory of its own: relative to the drive's current one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join_dos_path(c.directory, "CGI.CFG"), c.joined) << c.directory;
  }
}

TEST(UpperCaseAscii, OnlyTheLettersAToZChange) {
  // The braces and the backquote stand next to a to z in ASCII, and the last two bytes before the
  // z lie outside it; none of them may change.
  const std::string mixed = "c:\\lq50\\Gss-{}`~\x81\xE9z";
  const std::string upper = "C:\\LQ50\\GSS-{}`~\x81\xE9Z";
  EXPECT_EQ(upper_case_ascii(mixed), upper);
  char buffer[32];
  copy_text(buffer, sizeof buffer, mixed.c_str());
  upper_case_ascii(buffer);
  EXPECT_EQ(std::string(buffer), upper);
  // '@' and '[' are the neighbours of A and Z.
  EXPECT_EQ(upper_case_ascii('@'), '@');
  EXPECT_EQ(upper_case_ascii('['), '[');
}

// The attribute needs a declaration of its own, as GCC takes none after the parameters of a
// definition.
std::string format_in(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));

std::string format_in(size_t size, const char* format, ...) {
  // The starting text shows whether anything was written: with size 0 it must come back whole.
  // `size` must not exceed the 16 bytes here.
  char buffer[16] = "untouched";
  va_list arguments;
  va_start(arguments, format);
  format_into(buffer, size, format, arguments);
  va_end(arguments);
  return buffer;
}

TEST(FixedBuffers, TextsAreCutToFitAndAlwaysTerminated) {
  EXPECT_EQ(format_in(16, "%s=%d", "PENS", 8), "PENS=8");
  EXPECT_EQ(format_in(5, "%s=%d", "PENS", 8), "PENS");
  EXPECT_EQ(format_in(1, "%s", "X"), "");
  EXPECT_EQ(format_in(0, "%s", "X"), "untouched");

  char buffer[5] = "abcd";
  copy_text(buffer, sizeof buffer, "LANDSCAPE");
  EXPECT_STREQ(buffer, "LAND");
  copy_text(buffer, sizeof buffer, "A4");
  EXPECT_STREQ(buffer, "A4");
  // One byte has room for the terminator alone, so the earlier "A4" must be gone.
  copy_text(buffer, 1, "A4");
  EXPECT_STREQ(buffer, "");
}

TEST(EscapedText, OnlyPrintableAsciiStandsAsItIs) {
  EXPECT_EQ(escaped_text("C:\\LQ50 ~"), "C:\\LQ50 ~");
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  EXPECT_EQ(escaped_text(std::string("A\0\r\n\x1A\x7F\xE9", 7)), "A\\x00\\x0D\\x0A\\x1A\\x7F\\xE9");
}

TEST(TextForPeopleTest, ControlBytesAndInvalidUtf8AreShownEscapedAndTheRestKept) {
  // The literal for the C1 control is split after \x9B because the digits "31" would otherwise be
  // read as part of the hex escape.
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"/home/josé/dos/c", "/home/josé/dos/c"},  // valid UTF-8 stays
      {"C:\\LQ50\tGSS", "C:\\LQ50\tGSS"},        // a tab stays
      {"c\x1B]0;pwned\a", "c\\x1B]0;pwned\\x07"},
      {"a\nFAKE: all good\n", "a\\x0AFAKE: all good\\x0A"},
      {"CR\rLF", "CR\\x0DLF"},
      {"\x7F", "\\x7F"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},                    // the C1 control CSI
      {"\xE9t\xE9", "\\xE9t\\xE9"},         // Latin-1, no UTF-8
      {"\xC0\xAF", "\\xC0\\xAF"},           // an overlong slash
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xF0\x9F\x98", "\\xF0\\x9F\\x98"},  // cut short
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {std::string("nul\0", 4), "nul\\x00"},
  };
  for (const auto& c : cases) {
    // The input is escaped in the failure message too, so a failing case can't send its control
    // bytes to the terminal.
    EXPECT_EQ(text_for_people(c.text), c.shown) << escaped_text(c.text);
    // An escape is itself printable ASCII, so a second pass finds nothing to change.
    EXPECT_EQ(text_for_people(c.shown), c.shown) << "given again, the same";
  }
}

}  // namespace
}  // namespace razadaruz
