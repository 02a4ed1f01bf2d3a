/*
 * Host files become what the set-up readers work on: whole text, lines, "key = value" entries and
 * absolute paths. ini_entries pulls its lines from next_line, which keeps its position in the
 * caller's variable, and ini_value searches the entries so gathered. Nothing is kept between
 * calls. path_from and base_name treat paths as text alone, while the folder, file and same-entry
 * checks ask the host with stat, which follows symbolic links.
 */
#include "setups/setup_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/host_files.h"
#include "setups/dosbox_line_words.h"

namespace razadaruz {

bool read_setup_file(const std::string& path, const char* what, std::string* contents,
                     std::string* error) {
  if (read_host_file(path, contents)) return true;
  // Copied at once, as building the message could change errno; 0 is reported as a path that is no
  // regular file.
  const int error_number = errno;
  *error = std::string("cannot read the ") + what + " " + path + ": " +
           (error_number != 0 ? std::strerror(error_number) : "it is not a regular file");
  return false;
}

bool next_line(const std::string& contents, size_t* at, std::string* line) {
  if (*at >= contents.size()) return false;
  size_t end = contents.find('\n', *at);
  // A last line without a line feed leaves `*at` at size + 1, which the `>=` above takes for the
  // end.
  if (end == std::string::npos) end = contents.size();
  line->assign(contents, *at, end - *at);
  *at = end + 1;
  return true;
}

std::vector<IniEntry> ini_entries(const std::string& contents) {
  std::vector<IniEntry> entries;
  size_t at = 0;
  std::string raw;
  std::string section;
  int line_number = 0;
  while (next_line(contents, &at, &raw)) {
    ++line_number;
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // For "[SDL]" `close` is 4, so 3 characters are taken: "sdl". Without a "]" the section
      // before stays in force.
      if (close != std::string::npos) section = lower(trimmed(line.substr(1, close - 1)));
      continue;
    }
    // The first "=" splits the line, so the value may hold more of them.
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    entries.push_back({section, lower(trimmed(line.substr(0, equals))),
                       trimmed(line.substr(equals + 1)), line_number});
  }
  return entries;
}

const IniEntry* ini_value(const std::vector<IniEntry>& entries, const std::string& section,
                          const std::string& key) {
  // The search goes on to the end so that a later duplicate wins. The result points into `entries`
  // and lasts no longer than its elements.
  const IniEntry* found = nullptr;
  for (const IniEntry& entry : entries)
    if (entry.section == section && entry.key == key) found = &entry;
  return found;
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(directory);
  // readdir promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

bool is_setup_folder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_setup_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool same_setup_entry(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat other {};
  if (::stat(first.c_str(), &one) != 0 || ::stat(second.c_str(), &other) != 0)
    return first == second;
  // An inode number is unique only within its device.
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

std::string path_from(const std::string& base, const std::string& path) {
  if (path.empty()) return path;
  // With an empty base a relative path comes back as it is, its "." and ".." levels kept.
  std::string joined = path[0] == '/' || base.empty()
                           ? path
                           : (base.back() == '/' ? base + path : base + "/" + path);
  if (joined[0] != '/') return joined;
  // "." and ".." levels are taken away, as the emulators' own paths read to people.
  std::vector<std::string> levels;
  // "/w/../home/./x" gives "/home/x"; a ".." at the root drops nothing.
  size_t start = 1;
  while (start <= joined.size()) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string level = joined.substr(start, end - start);
    if (level == "..") {
      if (!levels.empty()) levels.pop_back();
    } else if (!level.empty() && level != ".") {
      levels.push_back(level);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& level : levels)
    result += "/" + level;
  return result.empty() ? "/" : result;
}

std::string base_name(const std::string& path) {
  std::string text = path;
  // The root's own slash is kept here, and its base name is then empty.
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

}  // namespace razadaruz
