/*
 * Keeps the one text screen in a function-local static, blanked on first use, and maps columns and
 * rows counted from 1 onto its zero-based cells.
 */
#include "platform/video.h"

namespace razadaruz {

VideoMemory& video_memory() {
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

}  // namespace razadaruz
