// CGI.CFG in the GSS files directory: the configuration the GSS drivers read.
#pragma once

#include <string>

#include "records/host_changes.h"
#include "settings/install_settings.h"

namespace razadaruz {

// The lines of CGI.CFG for `install`: the driver, its port and the orientation; the serial
// and flagging lines for a serial port; the form feed for printers; then the lines of the
// device. Each line ends with CR LF.
std::string cgi_cfg_contents(const InstallSettings& install);

// Whether the path of CGI.CFG in `gss_dir` fits the 199 characters of a DOS path.
bool cgi_cfg_fits(const char* gss_dir);

// Writes CGI.CFG into the GSS files directory of `install`, which must exist, and tells how it
// went (step "CGI.CFG"); a directory too long for the file's name is not saved. Shows nothing.
FileChange write_cgi_cfg(const InstallSettings& install);

}  // namespace razadaruz
