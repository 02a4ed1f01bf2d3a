/*
 * Carries what a command changed on an image's raw disk back into the image's own format.
 * take_raw_disk keeps the disk and its block sums in a list looked up by image path;
 * write_back_changes finds the changed ranges by those sums, writes them into a fresh copy of the
 * image and makes that copy the work file. After the rename, written_back_in_place hands the
 * waiting disk and sums over as the view, so the three must run in that order, with the same path
 * text.
 */
#include "drives/image_write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "drives/disk_block_sums.h"
#include "drives/image_raw_view.h"
#include "drives/image_work_copy.h"
#include "drives/qemu_image.h"
#include "host/safe_replacement.h"

namespace razadaruz {

namespace {

// The raw disks commands have taken, by image, with the sums of their blocks as they were.
struct TakenDisk {
  std::string path;
  // Held by the record while the disk waits; -1 when there is none to write back.
  int fd = -1;
  BlockSums sums;
};

std::vector<TakenDisk>& taken_disks() {
  static std::vector<TakenDisk> list;
  return list;
}

// The pointer leads into the vector, so adding a record can make it dangle.
TakenDisk* taken_disk(const std::string& path) {
  for (TakenDisk& disk : taken_disks()) {
    if (disk.path == path) return &disk;
  }
  return nullptr;
}

// Copies the image of `state` to its work path, keeping its owner, access and holes; gives the
// copy's descriptor, or -1 with the reason.
int copy_image_beside(const ImageDrive& state, std::string* reason) {
  // O_NONBLOCK keeps the open from hanging if the path names a pipe.
  const int image_fd = ::open(state.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  if (image_fd < 0 || ::fstat(image_fd, &status) != 0) {
    *reason = std::string("the disk image cannot be read: ") + std::strerror(errno);
    if (image_fd >= 0) ::close(image_fd);
    return -1;
  }
  struct stat left {};
  // lstat looks at a link itself, so a link left under this name is removed, not what it points
  // to.
  if (::lstat(state.work_path.c_str(), &left) == 0 && !S_ISDIR(left.st_mode)) {
    ::unlink(state.work_path.c_str());
  }
  const int copy = create_new_host_file(state.work_path, 0600);
  if (copy >= 0) {
    // The owner is set before the mode because a change of owner can clear the set-user-ID bits.
    // An ordinary user may be refused it, and the copy goes on regardless.
    [[maybe_unused]] const int owner_kept = ::fchown(copy, status.st_uid, status.st_gid);
    ::fchmod(copy, status.st_mode & 07777);
  }
  if (copy < 0 || !copy_whole_file(image_fd, copy, status.st_size)) {
    *reason = std::string("the disk image cannot be copied: ") + std::strerror(errno);
    if (copy >= 0) {
      ::close(copy);
      ::unlink(state.work_path.c_str());
    }
    ::close(image_fd);
    return -1;
  }
  ::close(image_fd);
  return copy;
}

}  // namespace

bool open_raw_view(const ImageDrive& state, int* fd) {
  std::string error;
  *fd = raw_view_of(state.path, state.layout.format, &error);
  return *fd >= 0 || refuse(EIO, "the disk image cannot be read: " + error);
}

int take_raw_disk(const ImageDrive& state, std::string* error) {
  TakenDisk* disk = taken_disk(state.path);
  if (disk == nullptr) {
    taken_disks().push_back(TakenDisk{state.path, -1, {}});
    disk = &taken_disks().back();
  }
  // What an earlier command took and did not put in place is of no use now.
  if (disk->fd >= 0) ::close(disk->fd);
  // Should the take fail, -1 makes write_back_changes refuse.
  disk->fd = -1;
  if (!take_raw_view(state.path, state.layout.format, &disk->fd, &disk->sums, error)) return -1;
  // The caller closes its duplicate when the work file is swapped; the record's descriptor keeps
  // the disk open to become the view.
  const int fd = ::fcntl(disk->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) *error = std::strerror(errno);
  return fd;
}

bool write_back_changes(ImageDrive& state, std::string* reason) {
  TakenDisk* disk = taken_disk(state.path);
  std::vector<ByteRange> ranges;
  if (disk == nullptr || disk->fd < 0) {
    *reason = "the raw disk it was changed from is gone";
    return false;
  }
  if (!changed_disk_blocks(state.work_fd, &disk->sums, &ranges, reason)) return false;
  // The raw disk may have had to take the name the image's copy takes.
  if (state.work_named) ::unlink(state.work_path.c_str());
  // An open descriptor outlives its name, so state.work_fd can still be read below.
  state.work_named = false;
  const int copy = copy_image_beside(state, reason);
  if (copy < 0) return false;
  const char* format = image_format_name(state.layout.format);
  std::string why;
  if (!write_ranges(state.work_path, state.layout.format, state.work_fd, ranges, &why) ||
      !qemu_image_sound(state.work_path, state.layout.format, false, &why)) {
    *reason = std::string("the changes cannot be written into the ") + format + " image: " + why;
    ::close(copy);
    ::unlink(state.work_path.c_str());
    return false;
  }
  ::close(state.work_fd);
  state.work_fd = copy;
  state.work_named = true;
  return true;
}

void written_back_in_place(const std::string& path) {
  TakenDisk* disk = taken_disk(path);
  if (disk == nullptr || disk->fd < 0) return;
  adopt_raw_view(path, disk->fd, std::move(disk->sums));
  // The view has the descriptor now; left here, the next take_raw_disk would close it.
  disk->fd = -1;
  disk->sums = BlockSums{};
}

}  // namespace razadaruz
