// AUTOEXEC.BAT on the boot drive: the line that sets CGIPATH to the GSS files directory.
#pragma once

#include <string>

#include "records/host_changes.h"
#include "settings/install_settings.h"

namespace razadaruz {

// The new AUTOEXEC.BAT: "SET CGIPATH=" and `gss_dir` as its first line, then every line of
// `old_contents` that does not name CGIPATH in any case. With no old file (null) the setting
// alone, without a line end.
std::string updated_autoexec(const std::string* old_contents, const char* gss_dir);

// Updates AUTOEXEC.BAT in the root of the boot drive of `install`, replacing it through the
// temporary file, and tells how it went (step "AUTOEXEC.BAT"); shows nothing.
FileChange update_autoexec(const InstallSettings& install);

}  // namespace razadaruz
