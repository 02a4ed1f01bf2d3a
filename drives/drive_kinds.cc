#include "drives/drive_kinds.h"

#include "drives/disk_image_drive.h"
#include "drives/overlay_folder_drive.h"

namespace razadaruz {

// One row for each kind of drive: the kind a drive was mapped as.
const DriveKind& kind_of_drive(int drive) {
  if (is_image_drive(drive)) return disk_image_kind;
  if (is_overlay_drive(drive)) return overlay_folder_kind;
  return host_folder_kind;
}

}  // namespace razadaruz
