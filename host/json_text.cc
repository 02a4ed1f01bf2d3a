/*
 * Builds JSON text by appending to one string, with no tree in between. Each value or key first
 * passes through begin_value, which decides from a stack of open containers and a flag for a key
 * just written whether a comma is due. Names and string values both go through json_string for
 * their quotes and escapes.
 */
#include "host/json_text.h"

#include <cstdio>

#include "host/text_helpers.h"

namespace razadaruz {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t at = 0; at < text.size();) {
    // Unsigned, since a plain char may be negative from 0x80 up and would then pass the test for
    // control characters.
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
    } else if (const size_t length = utf8_sequence_at(text, at); length > 0) {
      out.append(text.substr(at, length));
      at += length;
      continue;
    } else {
      // Only one byte is skipped, so the next is judged afresh: C0 AF gives two U+FFFD.
      out += "\xEF\xBF\xBD";  // U+FFFD
    }
    ++at;
  }
  return out + "\"";
}

void JsonWriter::begin_value() {
  // The key has already taken the comma, so its value must not add another.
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
  // Must come before the push, so that the comma is settled in the enclosing container.
  begin_value();
  text += '{';
  has_member_.push_back(false);
}

void JsonWriter::end_object() {
  // Needs a matching begin_object; the enclosing container already counts this object as a member.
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
