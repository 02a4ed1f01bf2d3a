// The first reading of a block of a startup file, in one go over its bytes: whether it is
// already in DOS form, and the last line in it that mentions a marker.
#pragma once

#include <cstddef>

namespace razadaruz {

struct LinesScan {
  bool dos_form = false;  // as in_dos_form tells of the whole block
  bool mentioned = false;
  size_t line_begin = 0;  // the last line that mentions the marker, when one does
  size_t line_end = 0;
};

// Scans the `size` bytes of whole lines at `text`: whether they are in DOS form, as in_dos_form
// tells, and the last line that starts at or after `from` (0 or the start of a line) and
// mentions `marker`, as find_line_mentioning finds lines from `from` on: where it starts and
// where the next one does. `marker` must hold neither a carriage return nor a line feed, and
// must not be empty.
LinesScan scan_lines(const char* text, size_t size, size_t from, const char* marker);

}  // namespace razadaruz
