/*
 * Checks that loading, parsing and saving agree on the exact bytes of the settings file, and that
 * device ids resolve to the right names. The tests act on the global settings record, so the
 * fixture gives each one a zeroed record and a temporary folder. Text goes in through
 * parse_settings or a saved file, and the result is mostly judged by serialising the record again
 * with settings_file_contents. Comparing that output covers the stored fields in one go, while the
 * derived device names need checks of their own.
 */
#include "settings/install_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

using namespace std::string_literals;

// The s suffix matters: the last two lines are NUL flag bytes, and a plain C string would end at
// the first of them. It applies to both joined literals, so the string keeps its full length.
const std::string default_file =
    "C:\\LQ50\\GSS\r\n105\r\nLPT1\r\nLANDSCAPE\r\nA\r\n0\r\nN/A\r\nON\r\nOFF\r\nNONE\r\n"
    "9600\r\nN\r\n8\r\n1\r\nC\r\n\0\r\n\0\r\n"s;

class SettingsTest : public ::testing::Test {
 protected:
  // The folder comes first because the settings file name is relative to the working directory.
  // Zeroing the record stops values of an earlier test from passing as loaded ones.
  void SetUp() override {
    folder = enter_temporary_folder();
    settings = InstallSettings{};
  }
  void TearDown() override { leave_temporary_folder(folder); }
  TemporaryFolder folder;
};

TEST_F(SettingsTest, NoFileGivesTheDefaultsAndTheirFileByteForByte) {
  load_settings();
  EXPECT_STREQ(settings.gss_dir, "C:\\LQ50\\GSS");
  EXPECT_EQ(settings.device_id, 105);
  EXPECT_STREQ(settings.device_name, "Epson LQ 2500 Color Printer");
  EXPECT_STREQ(settings.driver_name, "EPSONLQC");
  EXPECT_EQ(settings.boot_drive, 'C');
  std::string error;
  ASSERT_TRUE(save_settings(&error)) << error;
  EXPECT_EQ(host_file_for_test(settings_file_name), default_file);
  // A successful save must leave nothing behind under the settings name with .tmp added.
  EXPECT_EQ(host_file_for_test(std::string(settings_file_name) + ".tmp"), "<missing>");
}

// Of the stored fields, only port_is_file keeps its default value here, so a field that was
// skipped or swapped on the way shows up. The device names are left alone after the id becomes
// 219, since loading has to derive them again.
TEST_F(SettingsTest, WhatIsSavedLoadsBackTheSame) {
  load_settings();
  std::snprintf(settings.gss_dir, sizeof settings.gss_dir, "D:\\PLOT\\GSS");
  settings.device_id = 219;
  std::snprintf(settings.port_name, sizeof settings.port_name, "COM1");
  std::snprintf(settings.orientation, sizeof settings.orientation, "PORTRAIT");
  std::snprintf(settings.paper_size, sizeof settings.paper_size, "A4");
  settings.pen_count = 6;
  std::snprintf(settings.pens_text, sizeof settings.pens_text, "6");
  std::snprintf(settings.form_feed, sizeof settings.form_feed, "N/A");
  std::snprintf(settings.xon_xoff, sizeof settings.xon_xoff, "ON");
  std::snprintf(settings.parity_name, sizeof settings.parity_name, "EVEN");
  settings.baud_rate = 75;
  settings.parity_letter = 'E';
  settings.data_bits = 7;
  settings.stop_bits = 2;
  settings.boot_drive = 'D';
  settings.port_is_file = 0;
  settings.port_is_serial = 1;
  const std::string saved = settings_file_contents();
  EXPECT_NE(saved.find("\r\n\x01\r\n"), std::string::npos);  // a flag is its byte

  ASSERT_TRUE(save_settings(nullptr));
  // Without this reset the comparison below would pass even if load_settings read nothing.
  settings = InstallSettings{};
  load_settings();
  EXPECT_EQ(settings_file_contents(), saved);
  EXPECT_STREQ(settings.device_name, "Hewlett Packard 7475A");
  EXPECT_STREQ(settings.driver_name, "HPGLPLTR");
  EXPECT_EQ(settings.port_is_serial, 1);
}

TEST_F(SettingsTest, LineFeedsAloneOrCarriageReturnsAloneReadLikeCarriageReturnAndLineFeed) {
  for (const char line_end : {'\n', '\r'}) {
    std::string file;
    for (size_t i = 0; i < default_file.size(); ++i) {
      // At the last character compare sees a shorter substring, which cannot equal the pair, so
      // nothing is read past the end. The extra increment skips the line feed of a pair already
      // replaced.
      if (default_file.compare(i, 2, "\r\n") == 0) {
        file += line_end;
        ++i;
      } else {
        file += default_file[i];
      }
    }
    settings = InstallSettings{};
    parse_settings(file);
    EXPECT_EQ(settings_file_contents(), default_file) << static_cast<int>(line_end);
  }
}

// The saved file for the settings read from `contents`, shown as lines joined by '|'.
std::string reread(const std::string& contents) {
  // A number that cannot be parsed keeps what the record held, so the record must start at zero
  // for a case not to depend on the one before it.
  settings = InstallSettings{};
  parse_settings(contents);
  std::string lines;
  for (char c : settings_file_contents()) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines += '|';
    } else if (c == '\0') {
      lines += "<0>";
    } else {
      lines += c;
    }
  }
  return lines;
}

