/*
 * Operates the device menu through scripted keys and checks the settings, the status row, the
 * recorded results and the files on the test drives. In the key strings a digit or letter first
 * picks the menu item, and the keys after it answer the line or screen that item opens; the run
 * helper adds the 0 that leaves the menu. Tests that loop over cases reset the machine, and mostly
 * the settings too, so that a case does not depend on the one before.
 */
#include "devices/select_color_device.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "console/screen.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;

class SelectColorDeviceTest : public InstallerTest {
 protected:
  void SetUp() override {
    // The fixture is set up first, and the settings are then filled with defaults on top of it.
    InstallerTest::SetUp();
    parse_settings("");  // the defaults
  }

  // Runs the menu on `keys` and leaves it with a final 0.
  void run(const std::string& keys) {
    // The keys given must lead back to the menu itself, or the added 0 would answer an inner
    // screen and the menu would be left waiting.
    script_keys(keys + "0");
    select_color_device();
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(current_attribute(), normal_attribute);
  }

  std::string port() {
    char text[256];
    describe_port(text, sizeof text);
    return text;
  }

  // The output parameters, one after the other.
  std::string parameters() {
    // Pens appear as text and count, as in 6=6 or N/A=0, so that a mismatch between the two stored
    // forms is visible.
    return std::string(settings.orientation) + "," + settings.paper_size + "," +
           settings.pens_text + "=" + std::to_string(settings.pen_count) + "," + settings.form_feed;
  }
};

TEST_F(SelectColorDeviceTest, MatchesItsPictures) {
  // The first picture is taken before the P is read and shows the untouched menu; the second is
  // taken in the serial setup, before its 0.
  snapshot_at_next_key();
  script_keys("P5");
  snapshot_at_next_key();
  run("0");  // leave the serial setup at once
  ASSERT_EQ(scripted_snapshots().size(), 2u);
  expect_picture_matches(scripted_snapshots()[0], "devices/testdata/select_color_device.txt");
  // Values start in column 40, which is offset 39. Row 6 belongs to the second item, the port, and
  // already shows the new choice.
  EXPECT_EQ(screen_row_trimmed(6).substr(39), "COM2:9600,N,8,1");
  EXPECT_EQ(screen_row_trimmed(4).substr(39), "Epson LQ 2500 Color Printer");
}

TEST_F(SelectColorDeviceTest, ChoiceLinesShowTheirOptions) {
  // A picture holds the text of the row and below it a # for a highlighted cell and a dot for a
  // normal one. The last # lies under the default 0.
  const struct {
    std::string key;
    std::string picture;
  } lines[] = {
      {"2",
       "Port: 1 LPT 1; 2 LPT 2; 3 LPT 3; 4 COM 1; 5 COM 2; 6 COM 3; 7 COM 4; 8 Other: 0\n"
       "#####.#........#........#........#........#........#........#........###......#"},
      {"o",
       "Orientation: 1 LANDSCAPE; 2 PORTRAIT: 0\n"
       "############.###..........###.........#"},
      {"4",
       "Paper Size: 1 A; 2 A4: 0\n"
       "###########.#....#.....#"},
      {"E",
       "Pens: 1; 2; 3; 4; 5; 6; 7; 8; 9 N/A 0\n"
       "#####.#..#..#..#..#..#..#..#..###...#"},
      {"f",
       "Form Feed: 1 ON; 2 OFF; 3 N/A: 0\n"
       "##########.###...#..#...###....#"},
  };
  for (const auto& line : lines) {
    reset_scripted_machine();
    parse_settings("");
    script_keys(line.key);
    // The check runs inside the menu, when the choice line is open and waits for its key. It
    // refers to the loop's variable, which is still alive because run is called in the same pass.
    at_next_key([&] { EXPECT_EQ(row_picture(25), line.picture) << line.key; });
    // F1 leaves the choice line, and the 0 that run adds leaves the menu; the two checks below
    // expect untouched defaults.
    run(keys::f1);
    EXPECT_EQ(parameters(), "LANDSCAPE,A,N/A=0,ON");
    EXPECT_EQ(port(), "LPT1:");
  }
}

