#include "drives/image_write_back.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "drives/image_raw_view.h"
#include "drives/image_work_copy.h"
#include "drives/qemu_image.h"
#include "host/safe_replacement.h"

namespace razadaruz {

namespace {

// The bytes compared at once, and the block a change is counted in.
constexpr size_t chunk_bytes = 1 << 20;
constexpr size_t block_bytes = 4096;

// The raw disk changed by the command last written back, and its image.
int waiting_fd = -1;
std::string waiting_path;

void drop_waiting() {
  if (waiting_fd >= 0) ::close(waiting_fd);
  waiting_fd = -1;
  waiting_path.clear();
}

bool read_whole(int fd, char* bytes, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      std::memset(bytes + done, 0, size - done);  // past the end reads as zeros
      return true;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

// Adds the block at `offset` of `length` bytes to `ranges`, joining it to the last one when
// they meet.
void add_block(std::vector<ByteRange>* ranges, uint64_t offset, uint64_t length) {
  if (!ranges->empty() && ranges->back().offset + ranges->back().length == offset) {
    ranges->back().length += length;
  } else {
    ranges->push_back(ByteRange{offset, length});
  }
}

// The ranges in which `changed` differs from `base`, block by block, over the stretches of
// data of `changed`: a copy of `base` that only writes have changed holds data wherever
// `base` does.
bool changed_ranges(int base, int changed, std::vector<ByteRange>* ranges, std::string* error) {
  struct stat base_status {};
  struct stat changed_status {};
  if (::fstat(base, &base_status) != 0 || ::fstat(changed, &changed_status) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (base_status.st_size != changed_status.st_size) {
    *error = "the changed copy of its disk is not the size of its disk";
    return false;
  }
  const off_t size = changed_status.st_size;
  std::vector<char> old_bytes(chunk_bytes);
  std::vector<char> new_bytes(chunk_bytes);
  for (off_t data = 0; data < size;) {
    data = ::lseek(changed, data, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;
      *error = std::strerror(errno);
      return false;
    }
    off_t hole = ::lseek(changed, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    for (off_t at = data; at < hole;) {
      const size_t length = static_cast<size_t>(std::min<off_t>(chunk_bytes, hole - at));
      if (!read_whole(base, old_bytes.data(), length, at) ||
          !read_whole(changed, new_bytes.data(), length, at)) {
        *error = std::string("its disk cannot be read: ") + std::strerror(errno);
        return false;
      }
      for (size_t block = 0; block < length; block += block_bytes) {
        const size_t bytes = std::min(block_bytes, length - block);
        if (std::memcmp(&old_bytes[block], &new_bytes[block], bytes) != 0) {
          add_block(ranges, static_cast<uint64_t>(at) + block, bytes);
        }
      }
      at += static_cast<off_t>(length);
    }
    data = hole;
  }
  return true;
}

// Copies the image of `state` to its work path, keeping its owner, access and holes; gives the
// copy's descriptor, or -1 with the reason.
int copy_image_beside(const ImageDrive& state, std::string* reason) {
  const int image_fd = ::open(state.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  if (image_fd < 0 || ::fstat(image_fd, &status) != 0) {
    *reason = std::string("the disk image cannot be read: ") + std::strerror(errno);
    if (image_fd >= 0) ::close(image_fd);
    return -1;
  }
  struct stat left {};
  if (::lstat(state.work_path.c_str(), &left) == 0 && !S_ISDIR(left.st_mode)) {
    ::unlink(state.work_path.c_str());
  }
  const int copy = create_new_host_file(state.work_path, 0600);
  if (copy >= 0) {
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

bool raw_disk_to_copy(const ImageDrive& state, int* fd, off_t* size, std::string* error) {
  *fd = raw_view_of(state.path, state.layout.format, error);
  struct stat status {};
  if (*fd < 0) return false;
  if (::fstat(*fd, &status) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  *size = status.st_size;
  return true;
}

bool write_back_changes(ImageDrive& state, std::string* reason) {
  drop_waiting();
  const int base = last_raw_view_of(state.path);
  std::vector<ByteRange> ranges;
  if (base < 0) {
    *reason = "the raw disk it was changed from is gone";
    return false;
  }
  if (!changed_ranges(base, state.work_fd, &ranges, reason)) return false;
  // The raw copy may have had to take the name the image's copy takes.
  if (state.work_named) ::unlink(state.work_path.c_str());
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
  waiting_fd = state.work_fd;
  waiting_path = state.path;
  state.work_fd = copy;
  state.work_named = true;
  return true;
}

void written_back_in_place(const std::string& path) {
  if (waiting_fd < 0 || waiting_path != path) return;
  adopt_raw_view(path, waiting_fd);
  waiting_fd = -1;
  waiting_path.clear();
}

}  // namespace razadaruz
