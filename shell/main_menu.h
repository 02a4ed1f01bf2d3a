// The main menu "GSS Installation": the hub of the installer, and the commands it carries
// out itself.
#pragma once

namespace razadaruz {

// The support telephone number the menu shows; the build sets it (RAZADARUZ_SUPPORT_PHONE).
extern const char* support_phone;

// Loads the settings and runs the menu, one command per selection, until the user leaves
// through Exit.
void run_main_menu();

// Asks for the boot drive's letter; a letter becomes the new boot drive.
void select_boot_drive();

// Asks for the GSS files directory, offering the current one for editing; a directory that
// exists or is made becomes the new one.
void select_gss_directory();

// Completes the installation: CONFIG.SYS, AUTOEXEC.BAT and CGI.CFG in that order, making the
// GSS files directory first when it is missing; each file not saved is told on the status
// line and none stops the next.
void write_installation_files();

// Whether the installation was completed in this run of the menu.
bool installation_completed();

// Whether the last completion of the installation in this run of the menu left any of
// CONFIG.SYS, AUTOEXEC.BAT and CGI.CFG not written: a step failed, or the user declined one
// (such as making the GSS files directory). False when the installation was not completed.
bool installation_left_files_unwritten();

}  // namespace razadaruz
