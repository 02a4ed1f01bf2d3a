#include "setups/dosbox_conf.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "host/text_helpers.h"

namespace razadaruz {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && is_blank(text[begin]))
    ++begin;
  while (end > begin && is_blank(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// One word of a DOS command line. A word in double quotes keeps its blanks and loses its
// quotes; `quoted` tells such a word from an option.
struct Word {
  std::string text;
  bool quoted;
};

std::vector<Word> split_words(const std::string& line) {
  std::vector<Word> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i]))
      ++i;
    if (i >= line.size()) break;
    Word word{"", false};
    bool in_quotes = false;
    for (; i < line.size() && (in_quotes || !is_blank(line[i])); ++i) {
      if (line[i] == '"') {
        in_quotes = !in_quotes;
        word.quoted = true;
      } else {
        word.text += line[i];
      }
    }
    words.push_back(word);
  }
  return words;
}

// The command word of a line, without the "@" that hides its echo, in lower case.
std::vector<Word> command_words(const std::string& line) {
  std::string text = line;
  if (!text.empty() && text[0] == '@') text.erase(0, 1);
  std::vector<Word> words = split_words(text);
  if (!words.empty()) words[0].text = lower(words[0].text);
  return words;
}

// The options of mount and imgmount that take the word after them as their value.
bool option_takes_value(const std::string& name) {
  static const char* const names[] = {"t",  "label", "size", "freesize",   "usecd",
                                      "fs", "ide",   "chs",  "reservecyl", "el-torito"};
  for (const char* known : names)
    if (name == known) return true;
  return false;
}

// "~" and "~/..." in the home folder, "~user/..." in that user's; the rest unchanged.
std::string expand_home(const std::string& path, const char* home) {
  if (path.empty() || path[0] != '~') return path;
  const size_t slash = path.find('/');
  const std::string user =
      path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? "" : path.substr(slash);
  if (user.empty()) {
    if (home == nullptr || *home == '\0') return path;
    return std::string(home) + rest;
  }
  const passwd* entry = getpwnam(user.c_str());
  if (entry == nullptr || entry->pw_dir == nullptr) return path;
  return std::string(entry->pw_dir) + rest;
}

std::string absolute_path(const std::string& path, const std::string& working_directory) {
  if (path.empty() || path[0] == '/' || working_directory.empty()) return path;
  if (working_directory.back() == '/') return working_directory + path;
  return working_directory + "/" + path;
}

bool ends_with(const std::string& text, const char* end) {
  const size_t size = std::strlen(end);
  return text.size() >= size && text.compare(text.size() - size, size, end) == 0;
}

// Reads one mount or imgmount line of [autoexec] into `conf`.
void parse_mount_line(const std::vector<Word>& words, bool image_command, int line_number,
                      const char* home, const std::string& working_directory, DosboxConf* conf) {
  const std::string where = conf->file + ":" + std::to_string(line_number) + ": ";
  std::vector<std::string> positional;
  std::string type;
  bool unmount = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const Word& word = words[i];
    if (!word.quoted && word.text.size() > 1 && word.text[0] == '-') {
      const std::string name = lower(word.text.substr(1));
      if (name == "u") unmount = true;
      if (option_takes_value(name) && i + 1 < words.size()) {
        ++i;
        if (name == "t") type = lower(words[i].text);
      }
      continue;
    }
    positional.push_back(word.text);
  }
  if (positional.empty()) return;  // lists the mounts, or fails: no drive either way
  const std::string& target = positional[0];
  const bool letter_given = (target.size() == 1 || (target.size() == 2 && target[1] == ':')) &&
                            is_ascii_letter(target[0]);
  if (unmount) {
    if (!letter_given) return;
    const char letter = upper_case_ascii(target[0]);
    for (size_t i = 0; i < conf->mounts.size(); ++i) {
      if (conf->mounts[i].letter == letter) {
        conf->mounts.erase(conf->mounts.begin() + static_cast<long>(i));
        break;
      }
    }
    return;
  }
  const std::string command = image_command ? "imgmount" : "mount";
  if (positional.size() < 2) {
    conf->notes.push_back(where + command + " " + target + " names no " +
                          (image_command ? "image" : "folder") + ": skipped");
    return;
  }
  const std::string path = absolute_path(expand_home(positional[1], home), working_directory);
  if (type.empty()) {
    const std::string name = lower(positional[1]);
    const bool cd_image = ends_with(name, ".iso") || ends_with(name, ".cue");
    type = image_command ? (cd_image ? "iso" : "hdd") : "dir";
  }
  if (image_command && target.size() == 1 && target[0] >= '0' && target[0] <= '3') {
    // DOSBox boots from disks 0 and 1 as A: and B:, from 2 and 3 as C: and D:.
    const int number = target[0] - '0';
    const char letter = static_cast<char>(number < 2 ? 'A' + number : 'C' + number - 2);
    conf->notes.push_back(where + "imgmount " + target + " mounts " + path +
                          " as a disk to boot from, not as a drive letter: skipped; give the "
                          "image with --drive " +
                          std::string(1, letter) + "=" + path + " instead");
    return;
  }
  if (!letter_given) {
    conf->notes.push_back(where + command + " " + target + ": '" + target +
                          "' is not a drive letter: skipped");
    return;
  }
  const char letter = upper_case_ascii(target[0]);
  const std::string drive = std::string(1, letter) + ":";
  if (type == "cdrom" || type == "iso") {
    conf->notes.push_back(where + drive + " is a CD-ROM (" + path +
                          "), not a drive for the installer: skipped");
    return;
  }
  if (type != "dir" && type != "floppy" && type != "hdd") {
    conf->notes.push_back(where + drive + " is mounted with -t " + type +
                          ", which the installer does not know: skipped");
    return;
  }
  struct stat status {};
  if (!image_command && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    conf->notes.push_back(where + "mount " + target + " names the file " + path +
                          ", not a folder: skipped, as DOSBox refuses it (imgmount mounts a "
                          "disk image)");
    return;
  }
  for (const DosboxMount& mount : conf->mounts) {
    if (mount.letter == letter) {
      conf->notes.push_back(where + drive + " is mounted already by line " +
                            std::to_string(mount.line_number) +
                            ": skipped, as DOSBox refuses a second mount");
      return;
    }
  }
  conf->mounts.push_back(DosboxMount{
      letter, image_command ? DosboxDriveKind::image : DosboxDriveKind::folder, path, line_number});
}