TEST_F(SelectColorDeviceTest, ChoiceLinesStoreWhatTheirKeysSay) {
  // Several cases choose twice, to show that a later choice replaces the earlier one or that
  // leaving keeps it: "58" sets 8 pens, and "e0" opens the line again and leaves it with 8. Going
  // from "51" to "59" must also bring the count back to 0.
  const struct {
    std::string keys;
    std::string expected;
  } cases[] = {
      {"3p", "PORTRAIT,A,N/A=0,ON"},
      {"32"
       "3l",
       "LANDSCAPE,A,N/A=0,ON"},
      {"O"
       "X"
       "2",
       "PORTRAIT,A,N/A=0,ON"},
      {"4"
       "A"
       "S"
       "2",
       "LANDSCAPE,A4,N/A=0,ON"},  // letters are no paper size
      {"42"
       "s1",
       "LANDSCAPE,A,N/A=0,ON"},
      {"56", "LANDSCAPE,A,6=6,ON"},
      {"58"
       "e0",
       "LANDSCAPE,A,8=8,ON"},
      {"51"
       "59",
       "LANDSCAPE,A,N/A=0,ON"},
      {"53"
       "5n",
       "LANDSCAPE,A,N/A=0,ON"},
      {"6f", "LANDSCAPE,A,N/A=0,OFF"},
      {"62"
       "6N",
       "LANDSCAPE,A,N/A=0,N/A"},
      {"63"
       "6o",
       "LANDSCAPE,A,N/A=0,ON"},
      {"6" + keys::enter + "6 " + "6" + keys::f7, "LANDSCAPE,A,N/A=0,ON"},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    parse_settings("");
    run(c.keys);
    EXPECT_EQ(parameters(), c.expected) << c.keys;
  }
}

TEST_F(SelectColorDeviceTest, PortsParallelAndSerial) {
  // In the COM4 case, 7 picks the port and the pairs 19, 2o, 31 and 42 set speed, parity, data
  // bits and stop bits before 0 leaves the setup. The LPT2 case first chooses COM2, to show that
  // the line settings disappear from the text of a parallel port.
  const struct {
    std::string keys;
    std::string port;
  } cases[] = {
      {"21", "LPT1:"},
      {"p3", "LPT3:"},
      {"24"
       "0",
       "COM1:9600,N,8,1"},
      {"27"
       "19"
       "2o"
       "31"
       "42"
       "0",
       "COM4:75,O,7,2"},
      {"25"
       "0"
       "22",
       "LPT2:"},
      {"2"
       "9"
       "A" +
           keys::escape +
           "5"
           "0",
       "COM2:9600,N,8,1"},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    parse_settings("");
    run(c.keys);
    EXPECT_EQ(port(), c.port) << c.keys;
  }
  // One set of line settings for every COM port.
  reset_scripted_machine();
  parse_settings("");
  // Sets 110 baud while COM1 is the port, then opens the setup of COM4, which has to show the same
  // speed.
  script_keys(
      "24"
      "18"
      "0"
      "27");
  snapshot_at_next_key();
  run("0");
  EXPECT_NE(scripted_snapshots()[0].find("COM4 Port Setup"), std::string::npos);
  EXPECT_NE(scripted_snapshots()[0].find("110"), std::string::npos);
  EXPECT_EQ(port(), "COM4:110,N,8,1");
}

TEST_F(SelectColorDeviceTest, ANewOutputFileIsCreatedEmptyWhenChosen) {
  // The Y agrees to make the missing directory. The path is typed in small letters and must come
  // back in capitals, both as the port and on the host.
  run("28"
      "c:\\plots\\out.plt" +
      keys::enter + "Y");
  EXPECT_EQ(port(), "C:\\PLOTS\\OUT.PLT");
  EXPECT_EQ(settings.port_is_file, 1);
  EXPECT_EQ(settings.port_is_serial, 0);
  // Ends the test if the file is missing, since asking for its size would then throw.
  ASSERT_TRUE(fs::is_regular_file(host('C', "PLOTS/OUT.PLT")));
  EXPECT_EQ(fs::file_size(host('C', "PLOTS/OUT.PLT")), 0u);

  // A name right under the root: the root is the directory checked.
  reset_scripted_machine();
  run("2O"
      "C:\\ROOT.PLT" +
      keys::enter);
  EXPECT_EQ(port(), "C:\\ROOT.PLT");
  EXPECT_TRUE(fs::is_regular_file(host('C', "ROOT.PLT")));
  // No beep and no pause means that no message was shown for the root directory.
  EXPECT_TRUE(scripted_waits().empty());
}

