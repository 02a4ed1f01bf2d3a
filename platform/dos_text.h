// DOS text: lines end with a carriage return and a line feed; on reading, carriage returns
// are not part of a line and an end-of-file mark (1Ah) ends the content.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace razadaruz {

// Reads the text of a file's contents line by line.
struct DosTextReader {
  const std::string* contents;
  size_t position;
  size_t end;  // where the content ends: the first 1Ah, or the end of the contents
};

// A reader at the start of `contents`, which must outlive it.
DosTextReader dos_text_reader(const std::string& contents);

// Reads the next whole line, of any length, into `line`: its characters up to and including
// its line feed, carriage returns left out. Gives false, with an empty line, at the end of
// the content.
bool read_text_line(DosTextReader& reader, std::string* line);

// Starts the reader over at the beginning.
void restart_text(DosTextReader& reader);

// Appends `text` to `out` as DOS text: every line feed written as a carriage return and a
// line feed.
void append_dos_text(std::string& out, std::string_view text);

// Finds the first line from the reader's position on that mentions `marker`: that contains
// it, its ASCII letters taken in upper case, as read_text_line reads it. Gives where the
// line starts and where the next one does (the reader itself does not move), or false when no
// line to the end of the content mentions it.
bool find_line_mentioning(const DosTextReader& reader, const char* marker, size_t* line_begin,
                          size_t* line_end);

// Appends the lines of `contents` from `begin` to `end` (each 0, the start of a line or the
// end of the content) as read_text_line reads them and append_dos_text writes each one (the
// line's text before any NUL byte); stretches already in DOS form are copied whole.
void append_dos_lines(std::string& out, const std::string& contents, size_t begin, size_t end);

}  // namespace razadaruz
