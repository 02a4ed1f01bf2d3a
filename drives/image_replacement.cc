// Replacing a file on a disk image (see disk_image_drive.h): the new bytes are held as one
// change of the command under way, written over the old file in the image's copy when the
// command ends, keeping its attributes; what was meant is kept to be read back before then.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/disk_image_drive.h"
#include "drives/image_commit_check.h"
#include "drives/image_drive_state.h"
#include "drives/image_listing.h"
#include "drives/image_pending.h"
#include "drives/image_work_copy.h"
#include "drives/mtools.h"
#include "drives/mtools_output.h"
#include "host/host_files.h"

namespace razadaruz {

namespace {

// Whether the file `levels` of the image exists and holds the bytes of the host file `fd`.
bool holds_bytes_of(int drive, const std::vector<std::string>& levels, int fd) {
  struct stat status;
  ImageLookupResult found;
  if (::fstat(fd, &status) != 0 || !look_up_image_levels(drive, levels, &found) ||
      found.existing != levels.size() || found.directory ||
      found.size != static_cast<uint64_t>(status.st_size)) {
    return false;
  }
  const int old_fd = open_image_file(drive, levels);
  if (old_fd < 0) return false;
  bool same = true;
  char old_bytes[1 << 15];
  char new_bytes[1 << 15];
  for (off_t at = 0; same && at < status.st_size;) {
    const ssize_t got = ::pread(old_fd, old_bytes, sizeof old_bytes, at);
    same = got > 0 && ::pread(fd, new_bytes, static_cast<size_t>(got), at) == got &&
           std::memcmp(old_bytes, new_bytes, static_cast<size_t>(got)) == 0;
    at += got > 0 ? got : 0;
  }
  ::close(old_fd);
  return same;
}

}  // namespace

bool finish_image_replacement(HostReplacement* replacement) {
  const int drive = replacement->image_drive;
  if (replacement->fd < 0 || !is_image_drive(drive)) {
    abandon_host_replacement(replacement);
    return false;
  }
  // A file given the bytes it has is no change: the image stays as it is.
  if (holds_bytes_of(drive, replacement->image_levels, replacement->fd)) {
    abandon_host_replacement(replacement);
    return true;
  }
  if (!begin_change(drive)) {
    const int error_number = errno;
    abandon_host_replacement(replacement);
    errno = error_number;
    return false;
  }
  const ImageDrive& state = images[drive];
  const std::vector<std::string> levels = replacement->image_levels;
  std::vector<std::string> temporary_levels = levels;
  temporary_levels.back() = replacement->image_temporary;
  // A directory at the temporary name fails the step: the bytes would go into it.
  ImageLookupResult at_temporary;
  if (!look_up(drive, state.work_fd, temporary_levels, &at_temporary) ||
      (at_temporary.existing == temporary_levels.size() && at_temporary.directory)) {
    abandon_host_replacement(replacement);
    refuse(EISDIR, "a directory stands at the name " + replacement->image_temporary);
    return fail_change(drive);
  }
  // The bytes go straight over the file in the copy, which no one sees until the command ends;
  // a file at the temporary name goes, as the rename through it would take it.
  const int bytes_fd = ::fcntl(replacement->fd, F_DUPFD_CLOEXEC, 0);
  const int meant_fd = bytes_fd >= 0 ? ::fcntl(replacement->fd, F_DUPFD_CLOEXEC, 0) : -1;
  abandon_host_replacement(replacement);
  if (meant_fd < 0) {
    const int error_number = errno;
    if (bytes_fd >= 0) ::close(bytes_fd);
    refuse(error_number,
           "the bytes written cannot be kept to be read back: " + error_words(error_number));
    return fail_change(drive);
  }
  if (at_temporary.existing == temporary_levels.size()) {
    hold_removal(drive, temporary_levels, false);
  }
  hold_file(drive, levels, bytes_fd);
  note_written_file(drive, levels, meant_fd);
  return end_change(drive, true);
}

}  // namespace razadaruz
