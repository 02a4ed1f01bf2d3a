// Safe replacement of a host file: its new bytes go to a temporary file in the same folder,
// which is flushed to the disk and renamed over the file in one step, so that at every moment
// the old file or the new one is whole. A replacement that fails or is given up removes its
// temporary file and leaves the old file as it was.
//
// The temporary file is always a new file: whatever stands at its name (a file, a link of
// either kind, a pipe, a device) is removed as a name only, never opened, and the file is
// created exclusively, following no link, so that no byte is ever written through a link.
// A directory at that name fails the replacement. While a replacement runs, it holds the
// lock of the folder given for it (see folder_lock.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/folder_lock.h"

namespace razadaruz {

// A file being written in place of `host_path` through `temporary_host_path`.
struct HostReplacement {
  int fd = -1;
  std::string host_path;
  std::string temporary_host_path;
  FolderLock lock;   // the folder held while the replacement runs
  int pending = -1;  // its entry among the temporary files under way, -1 when none
  // For a file inside a disk image: its drive, and its DOS path there ("\\LQ50\\CGI.CFG" as
  // levels); the bytes are written to an unnamed host file first.
  int image_drive = -1;
  std::vector<std::string> image_levels;
  std::string image_temporary;  // the name in the file's directory the bytes go to first
  // How the kind of drive that began the replacement ends it (null when none began it).
  bool (*finish)(HostReplacement* replacement) = nullptr;
};

// Creates `path` as a new file with the access `mode`, after removing whatever name stood
// there as a name only (a directory there is left, and fails with EISDIR). Gives its
// descriptor, opened for reading and writing, or -1 with errno set.
int create_new_host_file(const std::string& path, unsigned mode);

// Flushes a host folder, so that a rename in it survives a crash.
void sync_host_folder(const std::string& folder);

// Starts replacing (or creating) the host file `path` through the temporary file
// `temporary_path` in the same folder, holding the lock of `locked_folder` (none when empty)
// until the replacement ends. Gives false when the lock cannot be had, when `path` exists but
// is not a plain file, when a directory stands at the temporary name, or when the host
// refuses to create the temporary file; `error` (may be null) then says why.
bool begin_host_replacement(const std::string& path, const std::string& temporary_path,
                            const std::string& locked_folder, HostReplacement* replacement,
                            std::string* error);

// Writes bytes to a replacement; false when the host refuses (a full disk), and the
// replacement is then given up.
bool write_host_replacement(HostReplacement* replacement, const void* data, size_t size,
                            std::string* error);

// Flushes the temporary file to the disk, renames it over the file and flushes the folder.
// On failure the replacement is given up.
bool finish_host_replacement(HostReplacement* replacement, std::string* error);

// Gives up a replacement: the temporary file is removed, the old file left as it was, the
// lock let go. Nothing when the replacement is finished or was never begun.
void abandon_host_replacement(HostReplacement* replacement);

// Removes the temporary files of the replacements under way, and the temporary paths noted
// below, for a run that a signal ends in the middle of one: safe to call from a signal handler
// (it only unlinks and removes directories). The old files stay as they were.
void remove_pending_temporary_files();

// Notes the temporary file or folder `path`, made for a step under way, to be removed should a
// signal end the run; gives its entry, or -1 when none is free (or the path is too long) and
// it would be left. A folder's entries are noted after it.
int note_temporary_path(const std::string& path);

// Forgets the entry of `path` noted by note_temporary_path, once it is removed.
void forget_temporary_path(int* entry, const std::string& path);

// The files put in place (renamed over the old ones) since the record of the run was last told:
// a signal handler that finds none knows that the record holds every change made so far.
// note_commit counts one, forget_commits starts again; commits_untold may be read in a handler.
void note_commit();
void forget_commits();
bool commits_untold();

// Gives up its replacement when it goes out of scope unfinished, so that no early return
// leaves a temporary file behind.
class ReplacementGuard {
 public:
  explicit ReplacementGuard(HostReplacement* replacement) : replacement_(replacement) {}
  ~ReplacementGuard() { abandon_host_replacement(replacement_); }
  ReplacementGuard(const ReplacementGuard&) = delete;
  ReplacementGuard& operator=(const ReplacementGuard&) = delete;

 private:
  HostReplacement* replacement_;
};

}  // namespace razadaruz
