// The machine the tests run the installer on: keys from a script, pauses and beeps recorded
// instead of waited for, and the text screen read cell by cell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace razadaruz {

// DOS key presses for scripts: a key's byte, or 0 and the scan code of an extended key.
namespace keys {
inline const std::string enter = "\r";
inline const std::string escape = "\x1B";
inline const std::string tab = "\t";
inline const std::string backspace = "\b";
inline const std::string f1{"\0\x3B", 2};
inline const std::string f2{"\0\x3C", 2};
inline const std::string f7{"\0\x41", 2};
inline const std::string home{"\0\x47", 2};
inline const std::string up{"\0\x48", 2};
inline const std::string left{"\0\x4B", 2};
inline const std::string right{"\0\x4D", 2};
inline const std::string end{"\0\x4F", 2};
inline const std::string down{"\0\x50", 2};
inline const std::string insert{"\0\x52", 2};
inline const std::string del{"\0\x53", 2};
inline const std::string ctrl_end{"\0\x75", 2};
}  // namespace keys

// A wait the installer made: a pause or a beep, its length, and the status line (row 25) as
// it stood then.
struct ScriptedWait {
  enum Kind { pause, beep } kind;
  int ms;
  std::string status_line;
};

// Starts a test afresh: no keys, no waits recorded, the screen blank in the start attribute,
// the console's attribute normal and its cursor at (1,1).
void reset_scripted_machine(uint8_t start_attribute = 0x07);

// Appends key presses to the script.
void script_keys(const std::string& keys);

// Takes a picture of the screen (screen_picture) when the installer asks for the key that is
// scripted next, before it is read.
void snapshot_at_next_key();

// Runs `action` when the installer asks for the key that is scripted next, before it is read:
// what a person does at the machine meanwhile (inserting a disk, say).
void at_next_key(std::function<void()> action);

// The pictures taken, in order.
const std::vector<std::string>& scripted_snapshots();

// How many key bytes of the script are still unread.
size_t scripted_keys_left();

// The waits recorded since the last reset, in order.
const std::vector<ScriptedWait>& scripted_waits();

// The characters of `row` (1 to 25), as code page 437 bytes, all 80 of them.
std::string screen_row(int row);

// The characters of `row` without its trailing blanks.
std::string screen_row_trimmed(int row);

// `row` as its characters without trailing blanks, a line feed, and their attributes ('#' the
// highlight attribute, '.' any other).
std::string row_picture(int row);

// The attribute of the cell at (column, row).
uint8_t screen_attribute(int column, int row);

// The whole screen as text: 25 rows of characters (code page 437 shown as UTF-8) and 25 rows
// of attributes ('.' 17h, '#' 1Fh, '-' 07h, 'x' any other), each row ended by '|', and the
// cursor's place.
std::string screen_picture();

// Compares the screen, or a picture taken of it, with the golden picture in `path` (relative
// to the source tree). With RAZADARUZ_UPDATE_GOLDEN=1 in the environment the file is written
// instead.
void expect_screen_matches(const std::string& path);
void expect_picture_matches(const std::string& picture, const std::string& path);

}  // namespace razadaruz
