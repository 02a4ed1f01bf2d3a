// Whole files of the host: read at once, and replaced safely, so that at every moment either
// the old or the new file is whole.
#pragma once

#include <sys/stat.h>

#include <string>

namespace razadaruz {

// Reads the whole file at `path` into `contents`. Gives false when it cannot be opened or
// read, or is not a plain file (a pipe is never waited on); `contents` is then empty and errno
// says why: the host's reason when it cannot be opened or read, EISDIR for a folder, and 0 for
// anything else that is not a plain file (a pipe, a device, a socket).
bool read_host_file(const std::string& path, std::string* contents);

// Replaces the file at `path` with `contents`: writes them in full to `temporary_path` (in the
// same folder), flushes it to the disk and renames it over `path` in one step, holding the
// lock of the folder of `path` meanwhile (see safe_replacement.h). On any failure
// the temporary file is removed, the old file is left untouched, `error` (may be null) says
// why and the result is false.
bool replace_host_file(const std::string& path, const std::string& contents,
                       const std::string& temporary_path, std::string* error);

// Whether the host refused access with `error_number`: EACCES, EPERM, or EROFS for a file
// system mounted read-only.
bool refused_access(int error_number);

// The folder holding the host path `path`: "." for a bare name, "/" for an entry of the root.
std::string folder_of(const std::string& path);

// Sets the host writing the `length` bytes at `offset` of the open file `fd` out to its disk,
// without waiting for it: only a head start, so that the disk works while the program goes on
// and the flush that makes the file safe finds little left to write.
void start_writing_out(int fd, off_t offset, off_t length);

// After `written` bytes that end at `end` of `fd`: sets the host writing out the pieces of
// `piece` bytes, from the start of the file on, that those bytes completed, if any.
void write_out_completed_pieces(int fd, off_t end, off_t written, off_t piece);

// Whether the file that `now` describes is still the file `was` described, unchanged as far as
// its status tells: the same device, inode, size and time of last change of its data.
bool same_file_state(const struct stat& now, const struct stat& was);

// The host's reason for `error_number`, in words: "too many open files" for EMFILE and ENFILE
// (the C library's words would seem to blame a file), else the C library's text.
std::string error_words(int error_number);

// `path` with a leading "~" or "~/" in the home folder `home` (unchanged when `home` is null or
// empty) and a leading "~user" or "~user/" in that user's home folder (unchanged for a user
// that does not exist); any other path unchanged. Every path the user gives is read so.
std::string expand_home(const std::string& path, const char* home);

}  // namespace razadaruz
