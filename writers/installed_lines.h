// Taking the installation's lines back out of the startup files: the inverse of what the
// CONFIG.SYS and AUTOEXEC.BAT writers put in. Only those lines go; every other byte of the
// file, its line ends and anything after an end-of-file mark included, stays as it is.
#pragma once

#include <string>

namespace razadaruz {

// CONFIG.SYS without the lines that load the GSS drivers, and what those lines named.
struct DriverLinesRemoval {
  std::string contents;       // the file without them
  bool removed = false;       // whether the line that loads the base driver was found
  std::string directory;      // the directory it loads it from: "C:\LQ50\GSS", or "C:\"
  std::string base_driver;    // the file name it loads, as the line spells it: "GSSCGI.SYS"
  std::string device_driver;  // the file name of the device driver line removed before it,
                              // as spelled there ("EPSONLQC.SYS"); empty when none was
};

// Removes from the CONFIG.SYS `contents` the last line, the first line aside, that loads
// `base_driver_file` (a DEVICE= line whose full path, "X:\...", ends in that file name, in
// any case), and the line right before it when that is a DEVICE= line of another driver in
// the same directory: the pair that the writer puts in, or in place of an earlier pair. Each
// line goes with its line end.
DriverLinesRemoval config_sys_without_driver_lines(const std::string& contents,
                                                   const char* base_driver_file);

// Removes from the AUTOEXEC.BAT `contents` every line that sets CGIPATH ("SET CGIPATH=" in
// any case, blanks and an "@" before SET allowed, blanks around the name), each with its line
// end. `removed` (may be null) tells how many went.
std::string autoexec_without_cgipath(const std::string& contents, int* removed);

}  // namespace razadaruz
