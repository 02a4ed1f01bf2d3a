// What every reader of an emulator's set-up needs of the host: a configuration file read
// whole (never a pipe or a device), the lines of an INI file by section, and the files of a
// folder by name.
#pragma once

#include <string>
#include <vector>

namespace razadaruz {

// Reads the configuration file `path` whole into `contents`. Gives false with a reason in
// `error` ("cannot read the WHAT PATH: ...") when it cannot be read or is no regular file; a
// FIFO or a device is never waited on.
bool read_setup_file(const std::string& path, const char* what, std::string* contents,
                     std::string* error);

// The line of `contents` that starts at `*at`, without its line feed, into `line`, and `*at`
// moved past it; false once `*at` is at the end. A last line without a line feed counts, a
// line feed at the very end starts no further line.
bool next_line(const std::string& contents, size_t* at, std::string* line);

// One "key = value" line of an INI file.
struct IniEntry {
  std::string section;  // lower case, "" before the first section
  std::string key;      // lower case
  std::string value;    // blanks at either end trimmed
  int line_number;      // from 1
};

// The key = value lines of `contents`, in order; comments (";" or "#") and other lines
// skipped.
std::vector<IniEntry> ini_entries(const std::string& contents);

// The value of the last `key` in `section` (both lower case), null when there is none.
const IniEntry* ini_value(const std::vector<IniEntry>& entries, const std::string& section,
                          const std::string& key);

// The names in `folder` (not "." nor ".."), sorted; empty when it cannot be listed.
std::vector<std::string> folder_names(const std::string& folder);

// Whether the host entry `path` is a folder; a regular file.
bool is_setup_folder(const std::string& path);
bool is_setup_file(const std::string& path);

// Whether two host paths lead to one entry (device and inode), or are the same text when
// either cannot be seen.
bool same_setup_entry(const std::string& first, const std::string& second);

// `path` made absolute against `base` (not when `base` is empty), its "." and ".." levels
// taken away.
std::string path_from(const std::string& base, const std::string& path);

// The last level of `path`: "dosbox.conf" of "/a/dosbox.conf".
std::string base_name(const std::string& path);

}  // namespace razadaruz
