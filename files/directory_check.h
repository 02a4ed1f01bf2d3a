// Making sure a drive can be read and a directory exists before the installer uses them.
// Both checks talk to the user on the status line and give whether the caller may go on; both
// leave the current drive and its directory as they found them.
#pragma once

#include <cstddef>

#include "records/host_changes.h"

namespace razadaruz {

// Tries the drive of `path` (callers pass its root, such as "A:\"). A drive with no disk
// brings the insert-disk prompt until the user inserts one or cancels; another failure is
// reported with a wait for a key. Gives true when the drive could be read.
bool check_drive(const char* path);

// Accepts only a full path (a drive letter, ":" and "\" first), checks its drive and offers
// to create the directory when it is missing, making every missing level. Gives true when the
// directory exists, already or after being made. Each level made, a level the host refuses and
// a directory the user does not want made go into the record of the run (step "directory").
// `outcome` (may be null) tells what became of the directory: unchanged when it was there,
// written when it was made, declined at the question, failed with the reason otherwise.
bool ensure_directory(const char* path, FileChange* outcome = nullptr);

// Writes into `directory` (of `size` bytes) the directory part of the file name `path`: up to
// its last backslash, the drive's root ("C:\") for a name right under it, and the whole name
// when it has no backslash.
void directory_part(const char* path, char* directory, size_t size);

// Writes `prompt` on the status line and offers the directory `value` (of `size` bytes) for
// editing; an accepted edit, upper-cased, that ensure_directory accepts becomes the new value.
// F1 leaves the value as it was.
void edit_directory(const char* prompt, char* value, size_t size);

}  // namespace razadaruz
