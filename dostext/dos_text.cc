#include "dostext/dos_text.h"

#include <algorithm>
#include <cstring>

#include "dostext/dos_text_bytes.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

constexpr char end_of_file_mark = '\x1A';

// Where the line's text that starts at `begin` stops: at its first carriage return or line
// feed, or at `end`. The search looks at ever larger windows, so that it costs the line's
// length whether the lines end in carriage returns, in line feeds or in both.
size_t line_text_end(const char* text, size_t begin, size_t end) {
  size_t window = smallest_block;
  for (size_t from = begin; from < end;
       from += window, window = std::min(2 * window, largest_block)) {
    const size_t stop = std::min(end, from + window);
    const void* feed = std::memchr(text + from, line_feed, stop - from);
    const size_t limit =
        feed == nullptr ? stop : static_cast<size_t>(static_cast<const char*>(feed) - text);
    const void* cr = std::memchr(text + from, carriage_return, limit - from);
    if (cr != nullptr) return static_cast<size_t>(static_cast<const char*>(cr) - text);
    if (feed != nullptr) return limit;
  }
  return end;
}

// Where the line end at `at` (the end of a line's text) stops: past a line feed, past a
// carriage return and the line feed right after it, past a carriage return alone; `end` itself
// when the line has no line end.
size_t line_end(const char* text, size_t at, size_t end) {
  if (at == end) return end;
  if (text[at] == carriage_return && at + 1 < end && text[at + 1] == line_feed) return at + 2;
  return at + 1;
}

// Whether at one of the `stretch` positions from `bytes` the first byte of a marker stands,
// and its last byte `last_offset` further on.
bool stretch_may_hold(const unsigned char* bytes, size_t last_offset, FoldedByte first,
                      FoldedByte last) {
  unsigned char candidate = 0;
  for (size_t k = 0; k < stretch; ++k) {
    const auto first_fits = static_cast<unsigned char>((bytes[k] | first.fold) == first.value);
    const auto last_fits =
        static_cast<unsigned char>((bytes[k + last_offset] | last.fold) == last.value);
    candidate |= static_cast<unsigned char>(first_fits & last_fits);
  }
  return candidate != 0;
}

// The first position from `from` at which the `length` bytes of `marker` (not empty) stand in
// `text` up to `end`, each byte taken in upper case; `end` when there is none.
size_t find_ignoring_case(const char* text, size_t from, size_t end, const char* marker,
                          size_t length) {
  if (end - from < length) return end;
  const size_t last_start = end - length;
  const FoldedByte first = folded(marker[0]);
  const FoldedByte last = folded(marker[length - 1]);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t start = from; start <= last_start; start += stretch) {
    const size_t stop = std::min(start + stretch, last_start + 1);
    if (stop - start == stretch && !stretch_may_hold(bytes + start, length - 1, first, last)) {
      continue;
    }
    for (size_t i = start; i < stop; ++i) {
      size_t k = 0;
      while (k < length && upper_case_ascii(text[i + k]) == marker[k])
        ++k;
      if (k == length) return i;
    }
  }
  return end;
}

// Whether a marker can be looked for in the raw bytes of the text: none of its bytes is one
// that ends a line.
bool searchable_raw(const char* marker, size_t length) {
  if (length == 0) return false;
  for (size_t i = 0; i < length; ++i) {
    if (marker[i] == carriage_return || marker[i] == line_feed) return false;
  }
  return true;
}

}  // namespace

DosTextReader dos_text_reader(const std::string& contents) {
  const size_t mark = contents.find(end_of_file_mark);
  return DosTextReader{&contents, 0, mark == std::string::npos ? contents.size() : mark};
}

bool read_text_line(DosTextReader& reader, std::string* line) {
  line->clear();
  if (reader.position >= reader.end) return false;
  const char* const text = reader.contents->data();
  const size_t begin = reader.position;
  const size_t text_end = line_text_end(text, begin, reader.end);
  line->assign(text + begin, text_end - begin);
  reader.position = line_end(text, text_end, reader.end);
  if (text_end < reader.end) line->push_back(line_feed);
  return true;
}

size_t next_line_start(const DosTextReader& reader, size_t begin) {
  const char* const text = reader.contents->data();
  return line_end(text, line_text_end(text, begin, reader.end), reader.end);
}

size_t previous_line_start(const std::string& contents, size_t begin) {
  // The byte before `begin` ends the line before: a line feed, perhaps after a carriage
  // return, or a carriage return alone.
  size_t at = begin - 1;
  if (contents[at] == line_feed && at > 0 && contents[at - 1] == carriage_return) --at;
  while (at > 0 && contents[at - 1] != line_feed && contents[at - 1] != carriage_return)
    --at;
  return at;
}

void restart_text(DosTextReader& reader) {
  reader.position = 0;
}

bool find_line_mentioning(const DosTextReader& reader, const char* marker, size_t* line_begin,
                          size_t* line_end) {
  const char* const text = reader.contents->data();
  const size_t length = std::strlen(marker);
  if (searchable_raw(marker, length)) {
    // No line holds a carriage return or a line feed, and neither does the marker: where it
    // stands in the bytes, it stands within one line.
    const size_t at = find_ignoring_case(text, reader.position, reader.end, marker, length);
    if (at == reader.end) return false;
    size_t start = at;
    while (start > reader.position && text[start - 1] != line_feed &&
           text[start - 1] != carriage_return)
      --start;
    *line_begin = start;
    *line_end = next_line_start(reader, at);
    return true;
  }
  DosTextReader lines = reader;
  std::string line;
  for (size_t start = lines.position; read_text_line(lines, &line); start = lines.position) {
    if (line.size() >= length &&
        (length == 0 ||
         find_ignoring_case(line.data(), 0, line.size(), marker, length) != line.size())) {
      *line_begin = start;
      *line_end = lines.position;
      return true;
    }
  }
  return false;
}

FoldedByte folded(char marker_byte) {
  const auto c = static_cast<unsigned char>(marker_byte);
  if (c >= 'A' && c <= 'Z') return FoldedByte{0x20, static_cast<unsigned char>(c | 0x20)};
  return FoldedByte{0, c};
}

}  // namespace razadaruz
