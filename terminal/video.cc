/*
 * Keeps the text screen and the key hint as state shared by the whole process.
 */
#include "terminal/video.h"

#include <algorithm>
#include <cstring>

namespace razadaruz {

namespace {

char hint_text[key_hint_capacity + 1];

}  // namespace

VideoMemory& video_memory() {
  // Built on the first call, so even code that runs during static initialisation finds blank
  // cells.
  static VideoMemory memory = [] {
    VideoMemory blank{};
    for (auto& row : blank.cells) {
      for (auto& cell : row)
        cell = VideoCell{' ', 0x07};
    }
    blank.cursor_column = 1;
    blank.cursor_row = 1;
    return blank;
  }();
  return memory;
}

VideoCell& video_cell(int column, int row) {
  return video_memory().cells[row - 1][column - 1];
}

void set_key_hint(const char* text) {
  if (text == nullptr) text = "";
  // The array has one byte beyond the capacity, so an 80-character hint keeps its terminator.
  const size_t length = std::min(std::strlen(text), static_cast<size_t>(key_hint_capacity));
  std::memcpy(hint_text, text, length);
  hint_text[length] = '\0';
}

const char* key_hint() {
  return hint_text;
}

}  // namespace razadaruz
