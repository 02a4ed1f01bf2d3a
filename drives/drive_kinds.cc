#include "drives/drive_kinds.h"

#include <cerrno>

#include "drives/disk_image_drive.h"

namespace razadaruz {

bool refused_access(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// One row for each kind of drive: the kind a drive was mapped as.
const DriveKind& kind_of_drive(int drive) {
  if (is_image_drive(drive)) return disk_image_kind;
  return host_folder_kind;
}

}  // namespace razadaruz
