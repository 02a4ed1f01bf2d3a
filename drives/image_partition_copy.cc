#include "drives/image_partition_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "drives/image_copies.h"
#include "drives/image_format.h"
#include "drives/image_fsck.h"
#include "host/file_cache_release.h"
#include "host/host_files.h"

namespace razadaruz {

namespace {

// Puts `length` bytes before the partition copy `fd` by moving its blocks along, where its
// file system takes the inserted range; false when it cannot.
bool insert_before(int fd, off_t length) {
  struct statvfs file_system {};
  if (::fstatvfs(fd, &file_system) != 0 || file_system.f_bsize == 0 ||
      length % static_cast<off_t>(file_system.f_bsize) != 0) {
    return false;
  }
  return ::fallocate(fd, FALLOC_FL_INSERT_RANGE, 0, length) == 0;
}

}  // namespace

bool partition_alone_fits(int drive) {
  const ImageDrive& state = images[drive];
  if (state.layout.offset == 0 || state.layout.format != ImageFormat::raw) return false;
  for (int other = 0; other < image_drive_count; ++other) {
    if (other != drive && images[other].path == state.path) return false;
  }
  return true;
}

bool copy_partition_alone(ImageDrive& state, int image_fd, const struct stat& status) {
  // The copy that the check of this very image read serves, where it was kept.
  int fd = take_checked_copy(state.path, state.layout, status);
  const bool taken = fd >= 0;
  if (!taken) fd = unnamed_file_in(folder_of(state.path));
  if (fd < 0) return false;
  // The copy becomes the image: it takes the image's owner where this run may give it, and its
  // access in any case.
  [[maybe_unused]] const int owner_kept = ::fchown(fd, status.st_uid, status.st_gid);
  if (::fchmod(fd, status.st_mode & 07777) != 0 ||
      (!taken && !copy_file_part(image_fd, static_cast<off_t>(state.layout.offset),
                                 static_cast<off_t>(state.layout.length), fd, true))) {
    const int error_number = errno;
    ::close(fd);
    errno = error_number;
    return false;
  }
  // The image's partition is not read again: its cached pages go while the command runs,
  // rather than all at once when the copy is renamed over the image.
  release_cached_pages(image_fd, static_cast<off_t>(state.layout.offset),
                       static_cast<off_t>(state.layout.length));
  state.work_fd = fd;
  state.work_layout = state.layout;
  state.work_layout.offset = 0;
  state.work_partition = true;
  state.work_image_status = status;
  return true;
}

bool make_copy_whole(ImageDrive& state, std::string* reason) {
  wait_for_cached_page_releases();
  const int image_fd = ::open(state.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat now {};
  if (image_fd < 0 || ::fstat(image_fd, &now) != 0) {
    *reason = "the disk image cannot be read again: " + error_words(errno);
    if (image_fd >= 0) ::close(image_fd);
    return false;
  }
  // The bytes around the partition are taken from the image now: it must be as it was.
  if (!same_file_state(now, state.work_image_status)) {
    ::close(image_fd);
    *reason = "the disk image was changed by another program while the command ran";
    return false;
  }
  const auto before = static_cast<off_t>(state.layout.offset);
  const auto after = static_cast<off_t>(state.layout.offset + state.layout.length);
  const off_t tail = now.st_size > after ? now.st_size - after : 0;
  bool made = false;
  if (insert_before(state.work_fd, before)) {
    made = copy_file_part_to(image_fd, 0, before, state.work_fd, 0) &&
           copy_file_part_to(image_fd, after, tail, state.work_fd, after);
  } else {
    // A file system that cannot move the blocks takes a new copy, the partition in its place.
    const int whole = unnamed_file_in(folder_of(state.path));
    [[maybe_unused]] const int owner_kept =
        whole >= 0 ? ::fchown(whole, now.st_uid, now.st_gid) : 0;
    made = whole >= 0 && ::fchmod(whole, now.st_mode & 07777) == 0 &&
           copy_file_part_to(image_fd, 0, before, whole, 0) &&
           copy_file_part_to(state.work_fd, 0, after - before, whole, before) &&
           copy_file_part_to(image_fd, after, tail, whole, after);
    const int error_number = errno;
    if (made) {
      ::close(state.work_fd);
      state.work_fd = whole;
    } else if (whole >= 0) {
      ::close(whole);
    }
    errno = error_number;
  }
  if (made) made = ::ftruncate(state.work_fd, now.st_size) == 0;
  if (!made) *reason = "the disk image cannot be made whole again: " + error_words(errno);
  ::close(image_fd);
  if (made) {
    state.work_layout = state.layout;
    state.work_partition = false;
  }
  return made;
}

}  // namespace razadaruz
