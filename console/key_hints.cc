#include "console/key_hints.h"

#include <cstring>

#include "terminal/video.h"

namespace razadaruz {

namespace {

bool accepts(const char* accepted, char key) {
  return std::strchr(accepted, key) != nullptr;
}

// The keys from `first` to `last` that `accepted` holds, runs of three or more as "A-G":
// "1-8", "A-G I".
std::string key_runs(const char* accepted, char first, char last) {
  std::string text;
  for (char c = first; c <= last; ++c) {
    if (!accepts(accepted, c)) continue;
    char end = c;
    while (end < last && accepts(accepted, static_cast<char>(end + 1)))
      ++end;
    if (!text.empty()) text += ' ';
    text += c;
    if (end - c >= 2) {
      text += '-';
      text += end;
      c = end;
    }
  }
  return text;
}

// "Enter", "Space" or "Enter or Space" for the keys that take the default, empty for none.
std::string default_keys(const char* accepted) {
  const bool enter = accepts(accepted, '\r');
  const bool space = accepts(accepted, ' ');
  if (enter && space) return "Enter or Space";
  if (enter) return "Enter";
  if (space) return "Space";
  return "";
}

void add_part(std::string& hint, const std::string& part) {
  if (part.empty()) return;
  if (!hint.empty()) hint += "   ";
  hint += part;
}

}  // namespace

KeyHint::KeyHint(const std::string& text) : previous(key_hint()) {
  set_key_hint(text.c_str());
}

KeyHint::~KeyHint() {
  set_key_hint(previous.c_str());
}

std::string choice_hint(const char* default_text, const char* accepted, const char* zero) {
  const std::string take_default = default_keys(accepted);
  std::string hint;
  // The meaning of 0 (and so of F1 and F7) differs between the yes/no questions: they are
  // left out of their hint rather than named wrongly.
  const std::string letters = key_runs(accepted, 'A', 'Z');
  if (letters == "N Y") {
    std::string yes = "Y";
    if (!take_default.empty() && std::strcmp(default_text, "Yes") == 0) {
      yes += (take_default.find(" or ") == std::string::npos ? " or " : ", ") + take_default;
    }
    add_part(hint, yes + ": yes");
    add_part(hint, "N: no");
    return hint;
  }
  std::string choosing = key_runs(accepted, '1', '9');
  if (!choosing.empty() && !letters.empty()) choosing += " or ";
  choosing += letters;
  if (!choosing.empty()) add_part(hint, choosing + ": choose");
  if (!take_default.empty()) add_part(hint, take_default + ": take " + default_text);
  if (accepts(accepted, '0')) add_part(hint, std::string("0, F1 or F7: ") + zero);
  return hint;
}

std::string line_editor_hint() {
  // Home, End and the arrows move as they do everywhere; the line names the rest.
  return "Enter: done  F1: cancel  Ins: overwrite  Del BkSp: erase  Ctrl+End: erase to end";
}

}  // namespace razadaruz
