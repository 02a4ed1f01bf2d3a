// DOS text: lines end with a carriage return and a line feed; on reading, carriage returns
// are not part of a line and an end-of-file mark (1Ah) ends the content.
#pragma once

#include <cstddef>
#include <string>

namespace razadaruz {

// The most characters one read of a text line takes (the programs' line buffers hold 200
// bytes with the terminator).
inline constexpr size_t text_piece_capacity = 199;

// Reads the text of a file's contents piece by piece.
struct DosTextReader {
  const std::string* contents;
  size_t position;
  size_t end;  // where the content ends: the first 1Ah, or the end of the contents
};

// A reader at the start of `contents`, which must outlive it.
DosTextReader dos_text_reader(const std::string& contents);

// Reads the next piece of a line into `piece` (text_piece_capacity + 1 bytes): the line's
// characters up to and including its line feed, carriage returns left out, at most
// text_piece_capacity characters (a longer line comes in several pieces). Gives false, with
// an empty piece, at the end of the content.
bool read_text_piece(DosTextReader& reader, char* piece);

// Reads the next whole line, of any length, into `line`: its characters up to and including
// its line feed, carriage returns left out. Gives false, with an empty line, at the end of
// the content.
bool read_text_line(DosTextReader& reader, std::string* line);

// Starts the reader over at the beginning.
void restart_text(DosTextReader& reader);

// Appends `text` to `out` as DOS text: every line feed written as a carriage return and a
// line feed.
void append_dos_text(std::string& out, const char* text);

}  // namespace razadaruz
