// Copying one driver file byte for byte, as a running report on the copy screen.
#pragma once

namespace razadaruz {

// Copies the file `source` to `destination` (both full names), continuing the report on the
// screen: the overwrite question when the destination exists, the outcome line, then "Press a
// key to continue." and a wait for a key. The destination is replaced only by a finished
// copy. Gives 1 when the file was copied.
int copy_file(const char* destination, const char* source);

}  // namespace razadaruz
