/*
 * Writes characters and their attributes straight into the cells of the video memory. The cursor
 * lives in that memory and the attribute in force lives here; the writing and clearing functions
 * share both. Text normally passes character by character through put_char, which wraps at the
 * right edge and may scroll the screen, while put_text_in_row goes round it to stay in one row.
 * Positions count from 1, but the rows of the cells array are indexed from 0.
 */
#include "console/screen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/text_helpers.h"
#include "terminal/video.h"

namespace razadaruz {

namespace {

// Changing this recolours nothing already on the screen, because a cell keeps the attribute it was
// written with.
uint8_t attribute_in_force = normal_attribute;

// Moves every row up by one and clears the bottom row in the current attribute.
void scroll_up() {
  VideoMemory& video = video_memory();
  // Source and target overlap, which memmove allows and memcpy does not. With 25 rows, 24 are
  // moved.
  std::memmove(&video.cells[0], &video.cells[1], sizeof(video.cells[0]) * (screen_rows - 1));
  for (VideoCell& cell : video.cells[screen_rows - 1])
    cell = VideoCell{' ', attribute_in_force};
}

// Leaves the column alone, so a line feed without a carriage return continues below the same spot.
// On the last row the text moves instead of the cursor.
void line_feed() {
  VideoMemory& video = video_memory();
  if (video.cursor_row == screen_rows) {
    scroll_up();
  } else {
    ++video.cursor_row;
  }
}

void put_char(char c) {
  VideoMemory& video = video_memory();
  switch (c) {
    case '\r':
      video.cursor_column = 1;
      return;
    case '\n':
      line_feed();
      return;
    case '\b':
      // Backspace moves without erasing; the next character overwrites the cell.
      if (video.cursor_column > 1) --video.cursor_column;
      return;
    default:
      video_cell(video.cursor_column, video.cursor_row) =
          VideoCell{static_cast<uint8_t>(c), attribute_in_force};
      // The wrap happens as soon as column 80 is filled, not when the next character arrives.
      // Filling the last cell of the bottom row therefore scrolls the screen at once.
      if (++video.cursor_column > screen_columns) {
        video.cursor_column = 1;
        line_feed();
      }
  }
}

}  // namespace

void set_attribute(uint8_t attribute) {
  attribute_in_force = attribute;
}

uint8_t current_attribute() {
  return attribute_in_force;
}

void clear_screen() {
  VideoMemory& video = video_memory();
  for (auto& row : video.cells) {
    for (VideoCell& cell : row)
      cell = VideoCell{' ', attribute_in_force};
  }
  video.cursor_column = 1;
  video.cursor_row = 1;
}

void clear_to_end_of_row() {
  const VideoMemory& video = video_memory();
  for (int column = video.cursor_column; column <= screen_columns; ++column) {
    video_cell(column, video.cursor_row) = VideoCell{' ', attribute_in_force};
  }
}

void move_cursor(int column, int row) {
  if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) return;
  VideoMemory& video = video_memory();
  video.cursor_column = column;
  video.cursor_row = row;
}

int cursor_column() {
  return video_memory().cursor_column;
}

int cursor_row() {
  return video_memory().cursor_row;
}

void put_text(const char* text) {
  for (const char* c = text; *c != '\0'; ++c)
    put_char(*c);
}

void put_format(const char* format, ...) {
  // Every text of the program fits in a few rows; a longer one is cut, never overrun.
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  format_into(text, sizeof text, format, arguments);
  va_end(arguments);
  // Control characters that came in through the arguments are obeyed like those of the format.
  put_text(text);
}

// If the position is off the screen, the cursor stays and the text is written where it stood.
void put_text_at(int column, int row, const char* text) {
  move_cursor(column, row);
  put_text(text);
}

void put_text_in_row(const char* text) {
  VideoMemory& video = video_memory();
  // The column the cursor would stand in, which may lie past the end of the row.
  int column = video.cursor_column;
  for (const char* c = text; *c != '\0'; ++c) {
    // Line feeds are dropped here, since obeying one on the last row would scroll the screen.
    if (*c == '\b') {
      if (column > 1) --column;
    } else if (*c == '\r') {
      column = 1;
    } else if (*c != '\n') {
      if (column <= screen_columns) {
        video_cell(column, video.cursor_row) =
            VideoCell{static_cast<uint8_t>(*c), attribute_in_force};
      }
      ++column;
    }
  }
  // Limiting the column here and not inside the loop keeps backspaces exact: from column 78, "Yes"
  // counts up to 81 and three backspaces return to 78. A limit applied along the way would end at
  // 77.
  video.cursor_column = column < screen_columns ? column : screen_columns;
}

}  // namespace razadaruz
