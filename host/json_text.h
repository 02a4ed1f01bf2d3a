// JSON text for the machine-readable report: a writer of one value at a time, its strings
// escaped by JSON's rules.
//
// The report needs objects, arrays, strings, whole numbers, true, false and null, written in
// order and never read back: a few dozen lines of our own do that, where a JSON library would
// be a dependency for every build and package.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace razadaruz {

// `text`, which is UTF-8, as a JSON string with its quotes: a quote and a backslash escaped,
// every control character (and DEL) as \u00XX. A byte that is not part of valid UTF-8 comes
// out as U+FFFD, never raw, so the result is always valid UTF-8.
std::string json_string(std::string_view text);

// Writes a JSON value into `text`, member by member: begin_object, then key and a value for
// each member, then end_object; the commas come by themselves.
struct JsonWriter {
  std::string text;

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next member of the object under way.
  void key(std::string_view name);
  void string(std::string_view utf8);
  void number(long long value);
  void boolean(bool value);
  void null();

 private:
  // For each object or array under way, whether it has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
  void begin_value();
};

}  // namespace razadaruz
