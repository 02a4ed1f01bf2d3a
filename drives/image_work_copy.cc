#include "drives/image_work_copy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "drives/disk_image_drive.h"
#include "drives/image_listing.h"
#include "drives/image_write_back.h"
#include "host/folder_lock.h"
#include "host/host_files.h"
#include "host/open_file_holders.h"
#include "host/safe_replacement.h"

namespace razadaruz {

namespace {

// Copies `length` bytes at `offset` of `from` to the same place of `to`: by the kernel where
// it can, else through a buffer.
bool copy_range(int from, int to, off_t offset, off_t length) {
  loff_t in = offset;
  loff_t out = offset;
  off_t left = length;
  while (left > 0) {
    const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(left), 0);
    if (copied > 0) {
      left -= copied;
      continue;
    }
    if (copied < 0 && errno == EINTR) continue;
    if (copied == 0 ||
        (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
      if (copied == 0) errno = EIO;
      return false;
    }
    break;
  }
  char buffer[1 << 16];
  while (left > 0) {
    const ssize_t got =
        ::pread(from, buffer, static_cast<size_t>(std::min<off_t>(left, sizeof buffer)), in);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, buffer + done, static_cast<size_t>(got - done), out);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
      out += put;
    }
    in += got;
    left -= got;
  }
  return true;
}

// Puts the copy of `drive` in place of its image. Gives false with the reason in `reason`.
bool put_in_place(ImageDrive& state, std::string* reason) {
  if (state.broken) {
    *reason = "a change to it could not be completed";
    drop_work_copy(state);
    return false;
  }
  // An image in a format of its own takes the changes of its raw disk in a copy of its own.
  if (needs_qemu(state.layout.format) && !write_back_changes(state, reason)) {
    drop_work_copy(state);
    return false;
  }
  bool flushed = ::fsync(state.work_fd) == 0;
  if (flushed && !state.work_named) {
    // Named only now, for the rename; whatever stands at the name is unlinked as a name.
    const std::string unnamed = "/proc/self/fd/" + std::to_string(state.work_fd);
    struct stat left {};
    if (::lstat(state.work_path.c_str(), &left) == 0 && !S_ISDIR(left.st_mode)) {
      ::unlink(state.work_path.c_str());
    }
    flushed = ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, state.work_path.c_str(),
                       AT_SYMLINK_FOLLOW) == 0;
    state.work_named = flushed;
  }
  const int failure = errno;
  const bool closed = ::close(state.work_fd) == 0;
  state.work_fd = -1;
  if (!flushed) errno = failure;
  if (!flushed || !closed || ::rename(state.work_path.c_str(), state.path.c_str()) != 0) {
    *reason = std::strerror(errno);
    drop_work_copy(state);
    return false;
  }
  note_commit();
  if (needs_qemu(state.layout.format)) written_back_in_place(state.path);
  // Renamed: there is no copy left to remove, and the listings hold for the new image.
  state.work_path.clear();
  state.work_named = false;
  sync_host_folder(folder_of(state.path));
  std::vector<Listing> listings = std::move(state.listings);
  drop_work_copy(state);
  state.listings = std::move(listings);
  ::stat(state.path.c_str(), &state.listed_file);
  return true;
}

}  // namespace

bool copy_whole_file(int from, int to, off_t size) {
  if (::ioctl(to, FICLONE, from) == 0) return true;
  off_t data = 0;
  while (data < size) {
    data = ::lseek(from, data, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      return false;
    }
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (!copy_range(from, to, data, hole - data)) return false;
    data = hole;
  }
  return ::ftruncate(to, size) == 0;
}

void drop_work_copy(ImageDrive& state) {
  if (state.work_fd >= 0) ::close(state.work_fd);
  state.work_fd = -1;
  if (state.work_named) ::unlink(state.work_path.c_str());
  state.work_path.clear();
  state.work_named = false;
  state.changed = false;
  state.broken = false;
  state.listings.clear();
  unlock_folder(&state.lock);
}

std::string image_write_refusal(int drive, int* error_number) {
  const std::string& path = images[drive].path;
  FileHolder holder;
  if (find_writing_holder(path, &holder)) {
    if (error_number != nullptr) *error_number = EBUSY;
    return "the disk image is held open for writing by process " + std::to_string(holder.pid) +
           " (" + holder.command + ")";
  }
  // An image its user may not write is a write-protected disk, though its folder would take
  // the copy that replaces it.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && refused_access(errno)) {
    if (error_number != nullptr) *error_number = errno;
    return "the disk image cannot be written: " + std::string(std::strerror(errno));
  }
  return "";
}

