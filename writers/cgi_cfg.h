// CGI.CFG in the GSS files directory: the configuration the GSS drivers read.
#pragma once

#include <string>

#include "settings/install_settings.h"

namespace razadaruz {

// The lines of CGI.CFG for `install`: the driver, its port and the orientation; the serial
// and flagging lines for a serial port; the form feed for printers; then the lines of the
// device. Each line ends with CR LF.
std::string cgi_cfg_contents(const InstallSettings& install);

// Writes CGI.CFG into the GSS files directory after making sure the directory exists; a file
// that is refused or cannot be saved is reported with "CGI.CFG file not saved. ".
void write_cgi_cfg();

}  // namespace razadaruz
