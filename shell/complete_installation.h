// Complete Installation: the startup files of the boot drive and CGI.CFG written in that order,
// as the main menu's item and --complete carry it out.
#pragma once

#include <cstddef>

namespace razadaruz {

// Completes the installation: each startup file (CONFIG.SYS, then AUTOEXEC.BAT) and CGI.CFG in
// that order, making the GSS files directory first when it is missing; each file not saved is
// told on the status line and none stops the next.
void write_installation_files();

// Whether the installation was completed since the last forget_completed_installation.
bool installation_completed();

// Whether the last completion of the installation left any of its files not written: a step
// failed, or the user declined one (such as making the GSS files directory). False when the
// installation was not completed.
bool installation_left_files_unwritten();

// Forgets that the installation was completed, as a new run of the main menu does.
void forget_completed_installation();

// While Complete Installation is under way: the first of its changes in the record of the run,
// those on a disk image not yet in place until it ends. Otherwise the size of the record.
size_t first_change_not_yet_in_place();

}  // namespace razadaruz
