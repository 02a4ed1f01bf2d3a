// Files on the DOS drives: read as bytes, and replaced safely (see safe_replacement.h). On a
// drive that is a disk image the same calls go through disk_image_drive.h: the bytes pass
// through an unnamed host file, and the image is replaced whole.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/safe_replacement.h"

namespace razadaruz {

// A file opened for reading as bytes.
struct DosFileReader {
  int fd;
};

// Opens the existing file `path` for reading. Gives false when there is none (a directory is
// not a file) or it cannot be opened.
bool open_dos_file(const char* path, DosFileReader* reader);

// Reads up to `size` bytes; gives how many (0 at the end), or -1 on a read error.
long read_dos_file(DosFileReader* reader, void* buffer, size_t size);

// Closes a reader.
void close_dos_file(DosFileReader* reader);

// Reads the whole file `path` into `contents`; false when it cannot be opened or read.
bool read_whole_dos_file(const char* path, std::string* contents);

// Whether `path` names an existing host entry of any kind (a file that may not be readable,
// a directory). Raises no critical error.
bool dos_entry_exists(const char* path);

// Whether `path` names an existing file that can be opened for reading.
bool dos_file_exists(const char* path);

// Whether the two paths name one and the same host file (however they are spelled).
bool same_dos_file(const char* first, const char* second);

// A file being written in place of a DOS file.
using DosFileReplacement = HostReplacement;

// Starts replacing (or creating) the file `path`, through the temporary file
// `temporary_path` (a DOS path in the same folder; null for a name of the layer's own
// choosing beside the file). Gives false when the file's folder does not exist, its name
// cannot be held, the drive fails or the host refuses to create the temporary file.
bool begin_dos_file_replacement(const char* path, const char* temporary_path,
                                DosFileReplacement* replacement);

// Writes bytes to a replacement; false when the host refuses (a full disk).
bool write_dos_file_replacement(DosFileReplacement* replacement, const void* data, size_t size);

// Flushes the temporary file to the disk and renames it over the file. On failure the
// temporary file is removed and the old file is left as it was.
bool finish_dos_file_replacement(DosFileReplacement* replacement);

// Gives up a replacement: the temporary file is removed, the old file left as it was.
void abandon_dos_file_replacement(DosFileReplacement* replacement);

// Replaces (or creates) the file `path` with `contents` in one go, as above.
bool replace_dos_file(const char* path, const std::string& contents, const char* temporary_path);

// Creates `path` as an empty file when no file of that name exists; gives whether the file
// exists afterwards.
bool create_empty_dos_file(const char* path);

// Removes the file `path`, its last level taken as a name (a link goes, not what it leads
// to). False when it is no file, or the drive or the host refuses.
bool remove_dos_file(const char* path);

// The names of the entries of the directory `path`, "." and ".." aside; false when it is no
// directory or cannot be listed.
bool list_dos_directory(const char* path, std::vector<std::string>* names);

// Removes the directory `path` when it holds no entry; false with ENOTEMPTY when it holds
// some, and false when the drive or the host refuses. A drive's root is never removed.
bool remove_empty_dos_directory(const char* path);

// The host path that `path` names (its last levels in upper case where they do not exist),
// or false when it names nothing a DOS path can name. For tests and messages.
bool host_path_of(const char* path, std::string* host_path);

// The host's reason for a failure that left `error_number` in errno, such as "No space left on
// device", or a disk image's own reason; `fallback` when the host gave none (0).
std::string host_reason(int error_number, const char* fallback);

}  // namespace razadaruz
