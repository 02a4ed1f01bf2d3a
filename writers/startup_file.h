// What the three writers share: reading the file they replace, replacing it through a
// temporary file, and saying so when a file could not be saved.
#pragma once

#include <string>

namespace razadaruz {

// What reading a file to be replaced found.
enum class OldFile {
  absent,      // there is no such file: a new one is written
  read,        // its contents were read
  unreadable,  // it exists but cannot be read: it must not be replaced
};

// Reads the file `path` that a writer is about to replace.
OldFile read_old_file(const char* path, std::string* contents);

// The name of the temporary file in the root of the boot drive: "%c:\zqgsscgi.tmp".
std::string startup_temporary_file(char boot_drive);

// Builds the new contents of a startup file from its old ones (null when there is none).
using StartupUpdate = std::string (*)(const std::string* old_contents);

// Replaces the file `name` (such as "config.sys") in the root of the boot drive with what
// `update` makes of it, through the temporary file. A file that exists but cannot be read is
// left alone. When the file is not saved, `not_saved` is reported.
void update_startup_file(const char* name, StartupUpdate update, const char* not_saved);

// Shows `message` on the cleared status line in the attribute in force, beeps, pauses for
// 2000 ms and sets the normal attribute: a file was not saved.
void report_not_saved(const char* message);

}  // namespace razadaruz
