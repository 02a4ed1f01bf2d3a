// Copying one driver file byte for byte, as a running report on the copy screen.
#pragma once

#include "records/host_changes.h"

namespace razadaruz {

// Copies the file `source` to `destination` (both full names), continuing the report on the
// screen: the overwrite question when the destination exists, the outcome line, then "Press a
// key to continue." and a wait for a key. The destination is replaced only by a finished
// copy. Gives true when the file was copied. How it went (step "copy of GSSCGI.SYS" and the
// like) goes into the record of the run and, when `result` is not null, into `result`:
// written, or unchanged when the destination held the same bytes; declined at the overwrite
// question; failed with the reason.
bool copy_file(const char* destination, const char* source, FileChange* result = nullptr);

}  // namespace razadaruz
