/*
 * Drives the setup screen with scripted keys and checks both what it draws and what it leaves in
 * the global `settings`. Each run needs a fresh machine and default settings first, then keys that
 * end by leaving the menu. The results are compared as one string of all the fields, so a change
 * to the wrong field fails too.
 */
#include "devices/serial_port_setup.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "settings/install_settings.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

class SerialPortSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_machine();
    settings = InstallSettings{};
    parse_settings("");  // the defaults
  }

  // `keys` must include the one that leaves the menu, 0 or F7, and nothing after it: a key left
  // over fails the test.
  void run(int port, const std::string& keys) {
    script_keys(keys);
    setup_serial_port(port);
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(current_attribute(), normal_attribute);
  }

  // The leading std::string makes each + join text, so the parity letter is added as a character,
  // not as a number.
  std::string line_settings() {
    return std::to_string(settings.baud_rate) + "," + settings.parity_name + "," +
           settings.parity_letter + "," + std::to_string(settings.data_bits) + "," +
           std::to_string(settings.stop_bits) + "," + settings.xon_xoff;
  }
};

TEST_F(SerialPortSetupTest, MatchesItsPicture) {
  snapshot_at_next_key();
  run(3, "0");
  expect_picture_matches(scripted_snapshots()[0], "devices/testdata/com3_port_setup.txt");
  EXPECT_EQ(line_settings(), "9600,NONE,N,8,1,OFF");
}

TEST_F(SerialPortSetupTest, ChoiceLinesShowTheirOptions) {
  // In `picture`, the second row marks with # the highlighted columns of the first: the label, the
  // keys that answer, and the 0 at the end.
  const struct {
    std::string key;
    std::string picture;
  } lines[] = {
      {"1",
       "Baud: 1 9600; 2 4800; 3 2400; 4 1200; 5 600; 6 300; 7 150; 8 110; 9 75: 0\n"
       "#####.#.......#.......#.......#.......#......#......#......#......#.....#"},
      {"P",
       "Parity: 1 NONE; 2 EVEN; 3 ODD: 0\n"
       "#######.###.....###.....###....#"},
      {"d",
       "Data Bits: 1 7 bits; 2 8 bits: 0\n"
       "##########.#.........#.........#"},
      {"4",
       "Stop Bits: 1 1 bit; 2 2 bits: 0\n"
       "##########.#........#.........#"},
      {"X",
       "XON/XOFF: 1 ON; 2 OFF: 0\n"
       "#########.###...#..#...#"},
  };
  for (const auto& line : lines) {
    SetUp();
    script_keys(line.key);
    // Set between the item's key and the "00", so that the check sees the choice line already
    // open. The first 0 then leaves that line, the second the menu.
    at_next_key([&] { EXPECT_EQ(row_picture(25), line.picture) << line.key; });
    run(1, "00");
    EXPECT_EQ(line_settings(), "9600,NONE,N,8,1,OFF") << "0 stores nothing";
  }
}

TEST_F(SerialPortSetupTest, KeysStoreTheirValues) {
  const struct {
    std::string keys;
    std::string expected;
  } cases[] = {
      {"19", "75,NONE,N,8,1,OFF"},
      {"b1", "9600,NONE,N,8,1,OFF"},
      {"B5", "600,NONE,N,8,1,OFF"},
      {"1"
       "X"
       "A"
       "8",
       "110,NONE,N,8,1,OFF"},  // letters are no baud rate
      {"2e", "9600,EVEN,E,8,1,OFF"},
      {"p3", "9600,ODD,O,8,1,OFF"},
      {"2"
       "1",
       "9600,NONE,N,8,1,OFF"},
      {"3"
       "7"
       "1",
       "9600,NONE,N,7,1,OFF"},  // 7 is no answer: only 1 or 2
      {"3"
       "8"
       "2",
       "9600,NONE,N,8,1,OFF"},
      {"4"
       "2",
       "9600,NONE,N,8,2,OFF"},
      {"s"
       "S"
       "1",
       "9600,NONE,N,8,1,OFF"},
      {"5o", "9600,NONE,N,8,1,ON"},
      {"X1"
       "x2",
       "9600,NONE,N,8,1,OFF"},
      {"5O"
       "5"
       "f",
       "9600,NONE,N,8,1,OFF"},
      {"19"
       "1" +
           keys::f1 + "1" + keys::escape + " ",
       "75,NONE,N,8,1,OFF"},
  };
  for (const auto& c : cases) {
    // The framework calls SetUp once per test, not per case; without this call a value stored by
    // one case would carry over into the next.
    SetUp();
    run(2, c.keys + "0");
    EXPECT_EQ(line_settings(), c.expected) << c.keys;
  }
}

TEST_F(SerialPortSetupTest, TheValuesShowAtColumn40) {
  snapshot_at_next_key();
  // Every key pair stores something other than the default, so a row that still showed its default
  // would fail.
  run(4,
      "19"
      "2E"
      "31"
      "42"
      "5O" +
          keys::f7);
  EXPECT_EQ(screen_row_trimmed(1), "COM4 Port Setup");
  // Column 40 is index 39, as substr counts from 0.
  EXPECT_EQ(screen_row_trimmed(4).substr(39), "75");
  EXPECT_EQ(screen_row_trimmed(6).substr(39), "EVEN");
  EXPECT_EQ(screen_row_trimmed(8).substr(39), "7");
  EXPECT_EQ(screen_row_trimmed(10).substr(39), "2");
  EXPECT_EQ(screen_row_trimmed(12).substr(39), "ON");
}

}  // namespace
}  // namespace razadaruz
