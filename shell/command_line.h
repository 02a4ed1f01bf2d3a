// The command line of the host program: it only sets up the machine the installer runs on.
#pragma once

#include <string>
#include <vector>

#include "drives/dos_drive_map.h"

namespace razadaruz {

// What the command line asks for.
enum class CommandAction {
  run,            // run the installer
  help,           // print the help text
  version,        // print the version
  complete,       // complete the installation without the screens (--complete)
  uninstall,      // take the installation back out without the screens (--uninstall)
  show_settings,  // print the settings as --set takes them (--show-settings)
  list_devices,   // print the device catalogue
  list_setups,    // print the emulators' set-ups found in their usual places
  usage_error,    // a bad option: print `error` and the usage line, exit with status 2
};

// The parsed command line. `drives` holds the host folder or disk image that --drive gives
// for each letter and the MBR entry that --partition names for its image.
// `setup` is the emulator's set-up that maps the other drives (--setup WHERE, or the file of
// --dosbox-conf), empty when none was given, and `emulator` the emulator --emulator names (or
// "dosbox" for --dosbox-conf), empty for one told by the set-up itself; `quiet` leaves out
// the report after the run. `settings_file` is the settings
// file --settings names, empty for the one in the working directory. The rest serve
// --complete: `assignments` the FIELD=VALUE of each --set in order, `copy_from` the DOS
// directory of --copy-from (empty without it), `backup`, `dry_run` and `edit_setup` their
// options.
struct CommandLine {
  CommandAction action;
  DriveSpecs drives;
  bool monochrome;  // --monochrome: the screens without colour
  std::string setup;
  std::string emulator;
  bool quiet;
  bool json;  // --json: the report as one JSON object
  std::string settings_file;
  std::vector<std::string> assignments;
  std::string copy_from;
  std::string copy_from_host;  // --copy-from a host folder or disk image: a drive of its own
  bool backup;
  bool dry_run;
  bool edit_setup;  // --edit-setup: make the lines load in the emulator's configuration
  std::string error;
};

// Parses the arguments after the program name. `home` (the user's home folder, may be null)
// expands a leading "~/" of a drive's folder and of the set-up's path.
CommandLine parse_command_line(int argc, const char* const* argv, const char* home);

// Turns the command line into a usage error when a drive's path exists but is neither a folder
// nor a disk image that probe_disk_image accepts (with the drive's --partition), or when a
// --partition names a drive whose path is not an image file. A --partition for a letter
// with no path is left to the emulator's set-up when there is one.
void check_drive_folders(CommandLine& command_line);

// The one-line usage text, ended by a line feed.
const char* usage_line();

// The help text printed by --help: the options, the keys of the screens and the exit status,
// no line over 79 columns.
const char* help_text();

// The text printed by --version: the program and `version`, the copyright and the licence.
std::string version_text(const char* version);

}  // namespace razadaruz
