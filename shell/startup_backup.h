// Backups of the boot drive's startup files, made before the installation changes them.
#pragma once

namespace razadaruz {

// The startup file to back up.
enum class StartupFile { autoexec_bat, config_sys };

// Asks for the backup's path and name (offering one next to the startup file), makes sure
// its directory exists, asks before overwriting and copies the startup file as text.
void backup_startup_file(StartupFile kind);

}  // namespace razadaruz
