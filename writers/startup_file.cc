#include "writers/startup_file.h"

#include <cerrno>

#include "platform/dos_drives.h"
#include "platform/text_helpers.h"

namespace razadaruz {

OldFile read_old_file(const char* path, std::string* contents) {
  if (read_whole_dos_file(path, contents)) return OldFile::read;
  return dos_entry_exists(path) ? OldFile::unreadable : OldFile::absent;
}

std::string startup_temporary_file(char boot_drive) {
  return std::string(1, boot_drive) + ":\\zqgsscgi.tmp";
}

FileChange update_startup_file(const InstallSettings& install, const char* name, const char* step,
                               StartupUpdate update) {
  const LookupScope lookups;
  const std::string path = std::string(1, install.boot_drive) + ":\\" + name;
  std::string old_contents;
  errno = 0;
  const OldFile old = read_old_file(path.c_str(), &old_contents);
  if (old == OldFile::unreadable) {
    FileChange change{ChangeKind::failed, step, upper_case_ascii(path), "", ""};
    change.reason = "it cannot be read: " + unreadable_reason(path.c_str(), errno);
    host_path_of(path.c_str(), &change.host_path);
    return change;
  }
  const std::string* old_or_none = old == OldFile::read ? &old_contents : nullptr;
  FileChange change =
      replace_dos_file_as_step(step, path, old_or_none, update(old_or_none, install),
                               startup_temporary_file(install.boot_drive).c_str());
  change.dos_path = upper_case_ascii(path);
  return change;
}

}  // namespace razadaruz
