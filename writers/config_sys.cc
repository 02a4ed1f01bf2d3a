#include "writers/config_sys.h"

#include <string>
#include <vector>

#include "platform/dos_text.h"
#include "shell/install_settings.h"
#include "writers/startup_file.h"

namespace razadaruz {

namespace {

// "DEVICE=" and the directory, with a backslash before `file` unless the directory is a
// drive's root, which ends in one.
std::string device_line(const char* gss_dir, const std::string& file) {
  const std::string directory = gss_dir;
  return "DEVICE=" + directory + (directory.size() > 3 ? "\\" : "") + file + "\r\n";
}

}  // namespace

std::string updated_config_sys(const std::string* old_contents, const char* gss_dir,
                               const char* driver_name, const char* base_driver_file) {
  const std::string driver_line = device_line(gss_dir, std::string(driver_name) + ".SYS");
  const std::string common_line = device_line(gss_dir, std::string(base_driver_file) + " /T");
  if (old_contents == nullptr) return "FILES=20\r\nBUFFERS=20\r\n" + driver_line + common_line;

  std::vector<std::string> lines;
  DosTextReader reader = dos_text_reader(*old_contents);
  for (std::string line; read_text_line(reader, &line);)
    lines.push_back(line);

  // The last line naming the base driver, after the first line, and the line before it.
  size_t common = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    if (mentions(lines[i], base_driver_file)) common = i;
  }
  std::string contents;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (common != 0 && i == common - 1) {
      contents += driver_line;
    } else if (common != 0 && i == common) {
      contents += common_line;
    } else {
      append_dos_text(contents, lines[i].c_str());
    }
  }
  if (common == 0) {
    // The pair starts on a line of its own even after a last line without a line end.
    if (!lines.empty() && lines.back().back() != '\n') contents += "\r\n";
    contents += driver_line + common_line;
  }
  return contents;
}

void update_config_sys() {
  update_startup_file(
      "config.sys",
      [](const std::string* old_contents) {
        return updated_config_sys(old_contents, settings.gss_dir, settings.driver_name,
                                  settings.base_driver_file);
      },
      "CONFIG.SYS file not saved. ");
}

}  // namespace razadaruz
