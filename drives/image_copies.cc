#include "drives/image_copies.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/host_files.h"

namespace razadaruz {

namespace {

// How much of a copy that goes to the disk is made before the host is set writing it out.
constexpr off_t write_behind_bytes = off_t{8} << 20;

// Copies `length` bytes at `from_offset` of `from` to `to_offset` of `to`: by the kernel where
// it can, else through a buffer. With `written_out`, each piece of write_behind_bytes is set
// going to the disk as soon as it is copied, so that the disk writes while the copy goes on.
bool copy_range(int from, off_t from_offset, int to, off_t to_offset, off_t length,
                bool written_out) {
  loff_t in = from_offset;
  loff_t out = to_offset;
  off_t left = length;
  const off_t piece = written_out ? write_behind_bytes : length;
  while (left > 0) {
    const ssize_t copied =
        ::copy_file_range(from, &in, to, &out, static_cast<size_t>(std::min(left, piece)), 0);
    if (copied > 0) {
      left -= copied;
      if (written_out) start_writing_out(to, out - copied, copied);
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
    if (written_out) write_out_completed_pieces(to, out, got, write_behind_bytes);
  }
  return true;
}

// Copies the stretches of data of `from` between `offset` and `end` to `to`, `offset` landing
// at `at` in `to`, so that holes stay holes; `to` then spans at least `at + end - offset` bytes
// (exactly, when `exact`). With `written_out`, the copy goes to the disk as it is made.
bool copy_data_of(int from, off_t offset, off_t end, int to, off_t at = 0, bool exact = true,
                  bool written_out = false) {
  off_t data = offset;
  while (data < end) {
    data = ::lseek(from, data, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      return false;
    }
    if (data >= end) break;
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > end) hole = end;
    if (!copy_range(from, data, to, at + data - offset, hole - data, written_out)) return false;
    data = hole;
  }
  struct stat status {};
  if (!exact && ::fstat(to, &status) == 0 && status.st_size >= at + end - offset) return true;
  return ::ftruncate(to, at + end - offset) == 0;
}

}  // namespace

bool reflink_whole_file(int from, int to) {
  return ::ioctl(to, FICLONE, from) == 0;
}

bool copy_whole_file(int from, int to, off_t size) {
  if (reflink_whole_file(from, to)) return true;
  return copy_data_of(from, 0, size, to);
}

bool copy_file_part(int from, off_t offset, off_t length, int to, bool written_out) {
  // A reflink of the range where the file system offers one and the range lies on its blocks.
  struct file_clone_range range {};
  range.src_fd = from;
  range.src_offset = static_cast<uint64_t>(offset);
  range.src_length = static_cast<uint64_t>(length);
  range.dest_offset = 0;
  if (::ioctl(to, FICLONERANGE, &range) == 0) return ::ftruncate(to, length) == 0;
  return copy_data_of(from, offset, offset + length, to, 0, true, written_out);
}

bool copy_file_part_to(int from, off_t offset, off_t length, int to, off_t at) {
  return copy_data_of(from, offset, offset + length, to, at, false);
}

uint64_t room_for_copy_of(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return 0;
  return static_cast<uint64_t>(status.st_blocks) * 512;
}

bool room_in_folder(const std::string& folder, uint64_t* bytes) {
  struct statvfs status {};
  if (::statvfs(folder.c_str(), &status) != 0) return false;
  *bytes = static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
  return true;
}

int unnamed_file_in(const std::string& folder) {
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

std::string temporary_folder() {
  const char* temporary = std::getenv("TMPDIR");
  return temporary != nullptr && *temporary == '/' ? temporary : "/tmp";
}

int unnamed_file_near(const std::string& folder) {
  int fd = unnamed_file_in(folder);
  if (fd >= 0) return fd;
  const std::string elsewhere = temporary_folder();
  fd = unnamed_file_in(elsewhere);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a name of its own, gone at once.
  std::string name = elsewhere + "/razadaruz-disk-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace razadaruz
