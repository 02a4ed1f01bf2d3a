/*
 * Keeps the table of image drives and the last refusal, which all of them share. A failing
 * operation records its errno and words through refuse or refuse_after, and image_refusal_reason
 * hands the words back to a caller that shows the same errno. The other functions make host files
 * for an image's bytes, drop what was read from it and spell its paths for mtools.
 */
#include "drives/image_drive_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/disk_image_drive.h"
#include "drives/image_copies.h"
#include "host/host_files.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// The last refusal of an image's own, and the errno it left.
int refusal_errno = 0;
std::string refusal_text;

}  // namespace

ImageDrive images[image_drive_count];

bool refuse(int error_number, const std::string& text) {
  refusal_errno = error_number;
  refusal_text = text;
  // Set last, so that copying the text cannot leave another value in errno.
  errno = error_number;
  return false;
}

std::string reason_after(const MtoolsRun& run, const char* fallback) {
  const std::string complaint = mtools_complaint(run, fallback);
  // What mtools said is shown escaped: a name it quotes is the image's, not this program's.
  return complaint.find("full") != std::string::npos ? std::strerror(ENOSPC)
                                                     : escaped_text(complaint);
}

bool refuse_after(const MtoolsRun& run, const char* fallback) {
  const bool full = mtools_complaint(run, fallback).find("full") != std::string::npos;
  return refuse(full ? ENOSPC : EIO, reason_after(run, fallback));
}

int unnamed_host_file(const ImageDrive& state) {
  return unnamed_file_near(folder_of(state.path));
}

int reopen_for_reading(const ImageDrive& state, int fd) {
  // Opening through /proc gives a file offset of its own, which dup would share with `fd`.
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const int again = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (again >= 0) return again;
  // Without /proc the bytes are copied.
  struct stat status {};
  const int copy = unnamed_host_file(state);
  if (copy < 0 || ::fstat(fd, &status) != 0 || !copy_file_part(fd, 0, status.st_size, copy)) {
    // close may change errno, so the cause of the failure is saved around it.
    const int error_number = errno;
    if (copy >= 0) ::close(copy);
    errno = error_number;
    return -1;
  }
  return copy;
}

void forget_listings(ImageDrive& state) {
  state.listings.clear();
  state.found_files.clear();
  // ReadFile does not close its descriptor itself, so each is closed before the list is emptied.
  for (const ReadFile& file : state.read_files)
    ::close(file.fd);
  state.read_files.clear();
}

std::string mtools_path(const std::vector<std::string>& levels, size_t count) {
  std::string path = "::/";
  // With levels LQ50 and GSS, a count of 1 gives "::/LQ50" and 0 gives the root, "::/"; `count`
  // must not exceed the number of levels.
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) path += '/';
    path += levels[i];
  }
  return path;
}

std::string image_drive_format(int drive) {
  const bool image = drive >= 0 && drive < image_drive_count && !images[drive].path.empty();
  return image ? image_format_name(images[drive].layout.format) : "";
}

bool image_refusal_reason(int error_number, std::string* reason) {
  // Zero is turned away because refusal_errno is also zero before the first refusal.
  if (error_number == 0 || error_number != refusal_errno || refusal_text.empty()) return false;
  *reason = refusal_text;
  return true;
}

}  // namespace razadaruz
