// The PC's text screen memory: 80 columns by 25 rows of character and attribute bytes, and
// the hardware cursor. The console writes here; the terminal shows it whenever the installer
// waits (for a key, a pause or the end of a beep).
#pragma once

#include <cstdint>

namespace razadaruz {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

// One character cell: a code page 437 character and its text attribute (high four bits the
// background colour, low four bits the foreground colour).
struct VideoCell {
  uint8_t character;
  uint8_t attribute;
};

// The screen's cells, row by row from the top, and the cursor, both counted from 1.
struct VideoMemory {
  VideoCell cells[screen_rows][screen_columns];
  int cursor_column;
  int cursor_row;
};

// The program's one text screen.
VideoMemory& video_memory();

// The cell at (column, row), both counted from 1; the position must be on the screen.
VideoCell& video_cell(int column, int row);

// The longest key hint kept: one terminal row of the screen's width.
inline constexpr int key_hint_capacity = screen_columns;

// The one line naming the keys that work at the moment, which a terminal taller than the
// screen shows below it. Longer texts are cut to key_hint_capacity characters; an empty text
// (or null) shows nothing.
void set_key_hint(const char* text);
const char* key_hint();

}  // namespace razadaruz
