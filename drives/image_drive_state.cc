#include "drives/image_drive_state.h"

#include <cerrno>
#include <cstring>

#include "drives/disk_image_drive.h"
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
  errno = error_number;
  return false;
}

bool refuse_after(const MtoolsRun& run, const char* fallback) {
  const std::string complaint = mtools_complaint(run, fallback);
  const bool full = complaint.find("full") != std::string::npos;
  // What mtools said is shown escaped: a name it quotes is the image's, not this program's.
  return refuse(full ? ENOSPC : EIO, full ? std::strerror(ENOSPC) : escaped_text(complaint));
}

std::string mtools_path(const std::vector<std::string>& levels, size_t count) {
  std::string path = "::/";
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
  if (error_number == 0 || error_number != refusal_errno || refusal_text.empty()) return false;
  *reason = refusal_text;
  return true;
}

}  // namespace razadaruz
