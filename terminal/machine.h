// What the installer waits on: the keyboard, the speaker and the clock. The real terminal
// (terminal_curses.cc) and the tests' scripted machine each provide these; the build links one.
// Every wait first shows the text screen (video.h) on the terminal.
#pragma once

#include <cstdint>

namespace razadaruz {

// Waits for the next key press and gives it as DOS reads a key: an ordinary key as its byte;
// an extended key as 0, and its scan code at the next call. Nothing is echoed.
uint8_t machine_read_key_byte();

// Holds the installer for `ms` milliseconds; keys typed meanwhile wait their turn.
void machine_pause_ms(int ms);

// Sounds the speaker for `ms` milliseconds (the terminal's bell) and returns when it has ended.
void machine_beep_ms(int ms);

// The text attribute in force when the program started (light grey on black: the terminal's
// own colours).
uint8_t machine_start_attribute();

}  // namespace razadaruz