// A number field that meets letters leaves the word for the next field, while a number out of
// range is used up. So "abc" leaves device_id at 0, which resolves to 105, and becomes port_name;
// after 99999 the id is also 105, but port_name still gets LPT1. In the first case "ON" fails as
// baud_rate, parity_letter takes its O, data_bits and stop_bits both fail on the N, and boot_drive
// takes it.
TEST_F(SettingsTest, DamagedFiles) {
  const std::string defaults =
      "C:\\LQ50\\GSS|105|LPT1|LANDSCAPE|A|0|N/A|ON|OFF|NONE|9600|N|8|1|C|<0>|<0>|";
  // The intact file has to give the same text first, since the empty file is expected to give it
  // too.
  EXPECT_EQ(reread(default_file), defaults);
  const struct {
    const char* name;
    std::string contents;
    std::string expected;
  } cases[] = {
      {"letters in a number keep the field and shift the rest",
       "C:\\X\nabc\nLPT2\nPORTRAIT\nA4\n3\n3\nOFF\nON\nODD\n1200\nO\n7\n2\nD\n\x01\n\x00\n"s,
       // device_id keeps its 0 (the default device then), port_name takes "abc", and the
       // misread goes on down the file
       "C:\\X|105|abc|LPT2|PO|0|A4|3|3|OFF|0|O|0|0|N|O|D|"},
      {"a word longer than its field is cut",
       "C:\\X\n105\nLPT1\nLANDSCAPEWIDE\nA4XX\n2\nN/AA\nOFFF\nOFFF\nNONEE\n300\nN\n8\n1\nE\n\0\n\0\n"s,
       "C:\\X|105|LPT1|LANDSCAPE|A4|2|N/A|OFF|OFF|NONE|300|N|8|1|E|<0>|<0>|"},
      {"a file cut short leaves the rest at the defaults", "E:\\GSS\n219\nCOM3\n",
       "E:\\GSS|219|COM3|LANDSCAPE|A|0|N/A|ON|OFF|NONE|9600|N|8|1|C|<0>|<0>|"},
      {"an unknown device id becomes the default device", "C:\\LQ50\\GSS\n150\nLPT1\n",
       "C:\\LQ50\\GSS|105|LPT1|LANDSCAPE|A|0|N/A|ON|OFF|NONE|9600|N|8|1|C|<0>|<0>|"},
      {"a number out of range keeps the field", "C:\\G\n99999\nLPT1\n",
       "C:\\G|105|LPT1|LANDSCAPE|A|0|N/A|ON|OFF|NONE|9600|N|8|1|C|<0>|<0>|"},
      {"the flags are bytes: digits stay digits",
       "C:\\G\n105\nLPT1\nLANDSCAPE\nA\n0\nN/A\nON\nOFF\nNONE\n9600\nN\n8\n1\nC\n1\n0\n",
       "C:\\G|105|LPT1|LANDSCAPE|A|0|N/A|ON|OFF|NONE|9600|N|8|1|C|1|0|"},
      {"a blank is a character field's value",
       "C:\\G 105 LPT1 LANDSCAPE A 0 N/A ON OFF NONE 9600  8 1\n\n C\n\n\x01\n",
       "C:\\G|105|LPT1|LANDSCAPE|A|0|N/A|ON|OFF|NONE|9600| |8|1| |C|\x01|"},
      {"a carriage return alone parts words like a line end", "C:\\G\rX\n201\n",
       "C:\\G|105|X|201|A|0|N/A|ON|OFF|NONE|9600|N|8|1|C|<0>|<0>|"},
      {"an end-of-file mark ends the content", std::string("D:\\A\n201\x1A\nLPT3\n"),
       "D:\\A|201|LPT1|LANDSCAPE|A|0|N/A|ON|OFF|NONE|9600|N|8|1|C|<0>|<0>|"},
      {"an empty file is all defaults", "", defaults},
      {"a NUL byte parts words like a blank", "C:\\G\n105\n\0LPT2\0\nPORTRAIT\n"s,
       "C:\\G|105|LPT2|PORTRAIT|A|0|N/A|ON|OFF|NONE|9600|N|8|1|C|<0>|<0>|"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reread(c.contents), c.expected) << c.name;
}

TEST_F(SettingsTest, ResolvesTheDeviceFromTheCatalogue) {
  const struct {
    int16_t id;
    const char* name;
    const char* driver;
    int16_t resolved_id;
  } cases[] = {
      {105, "Epson LQ 2500 Color Printer", "EPSONLQC", 105},
      {217, "Hewlett Packard 7440A ColorPro", "HPGLPLTR", 217},
      {401, "METAFILE", "META", 401},
      {200, "", "", 200},  // the class's placeholder row
      {-1, "Epson LQ 2500 Color Printer", "EPSONLQC", 105},
      {402, "Epson LQ 2500 Color Printer", "EPSONLQC", 105},
  };
  for (const auto& c : cases) {
    // Only the id changes between rows, so the names must be replaced on each call: the empty
    // names of 200 follow METAFILE and META, which must not linger. An id that is not found is
    // itself rewritten, as -1 and 402 become 105.
    settings.device_id = c.id;
    resolve_device();
    EXPECT_STREQ(settings.device_name, c.name) << c.id;
    EXPECT_STREQ(settings.driver_name, c.driver) << c.id;
    EXPECT_EQ(settings.device_id, c.resolved_id);
  }
}

TEST_F(SettingsTest, AFileThatCannotBeWrittenIsReported) {
  // A file below the settings name turns that name into a directory, so the save cannot put a file
  // there.
  write_host_file_for_test(std::string(settings_file_name) + "/blocker", "");
  load_settings();
  std::string error;
  EXPECT_FALSE(save_settings(&error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace razadaruz
