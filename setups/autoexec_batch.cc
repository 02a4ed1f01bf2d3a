#include "setups/autoexec_batch.h"

#include <cstring>

#include "host/text_helpers.h"
#include "setups/dosbox_line_words.h"

namespace razadaruz {

namespace {

// The directory of a cd or chdir line ("cd \\games", "cd..", "chdir d:sub"), or false for
// another command. The shell takes "cd\\x" and "cd.." as cd followed by the rest.
bool cd_directory(const std::vector<Word>& words, std::string* directory) {
  const std::string& command = words[0].text;
  for (const char* name : {"cd", "chdir"}) {
    const size_t size = std::strlen(name);
    if (command.compare(0, size, name) != 0) continue;
    if (command.size() == size) {
      *directory = words.size() > 1 ? words[1].text : "";
      return true;
    }
    if (command[size] == '\\' || command[size] == '.') {
      *directory = command.substr(size);
      return true;
    }
  }
  return false;
}

// Follows a cd to `directory` from the drive `current`: `depth` holds how many levels below
// its root each drive's current directory is.
void follow_cd(std::string directory, char current, int depth[26]) {
  char drive = current;
  if (directory.size() >= 2 && is_ascii_letter(directory[0]) && directory[1] == ':') {
    drive = upper_case_ascii(directory[0]);
    directory.erase(0, 2);
  }
  if (directory.empty()) return;  // shows the current directory
  int levels = directory[0] == '\\' || directory[0] == '/' ? 0 : depth[drive - 'A'];
  size_t start = 0;
  while (start <= directory.size()) {
    size_t end = directory.find_first_of("\\/", start);
    if (end == std::string::npos) end = directory.size();
    const std::string level = directory.substr(start, end - start);
    if (level == "..") {
      if (levels > 0) --levels;
    } else if (!level.empty() && level != ".") {
      ++levels;
    }
    start = end + 1;
  }
  depth[drive - 'A'] = levels;
}

}  // namespace

bool autoexec_lines_run_batch(const std::vector<std::string>& lines,
                              const std::function<bool(char, size_t)>& mounted_before, char drive) {
  const char wanted = upper_case_ascii(drive);
  char current = 'Z';  // DOSBox starts on its own drive Z:, every drive at its root
  int depth[26] = {};
  for (size_t index = 0; index < lines.size(); ++index) {
    const auto mounted = [&mounted_before, index](char letter) {
      return mounted_before(letter, index);
    };
    const std::vector<Word> words = command_words(lines[index]);
    if (words.empty()) continue;
    std::string target = words[0].text;
    if (words.size() == 1 && target.size() == 2 && is_ascii_letter(target[0]) && target[1] == ':') {
      if (mounted(upper_case_ascii(target[0]))) current = upper_case_ascii(target[0]);
      continue;
    }
    std::string directory;
    if (cd_directory(words, &directory)) {
      follow_cd(lower(directory), current, depth);
      continue;
    }
    if (target == "call") {
      if (words.size() < 2) continue;
      target = lower(words[1].text);
    }
    char target_drive = current;
    if (target.size() >= 2 && is_ascii_letter(target[0]) && target[1] == ':') {
      target_drive = upper_case_ascii(target[0]);
      target.erase(0, 2);
    }
    // A name without a leading backslash is looked for in the drive's current directory.
    const bool from_root = !target.empty() && (target[0] == '\\' || target[0] == '/');
    if (from_root) target.erase(0, 1);
    if ((target == "autoexec.bat" || target == "autoexec") && target_drive == wanted &&
        mounted(target_drive) && (from_root || depth[target_drive - 'A'] == 0)) {
      return true;
    }
  }
  return false;
}

}  // namespace razadaruz
