// The current drive and its directory, remembered by an operation that changes them and put
// back before it returns.
#pragma once

#include "console/line_editor.h"

namespace razadaruz {

struct CurrentPlace {
  int drive;
  bool has_directory;  // false when the drive could not tell its directory
  char directory[text_buffer_size];
};

// The current drive and its current directory.
CurrentPlace remember_current_place();

// Makes the remembered drive current again and changes back to its directory.
void restore_current_place(const CurrentPlace& place);

}  // namespace razadaruz