TEST_F(SelectColorDeviceTest, AnExistingOutputFileIsOverwrittenOnlyOnYes) {
  write_host_file_for_test(host('C', "OUT.PLT"), "kept");
  // Two pictures are requested, the first at the opening key and the second at the question, so
  // the text of the question is in the picture with index 1.
  snapshot_at_next_key();
  script_keys(
      "28"
      "C:\\OUT.PLT" +
      keys::enter);
  snapshot_at_next_key();
  run("N");
  // The question offers Yes as its default, which is why a bare Enter accepts the file in the
  // second run.
  EXPECT_NE(scripted_snapshots()[1].find("File exists.  Overwrite? (Y/N) Yes"), std::string::npos);
  EXPECT_EQ(port(), "LPT1:");
  run("28"
      "C:\\OUT.PLT" +
      keys::enter + keys::enter);
  EXPECT_EQ(port(), "C:\\OUT.PLT");
  EXPECT_EQ(host_file_for_test(host('C', "OUT.PLT")), "kept") << "chosen, not yet written";
}

TEST_F(SelectColorDeviceTest, AFailedOrCancelledOutputFileKeepsThePortAsItWas) {
  // An empty message stands for a quiet end: a No to making the directory or overwriting the file,
  // or F1 during the entry. The colon cases try one in the middle, at the start and at the end of
  // the file name.
  const struct {
    std::string entry;    // what is typed at "Enter file path and name: "
    std::string message;  // the message shown with a beep and a pause, if any
  } cases[] = {
      {"OUT.PLT" + keys::enter, "Invalid entry.  Must include full path name."},
      {"C:\\BAD*NAME.PLT" + keys::enter, "Invalid path."},
      {"C:\\OUT:X.PLT" + keys::enter, "Invalid path."},
      {"C:\\:OUT.PLT" + keys::enter, "Invalid path."},
      {"C:\\OUT.PLT:" + keys::enter, "Invalid path."},
      {"C:\\NEW\\OUT.PLT" + keys::enter + "N", ""},
      {"C:\\EXISTS.PLT" + keys::enter + "n", ""},
      {"C:\\X.PLT" + keys::f1, ""},
      {keys::enter, "Invalid path."},
  };
  write_host_file_for_test(host('C', "EXISTS.PLT"), "");
  for (const auto& c : cases) {
    reset_scripted_machine();
    parse_settings("");
    // A serial port is chosen first because the default LPT1 could not show that its flag and line
    // settings survive as well.
    run("24"
        "0");  // COM1 with its line settings
    run("28" + c.entry);
    EXPECT_EQ(port(), "COM1:9600,N,8,1") << c.entry;
    EXPECT_EQ(settings.port_is_serial, 1);
    EXPECT_EQ(settings.port_is_file, 0);
    if (c.message.empty()) {
      EXPECT_TRUE(scripted_waits().empty()) << c.entry;
    } else {
      // A message causes two waits, the beep and the pause after it; the row is compared as it
      // stood at the beep.
      ASSERT_EQ(scripted_waits().size(), 2u) << c.entry;
      EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::beep);
      EXPECT_EQ(scripted_waits()[0].status_line, c.message);
    }
  }
  // Declining the directory must not leave it behind.
  EXPECT_FALSE(fs::exists(host('C', "NEW")));
  EXPECT_EQ(host_file_for_test(host('C', "EXISTS.PLT")), "");
}

