#include "drives/image_raw_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "drives/image_copies.h"
#include "drives/qemu_image.h"
#include "host/host_files.h"

namespace razadaruz {

namespace {

// One view, and the file it was made from as stat saw it then.
struct View {
  std::string path;
  struct stat made_from {};
  int fd = -1;
  BlockSums sums;
};

std::vector<View>& views() {
  static std::vector<View> list;
  return list;
}

View* view_of(const std::string& path) {
  for (View& view : views()) {
    if (view.path == path) return &view;
  }
  return nullptr;
}

// Puts `fd` as the view of `path`, made from the file `status` describes; the view it replaces
// is closed only now, so that a new view never takes the number of the old one.
void set_view(const std::string& path, const struct stat& status, int fd, BlockSums sums) {
  View* view = view_of(path);
  if (view == nullptr) {
    views().push_back(View{path, status, fd, std::move(sums)});
    return;
  }
  const int old = view->fd;
  view->fd = fd;
  view->made_from = status;
  view->sums = std::move(sums);
  if (old >= 0) ::close(old);
}

}  // namespace

int raw_view_of(const std::string& path, ImageFormat format, std::string* error) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    *error = std::string("it cannot be examined: ") + std::strerror(errno);
    return -1;
  }
  View* view = view_of(path);
  if (view != nullptr && view->fd >= 0 && same_file_state(status, view->made_from)) return view->fd;
  uint64_t disk_bytes = 0;
  if (!examine_qemu_image(path, format, &disk_bytes, error)) return -1;
  const int fd = unnamed_file_near(folder_of(path));
  if (fd < 0) {
    *error = std::string("no file can hold its raw disk: ") + std::strerror(errno);
    return -1;
  }
  BlockSums sums;
  if (!convert_to_raw(path, format, fd, disk_bytes, error) || !sum_disk_blocks(fd, &sums, error)) {
    ::close(fd);
    return -1;
  }
  set_view(path, status, fd, std::move(sums));
  return fd;
}

int raw_disk_of_image(const std::string& path, int fd, ImageFormat* format, std::string* error) {
  *format = ImageFormat::raw;
  struct stat status {};
  std::string what_it_is;
  // What is no regular file is for the disk probe to refuse.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return fd;
  if (!tell_image_format(fd, format, &what_it_is)) {
    *error = "it is " + what_it_is;
    return -1;
  }
  if (!needs_qemu(*format)) return fd;
  if (!qemu_installed()) {
    *error = std::string("it is a ") + image_format_name(*format) +
             " image, reached only through qemu-img and qemu-io, which are not installed "
             "(Debian's package " +
             qemu_package + ")";
    return -1;
  }
  return raw_view_of(path, *format, error);
}

bool take_raw_view(const std::string& path, ImageFormat format, int* fd, BlockSums* sums,
                   std::string* error) {
  if (raw_view_of(path, format, error) < 0) return false;
  View* view = view_of(path);
  *fd = view->fd;
  *sums = std::move(view->sums);
  view->fd = -1;
  view->sums = BlockSums{};
  return true;
}

void adopt_raw_view(const std::string& path, int fd, BlockSums sums) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    ::close(fd);
    return;
  }
  set_view(path, status, fd, std::move(sums));
}

}  // namespace razadaruz
