#include "host/text_helpers.h"

#include <cstdio>

namespace razadaruz {

std::string join_dos_path(const std::string& directory, const std::string& name) {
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

void format_into(char* buffer, size_t size, const char* format, va_list arguments) {
  if (size == 0) return;
  if (std::vsnprintf(buffer, size, format, arguments) < 0) buffer[0] = '\0';
}

void copy_text(char* buffer, size_t size, const char* text) {
  if (size == 0) return;
  size_t length = 0;
  while (length + 1 < size && text[length] != '\0')
    ++length;
  for (size_t i = 0; i < length; ++i)
    buffer[i] = text[i];
  buffer[length] = '\0';
}

}  // namespace razadaruz
