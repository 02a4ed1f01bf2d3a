#include "writers/startup_file.h"

#include "console/console.h"
#include "platform/dos_drives.h"
#include "settings/install_settings.h"

namespace razadaruz {

OldFile read_old_file(const char* path, std::string* contents) {
  if (read_whole_dos_file(path, contents)) return OldFile::read;
  return dos_entry_exists(path) ? OldFile::unreadable : OldFile::absent;
}

std::string startup_temporary_file(char boot_drive) {
  return std::string(1, boot_drive) + ":\\zqgsscgi.tmp";
}

void update_startup_file(const char* name, StartupUpdate update, const char* not_saved) {
  const std::string path = std::string(1, settings.boot_drive) + ":\\" + name;
  std::string old_contents;
  const OldFile old = read_old_file(path.c_str(), &old_contents);
  if (old != OldFile::unreadable) {
    const std::string contents = update(old == OldFile::read ? &old_contents : nullptr);
    if (replace_dos_file(path.c_str(), contents,
                         startup_temporary_file(settings.boot_drive).c_str())) {
      return;
    }
  }
  report_not_saved(not_saved);
}

void report_not_saved(const char* message) {
  alert_status(message);
  set_attribute(normal_attribute);
}

}  // namespace razadaruz
