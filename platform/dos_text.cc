/*
 * Reads and writes DOS text held in memory. A reader borrows the contents and keeps a position and
 * a fixed end; each read moves the position on, and a restart resets only the position.
 */
#include "platform/dos_text.h"

namespace razadaruz {

namespace {

constexpr char carriage_return = '\r';
constexpr char line_feed = '\n';
constexpr char end_of_file_mark = '\x1A';

}  // namespace

DosTextReader dos_text_reader(const std::string& contents) {
  const size_t mark = contents.find(end_of_file_mark);
  // "AB", 1Ah, "CD" gives an end of 2, so the mark itself is never read.
  return DosTextReader{&contents, 0, mark == std::string::npos ? contents.size() : mark};
}

// A line longer than text_piece_capacity comes out over several calls, and only its last piece can
// hold the line feed. `piece` needs room for one character more than the capacity, for the closing
// NUL.
bool read_text_piece(DosTextReader& reader, char* piece) {
  size_t length = 0;
  while (reader.position < reader.end && length < text_piece_capacity) {
    const char c = (*reader.contents)[reader.position++];
    if (c == carriage_return) continue;  // not part of any line, wherever it stands
    piece[length++] = c;
    if (c == line_feed) break;
  }
  piece[length] = '\0';
  return length > 0;
}

bool read_text_line(DosTextReader& reader, std::string* line) {
  line->clear();
  while (reader.position < reader.end) {
    const char c = (*reader.contents)[reader.position++];
    if (c == carriage_return) continue;
    *line += c;
    if (c == line_feed) break;
  }
  return !line->empty();
}

void restart_text(DosTextReader& reader) {
  reader.position = 0;
}

void append_dos_text(std::string& out, const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == line_feed) out += carriage_return;
    out += *text;
  }
}

}  // namespace razadaruz
