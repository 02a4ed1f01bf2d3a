// DOS text written: every line end as a carriage return and a line feed, whichever of the three
// kinds it was, with a quick path for stretches already in DOS form and one for the short lines
// of Unix. Reached through dos_text.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace razadaruz {

// Appends `text` to `out` as DOS text: every line feed written as a carriage return and a
// line feed.
void append_dos_text(std::string& out, std::string_view text);

// Appends the lines of `contents` from `begin` to `end` (each 0, the start of a line or the
// end of the content) as read_text_line reads them and append_dos_text writes each one, NUL
// bytes and all; stretches already in DOS form are copied whole.
void append_dos_lines(std::string& out, const std::string& contents, size_t begin, size_t end);

// Whether `size` bytes of whole lines are already DOS text as read_text_line and
// append_dos_text would write them back: every carriage return right before a line feed,
// every line feed right after a carriage return.
bool in_dos_form(const char* text, size_t size);

// Appends `size` bytes of whole lines to `out` with every line end (a line feed, a carriage
// return and a line feed, a carriage return alone) written as a carriage return and a line
// feed, as append_dos_lines writes them; a carriage return at the very end is a line end of
// its own.
void append_in_dos_form(std::string& out, const char* text, size_t size);

}  // namespace razadaruz
