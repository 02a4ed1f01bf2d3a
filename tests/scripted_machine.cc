/*
 * Plays the terminal's part for the installer: key bytes come from a script, and pauses and beeps
 * are put in a list instead of being waited for. A test scripts keys, snapshots and actions
 * beforehand; the last two are tied to the script's length at that moment and take effect when
 * machine_read_key_byte reaches that offset. Rows and pictures are read from the video cells. The
 * state is global, so reset_scripted_machine has to come before a test's script.
 */
#include "tests/scripted_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "console/screen.h"
#include "dostext/cp437.h"
#include "terminal/machine.h"
#include "terminal/video.h"

namespace razadaruz {

namespace {

std::string script;
size_t script_position = 0;
std::vector<ScriptedWait> waits;
// These are byte offsets into the script, not counts of keys: an extended key such as F1 takes two
// bytes.
std::vector<size_t> snapshot_positions;
std::vector<std::string> snapshots;
std::vector<std::pair<size_t, std::function<void()>>> actions;
uint8_t scripted_start_attribute = 0x07;

void record_wait(ScriptedWait::Kind kind, int ms) {
  // Row 25 is copied at once, because later output may overwrite it.
  waits.push_back(ScriptedWait{kind, ms, screen_row_trimmed(25)});
}

// Handles code points up to U+FFFF, which need at most three bytes; U+2588 comes out as E2 96 88.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char attribute_symbol(uint8_t attribute) {
  switch (attribute) {
    case 0x17:
      return '.';
    case 0x1F:
      return '#';
    case 0x07:
      return '-';
    default:
      return 'x';
  }
}

}  // namespace

// The machine's side, linked in place of the terminal.

uint8_t machine_read_key_byte() {
  // A byte has to be returned and none is left, so the whole test program ends here, after
  // printing the screen the installer had reached.
  if (script_position >= script.size()) {
    std::fprintf(stderr, "The key script ran out while the installer waited for a key.\n%s\n",
                 screen_picture().c_str());
    std::abort();
  }
  // Actions run before the snapshots, so a picture due at the same key shows what an action did to
  // the screen. The exchange empties the entry before the call, so an action cannot run twice.
  for (auto& [position, action] : actions) {
    if (position == script_position && action) std::exchange(action, nullptr)();
  }
  for (size_t position : snapshot_positions) {
    if (position == script_position) snapshots.push_back(screen_picture());
  }
  // RAZADARUZ_TRACE_KEYS=1 shows what the status line says at every key read.
  if (std::getenv("RAZADARUZ_TRACE_KEYS") != nullptr) {
    std::fprintf(stderr, "key %zu [%s]\n", script_position, screen_row_trimmed(25).c_str());
  }
  return static_cast<uint8_t>(script[script_position++]);
}

void machine_pause_ms(int ms) {
  record_wait(ScriptedWait::pause, ms);
}

void machine_beep_ms(int ms) {
  record_wait(ScriptedWait::beep, ms);
}

uint8_t machine_start_attribute() {
  return scripted_start_attribute;
}

// The tests' side.

void reset_scripted_machine(uint8_t start_attribute) {
  script.clear();
  script_position = 0;
  waits.clear();
  snapshot_positions.clear();
  snapshots.clear();
  actions.clear();
  scripted_start_attribute = start_attribute;
  // The order matters: the screen is cleared in the start attribute, and the normal one is set
  // only afterwards, for the text that follows.
  set_attribute(start_attribute);
  clear_screen();
  set_attribute(normal_attribute);
}

void script_keys(const std::string& keys) {
  script += keys;
}

void snapshot_at_next_key() {
  // With three bytes scripted this records 3, the offset of the byte appended next, so it must be
  // called before script_keys adds that key. If no byte follows, the read there aborts before
  // taking the picture.
  snapshot_positions.push_back(script.size());
}

void at_next_key(std::function<void()> action) {
  actions.emplace_back(script.size(), std::move(action));
}

const std::vector<std::string>& scripted_snapshots() {
  return snapshots;
}

size_t scripted_keys_left() {
  // Counts bytes, so an unread F1 counts as 2.
  return script.size() - script_position;
}

const std::vector<ScriptedWait>& scripted_waits() {
  return waits;
}

std::string screen_row(int row) {
  std::string text;
  for (int column = 1; column <= screen_columns; ++column) {
    text += static_cast<char>(video_cell(column, row).character);
  }
  return text;
}

std::string screen_row_trimmed(int row) {
  std::string text = screen_row(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string row_picture(int row) {
  const std::string text = screen_row_trimmed(row);
  std::string attributes;
  // Attributes stop where the text stops, so a highlight that runs on over trailing blanks does
  // not appear.
  for (size_t column = 1; column <= text.size(); ++column) {
    attributes += video_cell(static_cast<int>(column), row).attribute == 0x1F ? '#' : '.';
  }
  return text + "\n" + attributes;
}

uint8_t screen_attribute(int column, int row) {
  return video_cell(column, row).attribute;
}

std::string screen_picture() {
  std::string picture;
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      append_utf8(picture, cp437_to_unicode(video_cell(column, row).character));
    }
    picture += "|\n";
  }
  picture += "\n";
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      picture += attribute_symbol(video_cell(column, row).attribute);
    }
    picture += "|\n";
  }
  picture +=
      "cursor " + std::to_string(cursor_column()) + "," + std::to_string(cursor_row()) + "\n";
  return picture;
}

void expect_screen_matches(const std::string& path) {
  expect_picture_matches(screen_picture(), path);
}

void expect_picture_matches(const std::string& picture, const std::string& path) {
  const std::string full_path = std::string(RAZADARUZ_SOURCE_DIR) + "/" + path;
  const char* update = std::getenv("RAZADARUZ_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    // In this mode nothing is compared.
    std::ofstream(full_path, std::ios::binary) << picture;
    return;
  }
  std::ifstream file(full_path, std::ios::binary);
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(file.good()) << "no golden picture " << full_path
                           << " (RAZADARUZ_UPDATE_GOLDEN=1 writes it)";
  std::stringstream golden;
  golden << file.rdbuf();
  EXPECT_EQ(picture, golden.str()) << "screen differs from " << path;
}

}  // namespace razadaruz
