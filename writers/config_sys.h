// CONFIG.SYS on the boot drive: the two lines that load the GSS drivers.
#pragma once

#include <string>
#include <vector>

#include "records/host_changes.h"
#include "settings/install_settings.h"

namespace razadaruz {

// What the pair of DEVICE lines loads, in its order, each driver's DOS path with its
// parameters: the device's driver `driver_name`.SYS, then `base_driver_file` with /T, both in
// `gss_dir`.
std::vector<std::string> config_sys_drivers(const char* gss_dir, const char* driver_name,
                                            const char* base_driver_file);

// The new CONFIG.SYS: `old_contents` (null when there is none) with the pair of DEVICE lines
// for `gss_dir`, `driver_name` and `base_driver_file` put in place of an earlier pair (the
// last line naming the base driver, the first line never examined, and the line before it)
// or appended; a new file holds FILES=20, BUFFERS=20 and the pair.
std::string updated_config_sys(const std::string* old_contents, const char* gss_dir,
                               const char* driver_name, const char* base_driver_file);

// Updates CONFIG.SYS in the root of the boot drive of `install`, replacing it through the
// temporary file, and tells how it went (step "CONFIG.SYS"); shows nothing.
FileChange update_config_sys(const InstallSettings& install);

}  // namespace razadaruz
