#include "writers/autoexec_bat.h"

#include <cstddef>

#include "platform/dos_text.h"
#include "writers/startup_file.h"

namespace razadaruz {

std::string updated_autoexec(const std::string* old_contents, const char* gss_dir) {
  std::string setting = std::string("SET CGIPATH=") + gss_dir;
  if (old_contents == nullptr) return setting;
  std::string contents = setting + "\r\n";
  DosTextReader reader = dos_text_reader(*old_contents);
  contents.reserve(contents.size() + reader.end);
  // The lines between those that name CGIPATH go over in bulk.
  size_t begin = 0;
  size_t end = 0;
  while (find_line_mentioning(reader, "CGIPATH", &begin, &end)) {
    append_dos_lines(contents, *old_contents, reader.position, begin);
    reader.position = end;
  }
  append_dos_lines(contents, *old_contents, reader.position, reader.end);
  return contents;
}

FileChange update_autoexec(const InstallSettings& install) {
  return update_startup_file(install, "autoexec.bat", "AUTOEXEC.BAT",
                             [](const std::string* old_contents, const InstallSettings& from) {
                               return updated_autoexec(old_contents, from.gss_dir);
                             });
}

}  // namespace razadaruz