bool has_autoexec_section(const std::string& contents) {
  std::istringstream lines(contents);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string text = lower(trimmed(line));
    if (text.rfind("[autoexec]", 0) == 0) return true;
  }
  return false;
}

}  // namespace

void parse_dosbox_conf(const std::string& contents, const char* home,
                       const std::string& working_directory, DosboxConf* conf) {
  conf->mounts.clear();
  conf->notes.clear();
  conf->autoexec_lines.clear();
  conf->autoexec_line_numbers.clear();
  std::istringstream lines(contents);
  std::string raw;
  bool in_autoexec = false;
  int line_number = 0;
  while (std::getline(lines, raw)) {
    ++line_number;
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == '%') continue;
    if (line[0] == '[') {
      // Every [autoexec] section adds its lines to the one before.
      const size_t close = line.find(']');
      in_autoexec = close != std::string::npos && lower(line.substr(1, close - 1)) == "autoexec";
      continue;
    }
    if (!in_autoexec) continue;
    conf->autoexec_lines.push_back(line);
    conf->autoexec_line_numbers.push_back(line_number);
    const std::vector<Word> words = command_words(line);
    if (words.empty()) continue;
    const std::string& command = words[0].text;
    const bool image_command = command == "imgmount" || command == "imgmount.com";
    if (image_command || command == "mount" || command == "mount.com") {
      parse_mount_line(words, image_command, line_number, home, working_directory, conf);
    }
  }
}

bool read_dosbox_conf(const std::string& path, const char* home,
                      const std::string& working_directory, DosboxConf* conf, std::string* error) {
  conf->file = path;
  std::string contents;
  // A FIFO or a device is never waited on, nor read without end: only a file is a
  // configuration.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode) &&
      !S_ISDIR(status.st_mode)) {
    ::close(fd);
    *error = "cannot read the DOSBox configuration " + path + ": it is not a regular file";
    return false;
  }
  bool read_all = fd >= 0;
  while (read_all) {
    char buffer[8192];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read_all = got == 0;
      break;
    }
    contents.append(buffer, static_cast<size_t>(got));
  }
  if (!read_all) {
    *error = "cannot read the DOSBox configuration " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  parse_dosbox_conf(contents, home, working_directory, conf);
  if (conf->mounts.empty()) {
    *error = "the DOSBox configuration " + path +
             (has_autoexec_section(contents) ? " mounts no drive in its [autoexec] section"
                                             : " has no [autoexec] section, so it mounts no drive");
    for (const std::string& note : conf->notes)
      *error += "\n  " + note;
    return false;
  }
  return true;
}

bool apply_dosbox_conf(const DosboxConf& conf, DriveSpecs* given, std::string* error) {
  // A disk image is a drive like a folder: its path is probed with the others afterwards.
  for (const DosboxMount& mount : conf.mounts) {
    std::string& path = given->paths[mount.letter - 'A'];
    if (path.empty()) path = mount.path;  // --drive wins
  }
  given->any = true;
  for (int i = 0; i < 26; ++i) {
    if (given->partitions[i] != 0 && given->paths[i].empty()) {
      const std::string letter(1, static_cast<char>('A' + i));
      *error = "--partition " + letter + "=" + std::to_string(given->partitions[i]) +
               ": drive " + letter + ": is given neither by --drive nor by " + conf.file;
      return false;
    }
  }
  return true;
}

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

bool dosbox_autoexec_runs_batch(const DosboxConf& conf, char drive) {
  const char wanted = upper_case_ascii(drive);
  char current = 'Z';  // DOSBox starts on its own drive Z:, every drive at its root
  int depth[26] = {};
  for (size_t index = 0; index < conf.autoexec_lines.size(); ++index) {
    const int line_number = conf.autoexec_line_numbers[index];
    // A drive is there for the lines after the one that mounted it.
    const auto mounted = [&conf, line_number](char letter) {
      for (const DosboxMount& mount : conf.mounts)
        if (mount.letter == letter && mount.line_number < line_number) return true;
      return false;
    };
    const std::vector<Word> words = command_words(conf.autoexec_lines[index]);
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

std::string dosbox_autoexec_call_line(char drive) {
  return "call " + std::string(1, upper_case_ascii(drive)) + ":\\AUTOEXEC.BAT";
}

}  // namespace razadaruz
