#include "writers/installed_lines.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "dostext/dos_text.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// One line of a text: where it starts, where its text stops and where the next line starts.
struct Line {
  size_t begin;
  size_t text_end;
  size_t end;
};

// The lines of `contents` up to its end-of-file mark.
std::vector<Line> lines_of(const std::string& contents) {
  std::vector<Line> lines;
  const DosTextReader reader = dos_text_reader(contents);
  for (size_t begin = 0; begin < reader.end;) {
    const size_t end = next_line_start(reader, begin);
    size_t text_end = end;
    if (text_end > begin && contents[text_end - 1] == '\n') --text_end;
    if (text_end > begin && contents[text_end - 1] == '\r') --text_end;
    lines.push_back(Line{begin, text_end, end});
    begin = end;
  }
  return lines;
}

// Reads a line's text from its start.
struct Scanner {
  const std::string& text;
  size_t at;
  size_t end;

  void skip_blanks() {
    while (at < end && (text[at] == ' ' || text[at] == '\t'))
      ++at;
  }
  bool take(char c) {
    if (at >= end || text[at] != c) return false;
    ++at;
    return true;
  }
  // Takes `word` in any case.
  bool take_word(const char* word) {
    const size_t length = std::strlen(word);
    if (end - at < length) return false;
    for (size_t i = 0; i < length; ++i) {
      if (upper_case_ascii(text[at + i]) != word[i]) return false;
    }
    at += length;
    return true;
  }
};

// What a DEVICE= line loads: the directory and the file name of its full path.
struct DeviceLine {
  std::string directory;
  std::string file;
};

bool parse_device_line(const std::string& contents, const Line& line, DeviceLine* device) {
  Scanner scan{contents, line.begin, line.text_end};
  scan.skip_blanks();
  if (!scan.take_word("DEVICE")) return false;
  scan.skip_blanks();
  if (!scan.take('=')) return false;
  scan.skip_blanks();
  const size_t path_begin = scan.at;
  while (scan.at < scan.end && contents[scan.at] != ' ' && contents[scan.at] != '\t')
    ++scan.at;
  const std::string path = contents.substr(path_begin, scan.at - path_begin);
  // Only a full path: the writer names the directory so.
  if (path.size() < 4 || !is_ascii_letter(path[0]) || path[1] != ':' || path[2] != '\\') {
    return false;
  }
  const size_t slash = path.find_last_of('\\');
  device->file = path.substr(slash + 1);
  device->directory = path.substr(0, slash == 2 ? 3 : slash);
  return !device->file.empty();
}

bool same_ignoring_case(const std::string& first, const std::string& second) {
  return upper_case_ascii(first) == upper_case_ascii(second);
}

// `contents` without the lines `removed` names (indexes into `lines`, in order).
std::string without_lines(const std::string& contents, const std::vector<Line>& lines,
                          const std::vector<size_t>& removed) {
  std::string kept;
  kept.reserve(contents.size());
  size_t from = 0;
  for (const size_t index : removed) {
    kept.append(contents, from, lines[index].begin - from);
    from = lines[index].end;
  }
  kept.append(contents, from, std::string::npos);
  return kept;
}

}  // namespace

DriverLinesRemoval config_sys_without_driver_lines(const std::string& contents,
                                                   const char* base_driver_file) {
  DriverLinesRemoval removal;
  removal.contents = contents;
  const std::vector<Line> lines = lines_of(contents);
  DeviceLine base;
  size_t found = 0;
  // The writer never looks at the first line: what it put in never stands there.
  for (size_t index = lines.size(); index-- > 1;) {
    if (parse_device_line(contents, lines[index], &base) &&
        same_ignoring_case(base.file, base_driver_file)) {
      found = index;
      break;
    }
  }
  if (found == 0) return removal;
  removal.removed = true;
  removal.directory = base.directory;
  removal.base_driver = base.file;
  std::vector<size_t> removed{found};
  DeviceLine device;
  if (parse_device_line(contents, lines[found - 1], &device) &&
      same_ignoring_case(device.directory, base.directory) &&
      !same_ignoring_case(device.file, base_driver_file)) {
    removal.device_driver = device.file;
    removed.insert(removed.begin(), found - 1);
  }
  removal.contents = without_lines(contents, lines, removed);
  return removal;
}

std::string autoexec_without_cgipath(const std::string& contents, int* removed) {
  const std::vector<Line> lines = lines_of(contents);
  std::vector<size_t> setting;
  for (size_t index = 0; index < lines.size(); ++index) {
    Scanner scan{contents, lines[index].begin, lines[index].text_end};
    scan.skip_blanks();
    if (scan.take('@')) scan.skip_blanks();
    if (!scan.take_word("SET")) continue;
    const size_t after_set = scan.at;
    scan.skip_blanks();
    if (scan.at == after_set) continue;  // SETCGIPATH is another command
    if (!scan.take_word("CGIPATH")) continue;
    scan.skip_blanks();
    if (scan.take('=')) setting.push_back(index);
  }
  if (removed != nullptr) *removed = static_cast<int>(setting.size());
  return setting.empty() ? contents : without_lines(contents, lines, setting);
}

}  // namespace razadaruz
