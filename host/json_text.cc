#include "host/json_text.h"

#include <cstdio>

namespace razadaruz {

namespace {

// The length of the valid UTF-8 sequence of two to four bytes at `at`, 0 when there is none.
size_t multibyte_sequence(std::string_view text, size_t at) {
  const auto byte = [&text](size_t index) { return static_cast<unsigned char>(text[index]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  unsigned value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(at + i) & 0x3Fu);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return 0;
  }
  return length;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", byte);
      out += escape;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (const size_t length = multibyte_sequence(text, at); length > 0) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    } else {
      out += "\xEF\xBF\xBD";  // U+FFFD
    }
    ++at;
  }
  return out + "\"";
}

void JsonWriter::begin_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_member_.empty()) {
    if (has_member_.back()) text += ',';
    has_member_.back() = true;
  }
}

void JsonWriter::begin_object() {
  begin_value();
  text += '{';
  has_member_.push_back(false);
}

void JsonWriter::end_object() {
  has_member_.pop_back();
  text += '}';
}

void JsonWriter::begin_array() {
  begin_value();
  text += '[';
  has_member_.push_back(false);
}

void JsonWriter::end_array() {
  has_member_.pop_back();
  text += ']';
}

void JsonWriter::key(std::string_view name) {
  begin_value();
  text += json_string(name);
  text += ':';
  after_key_ = true;
}

void JsonWriter::string(std::string_view utf8) {
  begin_value();
  text += json_string(utf8);
}

void JsonWriter::number(long long value) {
  begin_value();
  text += std::to_string(value);
}

void JsonWriter::boolean(bool value) {
  begin_value();
  text += value ? "true" : "false";
}

void JsonWriter::null() {
  begin_value();
  text += "null";
}

}  // namespace razadaruz
