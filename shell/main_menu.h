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

}  // namespace razadaruz
