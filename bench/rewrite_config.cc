// Rewrites the CONFIG.SYS of a folder taken as drive C:, as the installer's update does, in a
// process of its own, so that its peak resident set can be measured alone:
//   rewrite_config --make SIZE_MIB FOLDER   writes a CONFIG.SYS of short CR LF lines there
//   rewrite_config FOLDER                   updates it; exit status 0 when it was written
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "records/critical_error.h"
#include "drives/dos_drives.h"
#include "settings/install_settings.h"
#include "writers/config_sys.h"

using namespace razadaruz;

namespace {

bool make(size_t mib, const std::string& folder) {
  std::FILE* out = std::fopen((folder + "/CONFIG.SYS").c_str(), "wb");
  if (out == nullptr) return false;
  const size_t size = mib << 20;
  size_t written = 0;
  for (unsigned n = 0; written < size; ++n) {
    char line[64];
    const int length = std::snprintf(line, sizeof line, "DEVICEHIGH=C:\\DOS\\D%u.SYS\r\n", n);
    std::fwrite(line, 1, static_cast<size_t>(length), out);
    written += static_cast<size_t>(length);
  }
  std::fputs("DEVICE=C:\\OLD\\GSS\\HPGLPLTR.SYS\r\nDEVICE=C:\\OLD\\GSS\\GSSCGI.SYS /T\r\n", out);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) {
    return make(static_cast<size_t>(std::atol(argv[2])), argv[3]) ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: rewrite_config [--make SIZE_MIB] FOLDER\n");
    return 2;
  }
  install_critical_error_handler(on_critical_error);
  map_drive(2, argv[1]);
  set_current_drive(2);
  parse_settings("");
  settings.boot_drive = 'C';
  std::snprintf(settings.gss_dir, sizeof settings.gss_dir, "C:\\LQ50\\GSS");
  std::snprintf(settings.driver_name, sizeof settings.driver_name, "HPGLPLTR");
  std::snprintf(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
  const FileChange change = update_config_sys(settings);
  if (change.kind != ChangeKind::written) {
    std::fprintf(stderr, "rewrite_config: %s\n", change.reason.c_str());
    return 1;
  }
  return 0;
}
