// Replacing a file on a disk image (see disk_image_drive.h): the new bytes go in under a
// temporary name, then take the old file's place and its attributes, as one change of the
// command under way; what was meant is kept to be read back before the command ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/disk_image_drive.h"
#include "drives/image_commit_check.h"
#include "drives/image_drive_state.h"
#include "drives/image_listing.h"
#include "drives/image_work_copy.h"
#include "drives/mtools.h"
#include "drives/mtools_output.h"
#include "host/host_files.h"

namespace razadaruz {

namespace {

// The read-only, hidden and system attributes of the entry `path` ("::/CONFIG.SYS") as mattrib
// sets them ("+r", "+h", "+s"); false when they cannot be read.
bool attributes_of(int fd, uint64_t offset, const std::string& path,
                   std::vector<std::string>* attributes) {
  attributes->clear();
  const MtoolsRun run = run_mtools("mattrib", fd, offset, {path});
  return run.status == 0 && parse_mattrib_letters(run.output, attributes);
}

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
  ImageDrive& state = images[drive];
  const std::vector<std::string>& levels = replacement->image_levels;
  std::vector<std::string> temporary_levels = levels;
  temporary_levels.back() = replacement->image_temporary;
  const std::string target = mtools_path(levels, levels.size());
  const std::string temporary = mtools_path(temporary_levels, temporary_levels.size());
  const uint64_t offset = state.layout.offset;
  // A directory at the temporary name fails the step: the bytes would go into it.
  ImageLookupResult at_temporary;
  if (!look_up(drive, state.work_fd, temporary_levels, &at_temporary) ||
      (at_temporary.existing == temporary_levels.size() && at_temporary.directory)) {
    abandon_host_replacement(replacement);
    refuse(EISDIR, "a directory stands at the name " + replacement->image_temporary);
    const int failure = errno;
    end_change(drive, false);
    errno = failure;
    return false;
  }
  // A file at the temporary name is overwritten, whatever its attributes say.
  if (at_temporary.existing == temporary_levels.size()) {
    run_mtools("mattrib", state.work_fd, offset, {"-r", "-s", "-h", temporary});
  }
  // The new bytes go in under the temporary name first, so that a disk too full for them
  // leaves the old file as it was.
  MtoolsRun run = run_mtools("mcopy", state.work_fd, offset,
                             {"-D", "o", mtools_host_file, temporary}, replacement->fd);
  // The bytes meant, kept to be compared with what the image holds before the command ends.
  const int meant_fd = ::fcntl(replacement->fd, F_DUPFD_CLOEXEC, 0);
  abandon_host_replacement(replacement);
  bool succeeded = run.status == 0 && meant_fd >= 0;
  int failure = 0;
  if (!succeeded) {
    if (meant_fd < 0) {
      refuse(errno, "the bytes written cannot be kept to be read back: " + error_words(errno));
    } else {
      refuse_after(run, "the file cannot be written");
    }
    failure = errno;
    run_mtools("mdel", state.work_fd, offset, {temporary});
  } else {
    ImageLookupResult found;
    std::vector<std::string> attributes;
    forget_listing(drive, levels);
    if (look_up(drive, state.work_fd, levels, &found) && found.existing == levels.size()) {
      // The new file keeps what DOS's attributes say of the old one.
      if (!attributes_of(state.work_fd, offset, target, &attributes)) {
        refuse(EIO, "the attributes of the old file cannot be read");
        failure = errno;
        run_mtools("mdel", state.work_fd, offset, {temporary});
        succeeded = false;
      }
    }
    if (succeeded && !attributes.empty()) {
      // mdel would ask before removing a read-only or system file: it is asked nothing.
      run = run_mtools("mattrib", state.work_fd, offset, {"-r", "-s", "-h", target});
      if (run.status != 0) {
        refuse_after(run, "the attributes of the old file cannot be cleared");
        failure = errno;
        run_mtools("mdel", state.work_fd, offset, {temporary});
        succeeded = false;
      }
    }
    if (succeeded && found.existing == levels.size()) {
      run = run_mtools("mdel", state.work_fd, offset, {target});
      if (run.status != 0) {
        refuse_after(run, "the old file cannot be removed");
        failure = errno;
        run_mtools("mdel", state.work_fd, offset, {temporary});
        succeeded = false;
      }
    }
    if (succeeded) {
      run = run_mtools("mren", state.work_fd, offset, {temporary, target});
      if (run.status != 0) {
        // The old file is gone and the new one is not in its place: this copy must not become
        // the image.
        refuse_after(run, "the file cannot be put in place");
        failure = errno;
        state.broken = true;
        succeeded = false;
      }
    }
    if (succeeded && !attributes.empty()) {
      std::vector<std::string> arguments = attributes;
      arguments.push_back(target);
      run = run_mtools("mattrib", state.work_fd, offset, arguments);
      if (run.status != 0) {
        // The new file stands without the old one's attributes: not what this step makes.
        refuse_after(run, "the attributes of the old file cannot be kept");
        failure = errno;
        state.broken = true;
        succeeded = false;
      }
    }
  }
  forget_listing(drive, levels);
  if (succeeded) {
    note_written_file(drive, levels, meant_fd);
  } else if (meant_fd >= 0) {
    ::close(meant_fd);
  }
  // Once mcopy has run, a failure may have left anything of the change in the copy.
  const bool ended = succeeded ? end_change(drive, true) : end_failed_change(drive);
  if (!succeeded) errno = failure;
  return ended;
}

}  // namespace razadaruz
