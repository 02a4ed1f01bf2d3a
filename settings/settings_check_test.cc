#include "settings/settings_check.h"

#include <gtest/gtest.h>

#include <string>

#include "host/text_helpers.h"

namespace razadaruz {
namespace {

using namespace std::string_literals;

// A settings file of the default lines with one line replaced.
std::string file_with(int line, const std::string& text) {
  std::string lines[settings_field_count] = {
      "C:\\LQ50\\GSS", "105",  "LPT1", "LANDSCAPE", "A", "0", "N/A", "ON", "OFF",
      "NONE",          "9600", "N",    "8",         "1", "C", "\0"s, "\0"s};
  lines[line - 1] = text;
  std::string contents;
  for (const std::string& l : lines)
    contents += l + "\r\n";
  return contents;
}

std::string check_file(const std::string& contents) {
  std::string error;
  return check_settings_file(contents, &error) ? "" : error;
}

TEST(SettingsCheck, ASettingsFileMustHoldWhatTheScreensCouldChoose) {
  EXPECT_EQ(check_file(file_with(1, "C:\\LQ50\\GSS")), "");
  EXPECT_EQ(check_file(""), "");                    // a file cut short takes the defaults
  EXPECT_EQ(check_file(file_with(3, "COM2")), "");  // flags 0: a port not carried out

  struct Case {
    int line;
    std::string text;
    const char* error;  // the start of the message
  };
  const Case cases[] = {
      {1, "c:\\lq50\\gss",
       "gss_dir holds \"c:\\lq50\\gss\", which the screens cannot choose: it"
       " must be a full directory path"},
      {2, "150", "device_id holds \"150\", which the screens cannot choose"},
      {2, "300", "device_id holds \"300\""},
      {2, "EPSON", "device_id holds \"0\""},  // not read: the field keeps its zero
      {3, "LPT9", "port_name holds \"LPT9\""},
      {3, "c:\\out.plt", "port_name holds \"c:\\out.plt\""},
      {4, "landscape", "orientation holds \"landscape\""},
      {6, "12", "pen_count holds \"12\""},
      {11, "9601",
       "baud_rate holds \"9601\", which the screens cannot choose: it must be 9600, "
       "4800, 2400, 1200, 600, 300, 150, 110 or 75"},
      {12, "X", "parity_letter holds \"X\""},
      {15, "\x01", "boot_drive holds \"\\x01\""},
      {16, "1", "port_is_file holds \"49\""},  // the digit, not the byte 01h
      {17, "\x01", "port_is_file 0 and port_is_serial 1 do not fit port_name \"LPT1\""},
      {12, "E", "parity_letter holds \"E\", which does not fit parity_name \"NONE\""},
      {7, "4", "pens_text holds \"4\", which does not fit pen_count 0: it must be N/A"},
  };
  for (const Case& c : cases) {
    const std::string error = check_file(file_with(c.line, c.text));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << "line " << c.line << ": " << error;
  }
}

TEST(SettingsCheck, ASettingsFileWithAnOutputFilePortPasses) {
  std::string contents = file_with(3, "C:\\PLOTS\\OUT.PLT");
  contents.replace(contents.size() - 6, 1, "\x01");  // port_is_file
  EXPECT_EQ(check_file(contents), "");
  contents = file_with(3, "LPT2");
  contents.replace(contents.size() - 6, 1, "\x01");
  EXPECT_NE(check_file(contents), "");
}

// A full path of `length` characters: "C:\" and X's.
std::string path_of(size_t length) {
  return "C:\\" + std::string(length - 3, 'X');
}

TEST(SettingsCheck, AWordTheScreensCouldNotHaveWrittenIsRefusedInItsOwnField) {
  const std::string x37(37, 'X');
  struct Case {
    int line;
    std::string text;
    std::string error;  // the start of the message; empty when the file passes
  };
  const Case cases[] = {
      // Loading would cut a path to 199 characters and use it.
      {1, path_of(10000),
       "gss_dir holds \"C:\\" + x37 +
           "\"... (10000 characters), which the screens cannot "
           "choose: it must be a full directory path"},
      {1, path_of(199), ""},
      {1, path_of(200), "gss_dir holds \"C:\\" + x37 + "\"... (200 characters), which"},
      {3, path_of(10000), "port_name holds \"C:\\" + x37 + "\"... (10000 characters), which"},
      {3, path_of(199), ""},
      {3, path_of(200), "port_name holds \"C:\\" + x37 + "\"... (200 characters), which"},
      {4, "LANDSCAPES", "orientation holds \"LANDSCAPES\", which"},
      // Loading would part the word at a NUL and read on in the wrong field, or drop it.
      {1, "C:\\LQ50\0GSS"s, "gss_dir holds \"C:\\LQ50\\x00GSS\", which"},
      {1, "C:\\LQ50\\GSS\0"s, "gss_dir holds \"C:\\LQ50\\GSS\\x00\", which"},
      {3,
       "LPT\0"s
       "1",
       "port_name holds \"LPT\\x001\", which"},
      {1, "C:\\LQ50\x1BGSS", "gss_dir holds \"C:\\LQ50\\x1BGSS\", which"},
      {3, "LPT1\x1B", "port_name holds \"LPT1\\x1B\", which"},
      // A number takes at most 6 characters ("-32768"), and no control byte.
      {11, std::string(10000, '9'),
       "baud_rate holds \"" + std::string(40, '9') +
           "\"... (10000 characters), which the "
           "screens cannot choose: it must be 9600, 4800"},
      {11, "009600", ""},
      {11, "0009600", "baud_rate holds \"0009600\", which"},
      {11,
       "96\0"s
       "00",
       "baud_rate holds \"96\\x0000\", which"},
      {11, "9600\x1B", "baud_rate holds \"9600\\x1B\", which"},
      // A carriage return alone ends a line of DOS text: the rest of the line is the next
      // field, never a byte of this one.
      {1, "C:\\LQ50\rGSS", "device_id holds \"0\", which"},
      {3, "LPT1\rX", "orientation holds \"X\", which"},
      {11, "96\r00", "baud_rate holds \"96\", which"},
  };
  for (const Case& c : cases) {
    const std::string error = check_file(file_with(c.line, c.text));
    const std::string shown = escaped_text(c.text.substr(0, 50));
    if (c.error.empty()) {
      EXPECT_EQ(error, "") << "line " << c.line << " " << shown;
    } else {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << "line " << c.line << " " << shown << ": " << error;
    }
  }
}

}  // namespace
}  // namespace razadaruz
