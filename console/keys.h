// Key reading, the speaker and the pauses: how every prompt of the installer waits.
#pragma once

#include <cstdint>

namespace razadaruz {

// Key bytes as read_key gives them.
inline constexpr uint8_t key_enter = 0x0D;
inline constexpr uint8_t key_backspace = 0x08;
inline constexpr uint8_t key_escape = 0x1B;

// Scan codes of the extended keys the installer acts on.
inline constexpr uint8_t scan_f1 = 0x3B;
inline constexpr uint8_t scan_f7 = 0x41;
inline constexpr uint8_t scan_home = 0x47;
inline constexpr uint8_t scan_left = 0x4B;
inline constexpr uint8_t scan_right = 0x4D;
inline constexpr uint8_t scan_end = 0x4F;
inline constexpr uint8_t scan_insert = 0x52;
inline constexpr uint8_t scan_delete = 0x53;
inline constexpr uint8_t scan_ctrl_end = 0x75;

// The pause that follows an error message.
inline constexpr int message_pause_ms = 2000;

// One key press as the keyboard gives it: `code` the key's byte, or 0 for an extended key
// whose scan code is `scan`.
struct KeyPress {
  uint8_t code;
  uint8_t scan;
};

// Waits for one key press, no echo, no translation.
KeyPress read_key_press();

// Waits for one key press, no echo: letters a to z come upper case; F1 and F7 come as the
// character 0, every other extended key as 0 (which every caller ignores).
uint8_t read_key();

// Shows `default_text` at the cursor, with the cursor on its first character, and reads keys
// until one of `accepted` comes; gives that key. Refused keys change nothing on the screen. The
// hint line names what 0 does as `zero`.
uint8_t read_choice(const char* default_text, const char* accepted, const char* zero = "back");

// Waits for any key whose value is not 0 (a letter, a digit, Enter, F1, F7, ...), naming it on
// the hint line; an unattended run does not wait.
void wait_for_key();

// The yes/no answer to the question on the status line: Y, Enter and Space are yes; N and 0
// (so F1 and F7 too) are no. The default "Yes" shows under the cursor.
bool ask_yes_no();

// No one is at the keyboard: the installer runs from a script. Beeps and pauses then return at
// once, and the checks and copies that would ask a question take the answer yes themselves;
// reading a key in this mode is a fault of the caller and ends the program.
void set_unattended(bool on);
bool unattended();

// An 800 Hz tone for 500 ms, then silence; returns when the tone has ended.
void beep();

// Holds the installer for `ms` milliseconds.
void pause_ms(int ms);

// Clears the status line, sets the highlight attribute and writes `format` filled as printf
// does at (1,25). The highlight attribute stays in force for the caller to switch back. The
// text never scrolls the screen: what would pass column 80 is not shown.
void show_status(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Clears the status line and writes `text` at (1,25) in the attribute in force (which a
// message after a question or check keeps).
void write_status(const char* text);

// write_status, then the beep and the pause that follow an error message.
void alert_status(const char* text);

}  // namespace razadaruz