bool begin_change(int drive) {
  ImageDrive& state = images[drive];
  if (state.work_fd >= 0) return true;
  // Another partition of the same image, changed in the command under way: its copy is this
  // drive's too, so that the image that ends the command holds the changes of both.
  for (int other = 0; other < image_drive_count; ++other) {
    const ImageDrive& sibling = images[other];
    if (other == drive || sibling.work_fd < 0 || sibling.path != state.path) continue;
    std::string error;
    if (!lock_folder(folder_of(state.path), &state.lock, &error)) return refuse(EBUSY, error);
    state.work_fd = ::fcntl(sibling.work_fd, F_DUPFD_CLOEXEC, 0);
    if (state.work_fd < 0) {
      const int error_number = errno;
      unlock_folder(&state.lock);
      return refuse(error_number, std::strerror(error_number));
    }
    state.work_path = sibling.work_path;
    state.work_named = false;  // the name, if any, is the sibling's to remove
    state.changed = false;
    state.broken = false;
    return true;
  }
  int refusal_error = 0;
  const std::string refusal = image_write_refusal(drive, &refusal_error);
  if (!refusal.empty()) return refuse(refusal_error, refusal);
  std::string error;
  if (!lock_folder(folder_of(state.path), &state.lock, &error)) return refuse(EBUSY, error);
  const int image_fd = ::open(state.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status;
  if (image_fd < 0 || ::fstat(image_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error_number = image_fd < 0 ? errno : EINVAL;
    if (image_fd >= 0) ::close(image_fd);
    unlock_folder(&state.lock);
    return refuse(error_number, std::strerror(error_number));
  }
  // Another run may have replaced the image since it was last listed, while this one waited
  // for the lock: the copy is of the image as it is now.
  check_listings(drive, image_fd);
  const size_t slash = state.path.find_last_of('/');
  state.work_path = folder_of(state.path) + "/." + state.path.substr(slash + 1) + ".razadaruz.tmp";
  // The copy has no name until it is put in place, so that a run killed meanwhile leaves
  // nothing beside the image; where the folder's file system has no unnamed files, it is named
  // at once. What a killed run left at the name goes in either case.
  int work_fd = ::open(folder_of(state.path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  struct stat left {};
  if (work_fd >= 0 && ::lstat(state.work_path.c_str(), &left) == 0) {
    if (S_ISDIR(left.st_mode)) {
      ::close(work_fd);  // the name could not be taken at the end: this fails now, as below
      work_fd = -1;
    } else {
      ::unlink(state.work_path.c_str());
    }
  }
  if (work_fd < 0) {
    work_fd = create_new_host_file(state.work_path, 0600);
    state.work_named = work_fd >= 0;
  }
  if (work_fd >= 0) {
    // The image keeps its owner where this run may give it, and its access in any case.
    [[maybe_unused]] const int owner_kept = ::fchown(work_fd, status.st_uid, status.st_gid);
    ::fchmod(work_fd, status.st_mode & 07777);
  }
  // An image in a format of its own is changed in a copy of its raw disk.
  int source_fd = image_fd;
  off_t source_size = status.st_size;
  std::string raw_error;
  if (work_fd >= 0 && needs_qemu(state.layout.format) &&
      !raw_disk_to_copy(state, &source_fd, &source_size, &raw_error)) {
    ::close(image_fd);
    ::close(work_fd);
    drop_work_copy(state);
    return refuse(EIO, "the disk image cannot be read: " + raw_error);
  }
  if (work_fd < 0 || !copy_whole_file(source_fd, work_fd, source_size)) {
    const int error_number = errno;
    ::close(image_fd);
    if (work_fd >= 0) ::close(work_fd);
    drop_work_copy(state);
    return refuse(error_number,
                  "the disk image cannot be copied: " + std::string(std::strerror(error_number)));
  }
  ::close(image_fd);
  state.work_fd = work_fd;
  state.changed = false;
  state.broken = false;
  return true;
}

bool end_change(int drive, bool succeeded) {
  ImageDrive& state = images[drive];
  if (succeeded) state.changed = true;
  if (state.in_command) return succeeded;
  if (!succeeded || !state.changed) {
    drop_work_copy(state);
    return false;
  }
  std::string reason;
  if (!put_in_place(state, &reason))
    return refuse(EIO, "the disk image cannot be replaced: " + reason);
  return true;
}

void begin_image_command(int drive) {
  images[drive].in_command = true;
}

bool end_image_command(int drive, DriveCommandFailure* failure) {
  ImageDrive& state = images[drive];
  state.in_command = false;
  if (state.work_fd < 0) return true;
  // The drives that share this image's copy (its other partitions) end with it.
  for (int other = 0; other < image_drive_count; ++other) {
    ImageDrive& sibling = images[other];
    if (other == drive || sibling.work_fd < 0 || sibling.path != state.path) continue;
    state.changed = state.changed || sibling.changed;
    state.broken = state.broken || sibling.broken;
    state.work_named = state.work_named || sibling.work_named;
    sibling.work_named = false;
    drop_work_copy(sibling);
  }
  if (!state.changed) {
    drop_work_copy(state);
    return true;
  }
  std::string reason;
  if (put_in_place(state, &reason)) return true;
  *failure = DriveCommandFailure{state.path, reason};
  return false;
}

}  // namespace razadaruz
