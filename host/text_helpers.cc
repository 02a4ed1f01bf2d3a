/*
 * Joins DOS paths, changes ASCII case, recognises UTF-8, escapes text for output and fills fixed
 * buffers. Text of several lines goes through lines_for_people to text_for_people, which asks at
 * each position how many bytes may stay as they are and escapes one byte when none may. The
 * functions keep no state between calls.
 */
#include "host/text_helpers.h"

#include <cstdio>

namespace razadaruz {

std::string join_dos_path(const std::string& directory, const std::string& name) {
  // The length tells a root apart: "C:\" has three characters and gets no second backslash, "D:\G"
  // has four and gets one. "C:" gets none either, so the result stays relative to the drive's
  // current directory.
  return directory + (directory.size() > 3 ? "\\" : "") + name;
}

void upper_case_ascii(char* text) {
  for (char* c = text; *c != '\0'; ++c)
    *c = upper_case_ascii(*c);
}

std::string upper_case_ascii(std::string text) {
  for (char& c : text)
    c = upper_case_ascii(c);
  return text;
}

std::string escaped_text(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, 0xE9 would be negative and print as FFFFFFE9; the unsigned byte prints
    // as E9.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

size_t utf8_sequence_at(std::string_view text, size_t at, char32_t* value) {
  const auto byte = [&text](size_t index) { return static_cast<unsigned char>(text[index]); };
  // Read before any length check, so `at` must lie inside the text.
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t code = 0;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2. ASCII bytes and
  // stray continuation bytes fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // Must come before the loop, which reads the following bytes unchecked.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  // Indexed by length, the smallest code point that needs that many bytes. E0 80 AF decodes to
  // 0x2F, below 0x800, and is refused as overlong.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  if (value != nullptr) *value = code;
  return length;
}

namespace {

// The length of the valid UTF-8 sequence at `at` that is no control character (1 for a
// printable ASCII byte), 0 when there is none.
size_t printable_sequence(const std::string& text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  // Stays 0 when no valid sequence is found, so the length 0 is passed on.
  char32_t value = 0;
  const size_t length = utf8_sequence_at(text, at, &value);
  // The C1 controls are no text either.
  return value >= 0x80 && value <= 0x9F ? 0 : length;
}

}  // namespace

std::string text_for_people(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    if (text[at] == '\t') {
      out += '\t';
      ++at;
      continue;
    }
    const size_t length = printable_sequence(text, at);
    if (length > 0) {
      out.append(text, at, length);
      at += length;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[at]));
    out += hex;
    // Only one byte is passed over, so valid text right after a bad byte is still recognised.
    ++at;
  }
  return out;
}

std::string lines_for_people(const std::string& text) {
  std::string shown;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    shown += text_for_people(text.substr(start, stop - start));
    // A last line without a line feed gets none added.
    if (end == std::string::npos) break;
    shown += '\n';
    start = end + 1;
  }
  return shown;
}

void format_into(char* buffer, size_t size, const char* format, va_list arguments) {
  if (size == 0) return;
  // On an encoding error the buffer's contents can't be relied on, so it is made an empty string.
  if (std::vsnprintf(buffer, size, format, arguments) < 0) buffer[0] = '\0';
}

void copy_text(char* buffer, size_t size, const char* text) {
  if (size == 0) return;
  size_t length = 0;
  // One byte is kept for the terminator: with a size of 5, "LANDSCAPE" stops at "LAND".
  while (length + 1 < size && text[length] != '\0')
    ++length;
  for (size_t i = 0; i < length; ++i)
    buffer[i] = text[i];
  buffer[length] = '\0';
}

}  // namespace razadaruz
