// The line of keys that a terminal taller than the screen shows below it while the console
// waits for a key.
#pragma once

#include <string>

namespace razadaruz {

// Names the keys of the wait at hand on the hint line while it lives; the hint that stood
// before comes back when it ends, so a wait inside another leaves the outer one's hint.
struct KeyHint {
  explicit KeyHint(const std::string& text);
  ~KeyHint();
  KeyHint(const KeyHint&) = delete;
  KeyHint& operator=(const KeyHint&) = delete;

  std::string previous;
};

// The hint of a choice read with read_choice: the digits and letters of `accepted` that choose,
// what Enter and Space take (`default_text`), and what 0 with F1 and F7 does there (`zero`, "back"
// unless told). A choice whose only letters are Y and N is named as a yes/no question.
std::string choice_hint(const char* default_text, const char* accepted, const char* zero = "back");

// The hint of the line editor: its keys for accepting, leaving, overwriting and erasing.
std::string line_editor_hint();

}  // namespace razadaruz
