// DOS text: lines are written with a carriage return and a line feed at their end. On reading,
// an end-of-file mark (1Ah) ends the content, and a line ends at a line feed, at a carriage
// return and a line feed, or at a carriage return alone, so that text from a system that ends
// its lines with carriage returns keeps its lines; no carriage return is part of a line.
#pragma once

#include <cstddef>
#include <string>

#include "dostext/dos_text_form.h"

namespace razadaruz {

// Reads the text of a file's contents line by line.
struct DosTextReader {
  const std::string* contents;
  size_t position;
  size_t end;  // where the content ends: the first 1Ah, or the end of the contents
};

// A reader at the start of `contents`, which must outlive it.
DosTextReader dos_text_reader(const std::string& contents);

// Reads the next whole line, of any length, into `line`: its text, then a line feed when the
// line has a line end of any of the three kinds (a last line may have none). Gives false,
// with an empty line, at the end of the content. The reader's end must not part a carriage
// return from the line feed after it.
bool read_text_line(DosTextReader& reader, std::string* line);

// Where the line after the one that starts at `begin` starts, as read_text_line reads it: just
// after its line end, or the reader's end.
size_t next_line_start(const DosTextReader& reader, size_t begin);

// Where the line before the one that starts at `begin` (not 0) starts in `contents`.
size_t previous_line_start(const std::string& contents, size_t begin);

// Starts the reader over at the beginning.
void restart_text(DosTextReader& reader);

// Finds the first line from the reader's position on that mentions `marker`: that contains
// it, its ASCII letters taken in upper case, as read_text_line reads it. Gives where the
// line starts and where the next one does (the reader itself does not move), or false when no
// line to the end of the content mentions it.
bool find_line_mentioning(const DosTextReader& reader, const char* marker, size_t* line_begin,
                          size_t* line_end);

// How a marker's byte is looked for in bulk: a byte ORed with `fold` (20h for a letter A to Z,
// which then matches in either case) must equal `value`. Only a filter: each place it lets
// through is checked byte by byte.
struct FoldedByte {
  unsigned char fold;
  unsigned char value;
};

// The filter for the marker's byte `marker_byte`.
FoldedByte folded(char marker_byte);

}  // namespace razadaruz
