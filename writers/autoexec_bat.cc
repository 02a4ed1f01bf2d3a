#include "writers/autoexec_bat.h"

#include "platform/dos_text.h"
#include "shell/install_settings.h"
#include "writers/startup_file.h"

namespace razadaruz {

std::string updated_autoexec(const std::string* old_contents, const char* gss_dir) {
  std::string setting = std::string("SET CGIPATH=") + gss_dir;
  if (old_contents == nullptr) return setting;
  std::string contents = setting + "\r\n";
  DosTextReader reader = dos_text_reader(*old_contents);
  for (std::string line; read_text_line(reader, &line);) {
    if (!mentions(line, "CGIPATH")) append_dos_text(contents, line.c_str());
  }
  return contents;
}

void update_autoexec() {
  update_startup_file(
      "autoexec.bat",
      [](const std::string* old_contents) {
        return updated_autoexec(old_contents, settings.gss_dir);
      },
      "AUTOEXEC.BAT file not saved. ");
}

}  // namespace razadaruz
