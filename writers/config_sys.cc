#include "writers/config_sys.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "platform/dos_text.h"
#include "platform/text_helpers.h"
#include "writers/startup_file.h"

namespace razadaruz {

namespace {

// "DEVICE=" and the directory, with a backslash before `file` unless the directory is a
// drive's root, which ends in one.
std::string device_line(const char* gss_dir, const std::string& file) {
  return "DEVICE=" + join_dos_path(gss_dir, file) + "\r\n";
}

}  // namespace

std::string updated_config_sys(const std::string* old_contents, const char* gss_dir,
                               const char* driver_name, const char* base_driver_file) {
  const std::string driver_line = device_line(gss_dir, std::string(driver_name) + ".SYS");
  const std::string common_line = device_line(gss_dir, std::string(base_driver_file) + " /T");
  if (old_contents == nullptr) return "FILES=20\r\nBUFFERS=20\r\n" + driver_line + common_line;

  DosTextReader reader = dos_text_reader(*old_contents);
  const std::string& old = *old_contents;
  // The last line naming the base driver, after the first line, and the line before it. It is
  // looked for in ever larger stretches of whole lines from the end backwards: the last one
  // that names it in the first stretch that holds any. A stretch starts after a line feed,
  // which always ends a line.
  const size_t first_line_end = next_line_start(reader, 0);
  bool named = false;
  size_t common_begin = 0;
  size_t common_end = 0;
  for (size_t stretch_end = reader.end, size = size_t{1} << 16;
       !named && stretch_end > first_line_end; size *= 2) {
    size_t stretch_begin = first_line_end;
    if (stretch_end - first_line_end > size) {
      stretch_begin = std::max(first_line_end, old.rfind('\n', stretch_end - size) + 1);
    }
    DosTextReader stretch{&old, stretch_begin, stretch_end};
    for (size_t begin = 0, end = 0;
         find_line_mentioning(stretch, base_driver_file, &begin, &end);) {
      named = true;
      common_begin = begin;
      common_end = end;
      stretch.position = end;
    }
    stretch_end = stretch_begin;
  }
  std::string contents;
  contents.reserve(reader.end + driver_line.size() + common_line.size() + 2);
  if (named) {
    const size_t driver_begin = previous_line_start(old, common_begin);
    append_dos_lines(contents, old, 0, driver_begin);
    contents += driver_line;
    contents += common_line;
    append_dos_lines(contents, old, common_end, reader.end);
  } else {
    append_dos_lines(contents, old, 0, reader.end);
    // The pair starts on a line of its own even after a last line without a line end.
    if (!contents.empty() && contents.back() != '\n') contents += "\r\n";
    contents += driver_line + common_line;
  }
  return contents;
}

FileChange update_config_sys(const InstallSettings& install) {
  return update_startup_file(install, "config.sys", "CONFIG.SYS",
                             [](const std::string* old_contents, const InstallSettings& from) {
                               return updated_config_sys(old_contents, from.gss_dir,
                                                         from.driver_name, from.base_driver_file);
                             });
}

}  // namespace razadaruz
