// The DOS drives of the host, as one include: the drive map and current directories
// (dos_drive_map.h), DOS paths and their lookup (dos_paths.h), the files on the drives
// (dos_files.h), the drives that are disk images (disk_image_drive.h) and the commands on the
// drives (drive_command.h).
#pragma once

#include "drives/command_locks.h"
#include "drives/disk_image_drive.h"
#include "drives/drive_command.h"
#include "drives/dos_drive_map.h"
#include "drives/dos_files.h"
#include "drives/dos_paths.h"