TEST_F(SelectColorDeviceTest, AColonInTheOutputFilesDirectoryMakesNothingOnAnyDrive) {
  // Drive A is made available so that anything written there by mistake could be found.
  map_test_drive('A', true);
  run("28"
      "C:\\A:B\\OUT.PLT" +
      keys::enter + "Y");
  EXPECT_EQ(port(), "LPT1:");
  ASSERT_EQ(scripted_waits().size(), 1u);
  EXPECT_EQ(scripted_waits()[0].status_line, "Could not make C:\\A:B");
  // A default directory iterator marks the end, so equality means that the drive holds nothing.
  EXPECT_EQ(fs::directory_iterator(host('A', "")), fs::directory_iterator());
  EXPECT_FALSE(fs::exists(host('C', "B")));
  EXPECT_FALSE(fs::exists(host('C', "OUT.PLT")));
}

TEST_F(SelectColorDeviceTest, AnotherDeviceKeepsEveryOtherSetting) {
  // Moves the other settings away from their defaults first: portrait, A4, 7 pens, no form feed
  // and COM1. A device choice that reset one of them would otherwise go unnoticed.
  run("3p"
      "42"
      "57"
      "6f"
      "24"
      "0");
  const std::string before = parameters() + " " + port();
  run("1"
      "2"
      "M3");  // Plotters, page 2, line 3
  // The second page of plotters starts at entry 18, so its third line is entry 20.
  EXPECT_EQ(settings.device_id, 220);
  EXPECT_STREQ(settings.device_name, "Hewlett Packard 7550A");
  EXPECT_STREQ(settings.driver_name, "HPGLPLTR");
  EXPECT_EQ(parameters() + " " + port(), before);
  EXPECT_EQ(screen_row_trimmed(4).substr(39), "Hewlett Packard 7550A");
}

TEST_F(SelectColorDeviceTest, TheOutputFileTellsWhatBecameOfIt) {
  write_host_file_for_test(host('C', "EXISTS.PLT"), "kept");
  // The entries go directly to choose_output_file, without menu keys before or a 0 after them. A
  // declined overwrite has a host path because its directory was found, while a declined directory
  // has none.
  const struct {
    std::string entry;  // what is typed at "Enter file path and name: "
    ChangeKind kind;
    const char* host;  // the host path on C:, or "" for none
  } cases[] = {
      {"C:\\PLOTS\\OUT.PLT" + keys::enter + "Y", ChangeKind::written, "PLOTS/OUT.PLT"},
      {"C:\\EXISTS.PLT" + keys::enter + "Y", ChangeKind::unchanged, "EXISTS.PLT"},
      {"C:\\EXISTS.PLT" + keys::enter + "N", ChangeKind::declined, "EXISTS.PLT"},
      {"C:\\NEW\\OUT.PLT" + keys::enter + "N", ChangeKind::declined, ""},
      {"C:\\X.PLT" + keys::f1, ChangeKind::declined, ""},
      {keys::enter, ChangeKind::failed, ""},
      {"C:\\BAD*NAME.PLT" + keys::enter, ChangeKind::failed, ""},
      {"OUT.PLT" + keys::enter, ChangeKind::failed, ""},
  };
  for (const auto& c : cases) {
    reset_scripted_machine();
    // The record outlives the call, so it is emptied to make sure that the last entry comes from
    // this case.
    clear_recorded_file_changes();
    script_keys(c.entry);
    const FileChange change = choose_output_file();
    EXPECT_EQ(scripted_keys_left(), 0u) << c.entry;
    // Compared as int so that a failure prints plain numbers.
    EXPECT_EQ(static_cast<int>(change.kind), static_cast<int>(c.kind)) << c.entry;
    EXPECT_EQ(change.step, "output file");
    // A reason must be present for a failure and absent for the other kinds.
    EXPECT_EQ(change.kind == ChangeKind::failed, !change.reason.empty())
        << c.entry << ": " << change.reason;
    if (*c.host != '\0') {
      EXPECT_EQ(change.host_path, host('C', c.host)) << c.entry;
    }
    ASSERT_FALSE(recorded_file_changes().empty());
    EXPECT_EQ(recorded_file_changes().back().kind, change.kind) << c.entry;
  }
  // Holds after both the Y and the N for this file, since choosing it does not write to it.
  EXPECT_EQ(host_file_for_test(host('C', "EXISTS.PLT")), "kept");
  clear_recorded_file_changes();
}

}  // namespace
}  // namespace razadaruz
