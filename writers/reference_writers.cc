/*
 * Builds the new CONFIG.SYS and AUTOEXEC.BAT from the old text by splitting it into lines,
 * choosing what happens to each, and joining them again. Between the two steps a line ends in a
 * single line feed, whatever its line end was, and append_line turns that into CR LF. Null old
 * contents mean there is no file, which gives a different result from an empty one.
 */
#include "writers/reference_writers.h"
#include "host/text_helpers.h"

#include <cstddef>

namespace razadaruz {

std::vector<std::string> reference_text_lines(const std::string& contents) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < contents.size() && contents[i] != '\x1A'; ++i) {
    const char c = contents[i];
    if (c == '\r' || c == '\n') {
      // Skips the line feed of a CR LF pair, which would otherwise count as a second, blank line.
      if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
      lines.push_back(line + '\n');
      line.clear();
    } else {
      line += c;
    }
  }
  // Text that ends in a line end adds no empty line here, so no line in the result is an empty
  // string.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

namespace {

// Appends `line` to `text`, its line feed written as a carriage return and a line feed.
void append_line(std::string& text, const std::string& line) {
  for (const char c : line) {
    if (c == '\n') text += '\r';
    text += c;
  }
}

}  // namespace

std::string reference_dos_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    append_line(text, line);
  return text;
}

bool reference_mentions(const std::string& line, const char* marker) {
  // Only the line is put in upper case, so a marker with lower-case letters never matches, while
  // an empty one matches any line.
  return upper_case_ascii(line).find(marker) != std::string::npos;
}

std::string reference_config_sys(const std::string* old_contents, const char* gss_dir,
                                 const char* driver_name, const char* base_driver_file) {
  const std::string directory = gss_dir;
  const std::string separator = directory.size() > 3 ? "\\" : "";
  const std::string driver_line = "DEVICE=" + directory + separator + driver_name + ".SYS\r\n";
  const std::string common_line = "DEVICE=" + directory + separator + base_driver_file + " /T\r\n";
  if (old_contents == nullptr) return "FILES=20\r\nBUFFERS=20\r\n" + driver_line + common_line;

  const std::vector<std::string> lines = reference_text_lines(*old_contents);
  size_t common = 0;  // the first line is never examined, so 0 means none
  for (size_t i = 1; i < lines.size(); ++i) {
    // Later matches overwrite earlier ones, so the last one decides.
    if (reference_mentions(lines[i], base_driver_file)) common = i;
  }
  std::string contents;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (common != 0 && i + 1 == common) {
      contents += driver_line;
    } else if (common != 0 && i == common) {
      contents += common_line;
    } else {
      append_line(contents, lines[i]);
    }
  }
  if (common == 0) {
    // Keeps the pair from running on from an unfinished last line.
    if (!lines.empty() && lines.back().back() != '\n') contents += "\r\n";
    contents += driver_line + common_line;
  }
  return contents;
}

std::string reference_autoexec(const std::string* old_contents, const char* gss_dir) {
  std::string setting = std::string("SET CGIPATH=") + gss_dir;
  if (old_contents == nullptr) return setting;
  std::string contents = setting + "\r\n";
  for (const std::string& line : reference_text_lines(*old_contents)) {
    // Even a REM line that mentions CGIPATH is dropped.
    if (!reference_mentions(line, "CGIPATH")) append_line(contents, line);
  }
  return contents;
}

}  // namespace razadaruz
