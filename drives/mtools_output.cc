/*
 * Turns the text printed by mdir and mattrib into directory entries and attribute switches. Both
 * mdir readers share parse_entry_line: parse_mdir_listing gathers entries and passes over lines it
 * cannot read, while mdir_listing_whole counts entry lines against the total at the end, which is
 * how a listing cut short is told from a full one. parse_mattrib_run splits its output into lines
 * and has parse_mattrib_letters read them one by one.
 */
#include "drives/mtools_output.h"

#include <cstdlib>

#include "drives/dos_paths.h"

namespace razadaruz {

namespace {

// Takes one entry line of an mdir listing: the short name in its columns (eight, a blank,
// three), then the size or "<DIR>". False for any other line.
bool parse_entry_line(const std::string& line, ImageEntry* entry) {
  // Summary lines start with a blank and fail here. The length check also keeps the fixed columns
  // below within the line.
  if (line.size() < 14 || line[0] == ' ' || line[8] != ' ') return false;
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    return text;
  };
  const std::string base = trimmed(line.substr(0, 8));
  const std::string extension = trimmed(line.substr(9, 3));
  const size_t start = line.find_first_not_of(' ', 12);
  if (start == std::string::npos) return false;
  // With no blank after the size, the count is still huge and substr stops at the line's end.
  // "CONFIG   SYS       128" gives CONFIG.SYS and 128.
  const std::string size = line.substr(start, line.find(' ', start) - start);
  entry->directory = size == "<DIR>";
  if (!entry->directory) {
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) return false;
    entry->size = std::strtoull(size.c_str(), nullptr, 10);
  }
  entry->name = dos_upper_case(extension.empty() ? base : base + "." + extension);
  return true;
}

}  // namespace

std::vector<ImageEntry> parse_mdir_listing(const std::string& output) {
  std::vector<ImageEntry> entries;
  size_t at = output.find("Directory for ");
  // `at` stands on the newline before the line to be read; without a header it starts at the end
  // and the list stays empty.
  at = at == std::string::npos ? output.size() : output.find('\n', at);
  while (at != std::string::npos && at < output.size()) {
    const size_t end = output.find('\n', at + 1);
    // A last line without a newline is still read, then `at` becomes npos and ends the loop.
    const std::string line = output.substr(at + 1, end - at - 1);
    at = end;
    ImageEntry entry;
    if (!parse_entry_line(line, &entry)) continue;
    // "." and "..", and names DOS could not hold, are not seen.
    if (!is_dos_name(entry.name)) continue;
    entries.push_back(entry);
  }
  return entries;
}

bool mdir_listing_whole(const std::string& output) {
  size_t at = output.find("Directory for ");
  if (at == std::string::npos) return false;
  at = output.find('\n', at);
  size_t entries = 0;
  while (at != std::string::npos && at < output.size()) {
    const size_t end = output.find('\n', at + 1);
    if (end == std::string::npos) return false;  // a listing ends its last line
    const std::string line = output.substr(at + 1, end - at - 1);
    at = end;
    ImageEntry entry;
    if (parse_entry_line(line, &entry)) {
      // Entries that parse_mdir_listing drops, such as "." and "..", count here too.
      ++entries;
      continue;
    }
    if (line == "No files") return entries == 0;
    const size_t files = line.find(" file");
    const size_t digits = line.find_first_not_of(' ');
    // Takes a total such as "  3 files   1 234 bytes"; a line ending in "bytes free" is passed
    // over.
    if (files == std::string::npos || digits == std::string::npos || digits >= files ||
        line.size() < 5 || line.compare(line.size() - 5, 5, "bytes") != 0) {
      continue;
    }
    std::string count;
    for (size_t i = digits; i < files; ++i) {
      if (line[i] >= '0' && line[i] <= '9') {
        // Blanks between digits are skipped, so "1 024 files" counts as 1024.
        count += line[i];
      } else if (line[i] != ' ') {
        return false;
      }
    }
    return !count.empty() && std::strtoull(count.c_str(), nullptr, 10) == entries;
  }
  // Reached only when the header line itself has no newline.
  return false;
}

bool parse_mattrib_letters(const std::string& output, std::vector<std::string>* attributes) {
  attributes->clear();
  const size_t at = output.find("::/");
  if (at == std::string::npos) return false;
  // Cut before the path, whose own R, H or S would otherwise pass for attributes.
  const std::string letters = output.substr(0, at);
  for (const char* attribute : {"r", "h", "s"}) {
    if (letters.find(static_cast<char>(attribute[0] - 'a' + 'A')) != std::string::npos) {
      attributes->push_back(std::string("+") + attribute);
    }
  }
  return true;
}

bool parse_mattrib_run(const std::string& output, const std::vector<std::string>& paths,
                       std::vector<std::vector<std::string>>* attributes) {
  attributes->clear();
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    if (end > at) lines.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  if (lines.size() != paths.size()) return false;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::vector<std::string> letters;
    // The lines must come in the order of `paths`. On false, `attributes` may already hold those
    // of earlier paths.
    if (!lines[i].ends_with(paths[i]) || !parse_mattrib_letters(lines[i], &letters)) return false;
    attributes->push_back(std::move(letters));
  }
  return true;
}

}  // namespace razadaruz
