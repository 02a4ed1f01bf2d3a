// Backups of the boot drive's startup files, made before the installation changes them.
#pragma once

#include <string>

#include "records/host_changes.h"
#include "writers/startup_files.h"

namespace razadaruz {

// Asks for the backup's path and name (offering one next to the startup file), makes sure
// its directory exists, asks before overwriting and copies the startup file as text. Tells
// how it went (step "backup of CONFIG.SYS" and the like), and keeps that in the record of the
// run: written or unchanged, declined at a question, or failed with the reason.
FileChange backup_startup_file(StartupFile kind);

// Backs the startup file up under the name the screen offers (C:\CONFIG.SAV, C:\AUTOEXEC.SAV
// on the boot drive) without asking for it, and keeps how it went in the record of the run
// and in `change`. A startup file that does not exist is not backed up: false, and nothing
// recorded.
bool back_up_under_default_name(StartupFile kind, FileChange* change);

// The text a backup of the startup file `contents` holds: its lines with CR LF line ends, up
// to an end-of-file mark, a last line without a line end kept so.
std::string backup_text(const std::string& contents);

}  // namespace razadaruz
