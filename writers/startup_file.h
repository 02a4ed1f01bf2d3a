// What the three writers share: reading the file they replace, replacing it through a
// temporary file, and telling their caller how it went.
//
// A writer gives its result as a FileChange: `written` with the host path when the file now
// holds new bytes, `unchanged` when it was rewritten with the bytes it already had, `failed`
// with the host's reason when it was not saved (the old file then stays whole). A writer shows
// nothing; its caller tells the user and keeps the record of the run.
#pragma once

#include <string>

#include "platform/host_changes.h"
#include "settings/install_settings.h"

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
using StartupUpdate = std::string (*)(const std::string* old_contents,
                                      const InstallSettings& install);

// Replaces the file `name` (such as "config.sys") in the root of the boot drive of `install`
// with what `update` makes of it, through the temporary file. A file that exists but cannot
// be read is left alone and not saved. `step` names the result.
FileChange update_startup_file(const InstallSettings& install, const char* name, const char* step,
                               StartupUpdate update);

}  // namespace razadaruz
