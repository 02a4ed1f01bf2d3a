/*
 * Checks how FIELD=VALUE assignments change an install settings record, how they are refused, and
 * how a record is printed back as assignments. A case starts from defaults() or a record altered
 * by hand, goes through apply(), and has the outcome compared by single members, by one line of
 * the settings file, or as a whole through same_record(). Reading a record as file text goes
 * through the global `settings`, because settings_file_contents() takes no argument. The helpers
 * therefore put the record there and restore the old value before returning, which means they must
 * not run on two threads at once.
 */
#include "settings/settings_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace razadaruz {
namespace {

using namespace std::string_literals;

// A record as a missing settings file leaves it, the device resolved.
InstallSettings defaults() {
  // The braces give the members a definite value before parsing, so two records made here compare
  // equal even in members that the parser leaves alone.
  InstallSettings record{};
  parse_settings_into("", record);
  // The entry is used without a null test, so the default device id has to stay in the device
  // table.
  const DeviceEntry* entry = find_device_entry(record.device_id);
  std::snprintf(record.device_name, sizeof record.device_name, "%s", entry->name);
  std::snprintf(record.driver_name, sizeof record.driver_name, "%s", entry->driver);
  return record;
}

// Everything a record holds, as text.
std::string record_text(const InstallSettings& record) {
  // The global is borrowed for one call and put back below. A return added in between would leave
  // this record behind for later tests.
  const InstallSettings saved = settings;
  settings = record;
  // The three names are appended because they are not among the file's lines. Comparing the file
  // text alone would miss a device change that updated the id but not the driver name.
  std::string text = settings_file_contents() + record.device_name + "|" + record.driver_name +
                     "|" + record.base_driver_file;
  settings = saved;
  return text;
}

// Comparing text instead of raw bytes leaves out padding and whatever follows the terminator in a
// character array, which may differ between records that mean the same.
bool same_record(const InstallSettings& a, const InstallSettings& b) {
  return record_text(a) == record_text(b);
}

// The outcome of one call, gathered so that a test can look at the flag, the changed copy and the
// message together.
struct Applied {
  bool accepted;
  InstallSettings record;
  bool create_output_file;
  std::string error;
};

// The default argument is evaluated anew at each call, so no test sees changes made by an earlier
// one. The caller's record is only read: the assignments work on the copy in the result.
Applied apply(const std::vector<std::string>& assignments,
              const InstallSettings& record = defaults()) {
  // Starting from an empty result gives `create_output_file` and `error` a known value even where
  // the call does not write them.
  Applied applied{};
  applied.record = record;
  applied.accepted = apply_settings_assignments(assignments, applied.record,
                                                &applied.create_output_file, &applied.error);
  return applied;
}

// The settings file's line of a stored field, as save_settings would write it.
std::string line_of(const InstallSettings& record, const char* field) {
  InstallSettings saved = settings;
  settings = record;
  const std::string contents = settings_file_contents();
  settings = saved;
  // The position in stored_field_names is also the line number in the file. The search has no end
  // test, so `field` must be one of those names.
  int index = 0;
  while (std::strcmp(stored_field_names[index], field) != 0)
    ++index;
  // Skips one line end for each field before the wanted one. For device_id in the defaults, index
  // is 1: the first line has 11 characters, its line end is found at 11, start becomes 13, and the
  // text up to the next line end is 105.
  size_t start = 0;
  for (int line = 0; line < index; ++line)
    start = contents.find("\r\n", start) + 2;
  return contents.substr(start, contents.find("\r\n", start) - start);
}

TEST(SettingsFields, NamesAreTheFileLinesInOrder) {
  InstallSettings record = defaults();
  // The last two entries need the s suffix. It makes a string of one zero character, while a plain
  // literal would stop at that character and give an empty string, which is not what the file
  // holds for the two port flags.
  const std::string expected[] = {
      "C:\\LQ50\\GSS", "105",  "LPT1", "LANDSCAPE", "A", "0", "N/A", "ON", "OFF",
      "NONE",          "9600", "N",    "8",         "1", "C", "\0"s, "\0"s};
  // The bound comes from the field table, not from `expected`, so a new stored field needs an
  // entry above at the same position.
  for (int i = 0; i < stored_field_count; ++i)
    EXPECT_EQ(line_of(record, stored_field_names[i]), expected[i]) << stored_field_names[i];
}

TEST(SettingsFields, AcceptsWhatTheScreensChooseInUpperCase) {
  // `field` names the file line to read back after the assignment, and `line` is the text expected
  // there.
  struct Case {
    std::string assignment;
    const char* field;
    std::string line;
  };
  // The long directory is at the limit: 3 characters of drive and backslash plus 196 make 199. The
  // refusal test below uses 197, which makes 200. Lower-case input is mixed in to show that values
  // are stored in upper case.
  const Case cases[] = {
      {"gss_dir=d:\\gss\\drivers", "gss_dir", "D:\\GSS\\DRIVERS"},
      {"gss_dir=C:\\", "gss_dir", "C:\\"},
      {"gss_dir=C:\\" + std::string(196, 'X'), "gss_dir", "C:\\" + std::string(196, 'X')},
      {"device_id=401", "device_id", "401"},
      {"device_id=264", "device_id", "264"},
      {"port_name=lpt3", "port_name", "LPT3"},
      {"port_name=COM4", "port_name", "COM4"},
      {"port_name=c:\\plots\\out.plt", "port_name", "C:\\PLOTS\\OUT.PLT"},
      {"port_name=C:\\OUT", "port_name", "C:\\OUT"},
      {"orientation=portrait", "orientation", "PORTRAIT"},
      {"paper_size=A4", "paper_size", "A4"},
      {"form_feed=n/a", "form_feed", "N/A"},
      {"xon_xoff=ON", "xon_xoff", "ON"},
      {"baud_rate=75", "baud_rate", "75"},
      {"baud_rate=4800", "baud_rate", "4800"},
      {"data_bits=7", "data_bits", "7"},
      {"stop_bits=2", "stop_bits", "2"},
      {"boot_drive=d", "boot_drive", "D"},
      {"boot_drive=Z", "boot_drive", "Z"},
  };
  for (const Case& c : cases) {
    const Applied applied = apply({c.assignment});
    // Stops the test at the first refusal, since the line read back from an unchanged record would
    // only add a misleading second failure.
    ASSERT_TRUE(applied.accepted) << c.assignment << ": " << applied.error;
    EXPECT_EQ(line_of(applied.record, c.field), c.line) << c.assignment;
    std::string error;
    // The separate check of a whole record must agree with the assignments: a value accepted by
    // one and refused by the other would fail here.
    EXPECT_TRUE(check_chosen_settings(applied.record, &error)) << c.assignment << ": " << error;
  }
}

TEST(SettingsFields, RefusesWhatTheScreensCannotChooseNamingTheAllowedValues) {
  struct Case {
    std::string assignment;
    const char* allowed;  // a part of the message
  };
  // Numbers must be spelled plainly: 0105 and 09600 are refused although 105 and 9600 are allowed.
  // Several cases sit just outside a range, such as device 100 or pen count 9.
  const Case cases[] = {
      {"gss_dir=LQ50\\GSS", "a full directory path"},
      {"gss_dir=C:", "a full directory path"},
      {"gss_dir=C:\\MY GSS", "names DOS can hold"},
      {"gss_dir=C:\\A*B", "names DOS can hold"},
      {"gss_dir=1:\\GSS", "a drive letter"},
      {"gss_dir=", "a full directory path"},
      {"gss_dir=C:\\" + std::string(197, 'X'), "at most 199 characters"},
      {"device_id=150", "101 to 120, 201 to 264, 301 to 306 or 401"},
      {"device_id=100", "101 to 120"},
      {"device_id=0105", "--list-devices"},
      {"device_id=-1", "--list-devices"},
      {"device_id=99999", "--list-devices"},
      {"device_id=EPSON", "--list-devices"},
      {"port_name=LPT4", "LPT1, LPT2, LPT3, COM1, COM2, COM3, COM4 or the full path"},
      {"port_name=COM0", "COM4"},
      {"port_name=LPT1:", "COM4"},
      {"port_name=OUT.PLT", "full path of an output file"},
      {"port_name=C:OUT.PLT", "full path of an output file"},
      {"port_name=C:\\PLOTS\\", "the file's name"},
      {"port_name=C:\\PLOTS\\.X", "the file's name"},
      {"port_name=C:\\" + std::string(197, 'X'), "at most 199 characters"},
      {"orientation=UPRIGHT", "LANDSCAPE or PORTRAIT"},
      {"paper_size=B", "A or A4"},
      {"pen_count=9", "0, 1, 2, 3, 4, 5, 6, 7 or 8"},
      {"pens_text=0", "1, 2, 3, 4, 5, 6, 7, 8 or N/A"},
      {"form_feed=YES", "ON, OFF or N/A"},
      {"xon_xoff=N/A", "ON or OFF"},
      {"parity_name=MARK", "NONE, EVEN or ODD"},
      {"baud_rate=19200", "9600, 4800, 2400, 1200, 600, 300, 150, 110 or 75"},
      {"baud_rate=09600", "9600, 4800"},
      {"parity_letter=M", "N, E or O"},
      {"data_bits=6", "7 or 8"},
      {"stop_bits=0", "1 or 2"},
      {"boot_drive=CD", "a drive letter A to Z"},
      {"boot_drive=3", "a drive letter A to Z"},
      {"port_is_file=2", "0 or 1"},
      {"port_is_serial=yes", "0 or 1"},
  };
  const InstallSettings before = defaults();
  for (const Case& c : cases) {
    // A valid assignment goes first so that the comparison below can tell whether a refusal undoes
    // the whole list. With the bad one alone, a half-applied list would go unnoticed.
    const Applied applied = apply({"orientation=PORTRAIT", c.assignment});
    EXPECT_FALSE(applied.accepted) << c.assignment;
    // The message has to repeat the assignment as typed, in its original case, so that the user
    // can find it on the command line.
    EXPECT_NE(applied.error.find("--set " + c.assignment + ":"), std::string::npos)
        << applied.error;
    EXPECT_NE(applied.error.find(c.allowed), std::string::npos) << applied.error;
    EXPECT_TRUE(same_record(applied.record, before)) << c.assignment;
  }
}

TEST(SettingsFields, RefusesAssignmentsThatNameNoField) {
  Applied applied = apply({"baud_rate"});
  EXPECT_FALSE(applied.accepted);
  EXPECT_EQ(applied.error, "--set baud_rate: not of the form FIELD=VALUE");
  // Field names are matched by case, unlike the values, which may be typed in either.
  applied = apply({"BAUD_RATE=9600"});
  EXPECT_FALSE(applied.accepted);
  EXPECT_NE(applied.error.find("no such field; the fields are gss_dir, device_id, port_name, "),
            std::string::npos)
      << applied.error;
  EXPECT_NE(applied.error.find("port_is_file or port_is_serial"), std::string::npos);
  // device_name is a member of the record but not a stored field. It follows from device_id and
  // cannot be set by itself.
  applied = apply({"device_name=METAFILE"});
  EXPECT_FALSE(applied.accepted);
}

TEST(SettingsFields, PartnersFollowAsOnTheScreens) {
  // Starts from a COM port with its flag set, so the cases below show the flag being cleared. From
  // the defaults it would be 0 already and prove nothing.
  InstallSettings serial = defaults();
  std::snprintf(serial.port_name, sizeof serial.port_name, "COM1");
  serial.port_is_serial = 1;

  Applied applied = apply({"port_name=com2"});
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_STREQ(applied.record.port_name, "COM2");
  EXPECT_EQ(applied.record.port_is_serial, 1);
  EXPECT_EQ(applied.record.port_is_file, 0);
  EXPECT_FALSE(applied.create_output_file);

  applied = apply({"port_name=c:\\plots\\out.plt"}, serial);
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_EQ(applied.record.port_is_serial, 0);
  EXPECT_EQ(applied.record.port_is_file, 1);
  EXPECT_TRUE(applied.create_output_file);
  EXPECT_EQ(output_file_directory(applied.record.port_name), "C:\\PLOTS");

  applied = apply({"port_name=LPT2"}, serial);
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_EQ(applied.record.port_is_serial, 0);
  EXPECT_EQ(applied.record.port_is_file, 0);

  // The parity name and letter are tied both ways: setting either one rewrites the other.
  applied = apply({"parity_letter=e"});
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_STREQ(applied.record.parity_name, "EVEN");
  EXPECT_EQ(applied.record.parity_letter, 'E');
  applied = apply({"parity_name=odd"});
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_STREQ(applied.record.parity_name, "ODD");
  EXPECT_EQ(applied.record.parity_letter, 'O');

  applied = apply({"pen_count=6"});
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_STREQ(applied.record.pens_text, "6");
  applied = apply({"pens_text=3"});
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_EQ(applied.record.pen_count, 3);
  // Continues from the record with 3 pens, so that the count really has to fall back to 0. In the
  // defaults it is 0 from the start.
  applied = apply({"pens_text=n/a"}, applied.record);
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_EQ(applied.record.pen_count, 0);
  EXPECT_STREQ(applied.record.pens_text, "N/A");

  applied = apply({"device_id=217"});
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_STREQ(applied.record.device_name, "Hewlett Packard 7440A ColorPro");
  EXPECT_STREQ(applied.record.driver_name, "HPGLPLTR");
  // Another device changes nothing else.
  InstallSettings expected = defaults();
  // Builds by hand the record that should result, with the id and its two derived names changed,
  // and compares everything to catch side effects on other fields.
  expected.device_id = 217;
  std::snprintf(expected.device_name, sizeof expected.device_name, "%s",
                "Hewlett Packard 7440A ColorPro");
  std::snprintf(expected.driver_name, sizeof expected.driver_name, "%s", "HPGLPLTR");
  EXPECT_TRUE(same_record(applied.record, expected));
}

TEST(SettingsFields, PartnersGivenTogetherMustAgree) {
  struct Case {
    std::vector<std::string> assignments;
    const char* error;  // empty when accepted
  };
  // Which field is blamed does not depend on the order given. With pens_text=4 before pen_count=3
  // the message still faults pens_text, because the count decides; likewise port_name decides over
  // the flags and parity_name over the letter.
  const Case cases[] = {
      {{"port_name=COM1", "port_is_serial=1", "port_is_file=0"}, ""},
      {{"port_is_file=1", "port_name=C:\\OUT.PLT"}, ""},
      {{"parity_name=EVEN", "parity_letter=E"}, ""},
      {{"pen_count=0", "pens_text=N/A"}, ""},
      {{"port_name=COM1", "port_is_serial=0"},
       "--set port_is_serial=0: port_is_serial must be 1 with port_name COM1"},
      {{"port_name=C:\\OUT.PLT", "port_is_file=0"},
       "--set port_is_file=0: port_is_file must be 1 with port_name C:\\OUT.PLT"},
      {{"port_name=LPT1", "port_is_serial=1"},
       "--set port_is_serial=1: port_is_serial must be 0 with port_name LPT1"},
      {{"parity_name=EVEN", "parity_letter=O"},
       "--set parity_letter=O: parity_letter must be E with parity_name EVEN"},
      {{"pens_text=4", "pen_count=3"}, "--set pens_text=4: pens_text must be 3 with pen_count 3"},
      {{"pen_count=0", "pens_text=1"}, "--set pens_text=1: pens_text must be N/A with pen_count 0"},
  };
  for (const Case& c : cases) {
    const Applied applied = apply(c.assignments);
    // An empty expected error stands for acceptance, so one table covers both outcomes.
    EXPECT_EQ(applied.accepted, *c.error == '\0') << c.assignments[0] << " " << applied.error;
    EXPECT_EQ(applied.error, c.error);
    if (!applied.accepted) {
      EXPECT_TRUE(same_record(applied.record, defaults()));
    }
  }
}

TEST(SettingsFields, AFlagAloneMustFitThePortHeld) {
  InstallSettings unflagged = defaults();  // an output file was chosen and then not carried out
  std::snprintf(unflagged.port_name, sizeof unflagged.port_name, "COM3");

  Applied applied = apply({"port_is_serial=1"}, unflagged);
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_EQ(applied.record.port_is_serial, 1);
  // Clearing the flag alone is accepted while the port stays COM3. The same 0 is refused when
  // port_name is given along with it, as the test above shows.
  applied = apply({"port_is_serial=0"}, applied.record);
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_EQ(applied.record.port_is_serial, 0);

  applied = apply({"port_is_file=1"}, unflagged);
  EXPECT_FALSE(applied.accepted);
  EXPECT_EQ(applied.error,
            "--set port_is_file=1: port_is_file can be 1 only with an output file as port_name "
            "(it is COM3)");
  // Uses the defaults, where the port is LPT1, so the message must name the port held by the
  // record and not one from the assignments.
  applied = apply({"port_is_serial=1"});
  EXPECT_FALSE(applied.accepted);
  EXPECT_NE(applied.error.find("only with COM1, COM2, COM3 or COM4 as port_name (it is LPT1)"),
            std::string::npos)
      << applied.error;

  // From here on the held port is an output file, which turns the answers round: the file flag now
  // fits and the serial flag does not.
  std::snprintf(unflagged.port_name, sizeof unflagged.port_name, "C:\\OUT.PLT");
  applied = apply({"port_is_file=1"}, unflagged);
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_EQ(applied.record.port_is_file, 1);
  EXPECT_TRUE(applied.create_output_file);
  applied = apply({"port_is_file=1", "port_is_serial=1"}, unflagged);
  EXPECT_FALSE(applied.accepted);
  EXPECT_EQ(applied.error,
            "--set port_is_file=1 and --set port_is_serial=1: a port is an output file or a COM "
            "port, never both");
  // The first assignment is harmless and the second is at fault. Searching backwards from position
  // 0 matches only at the start, so the message must open with the second.
  applied = apply({"port_is_file=0", "port_is_serial=1"}, unflagged);
  EXPECT_FALSE(applied.accepted);
  EXPECT_EQ(applied.error.rfind("--set port_is_serial=1: port_is_serial can be 1 only", 0), 0u)
      << applied.error;
}

TEST(SettingsFields, TheLaterValueOfAFieldWins) {
  // 19200 is refused when it stands alone, yet passes here because 1200 replaces it: only the last
  // value given for a field is judged.
  const Applied applied = apply({"baud_rate=19200", "baud_rate=1200", "boot_drive=E"});
  ASSERT_TRUE(applied.accepted) << applied.error;
  EXPECT_EQ(applied.record.baud_rate, 1200);
  EXPECT_EQ(applied.record.boot_drive, 'E');
}

TEST(SettingsFields, OutputFileDirectoryIsTheOneTheScreensCheck) {
  EXPECT_EQ(output_file_directory("C:\\PLOTS\\OUT.PLT"), "C:\\PLOTS");
  // In the root the backslash stays, because DOS reads a bare C: as the current directory of that
  // drive.
  EXPECT_EQ(output_file_directory("C:\\OUT.PLT"), "C:\\");
  EXPECT_EQ(output_file_directory("D:\\A\\B\\C.X"), "D:\\A\\B");
}

// What --show-settings prints, fed back line by line as --set, gives the same settings.
TEST(SettingsFields, ShownSettingsComeBackThroughSet) {
  // The empty list stands for the plain defaults. The others move tied fields, so the printed text
  // carries both partners and they must agree when read back.
  const std::vector<std::vector<std::string>> starts = {
      {},
      {"device_id=201", "port_name=COM2", "baud_rate=2400", "parity_name=EVEN", "pen_count=6"},
      {"port_name=C:\\PLOT\\OUT.PRN", "gss_dir=D:\\GSS", "boot_drive=D"},
      {"device_id=301", "orientation=PORTRAIT", "paper_size=A4"},
  };
  for (const std::vector<std::string>& start : starts) {
    const Applied shown = apply(start);
    ASSERT_TRUE(shown.accepted) << shown.error;
    const std::string text = settings_as_assignments(shown.record);
    std::vector<std::string> lines;
    // Each line must end in a newline, the last one too. Without it `end` would be npos, `at`
    // would wrap to 0 and the loop would start over.
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), static_cast<size_t>(stored_field_count));
    EXPECT_EQ(lines[0].rfind("gss_dir=", 0), 0u);
    const Applied back = apply(lines);
    ASSERT_TRUE(back.accepted) << back.error << "\n" << text;
    EXPECT_EQ(settings_as_assignments(back.record), text);
    // Checks more than the text above, since the device and driver names are not printed and have
    // to be derived again from device_id.
    EXPECT_TRUE(same_record(back.record, shown.record)) << text;
  }
}

}  // namespace
}  // namespace razadaruz
