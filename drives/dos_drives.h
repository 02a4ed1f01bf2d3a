// The DOS drives of the host, as one include: the drive map and current directories
// (dos_drive_map.h), DOS paths and their lookup (dos_paths.h), the files on the drives
// (dos_files.h), and the drives that are disk images with their commands (disk_image_drive.h).
#pragma once

#include "drives/command_locks.h"
#include "drives/disk_image_drive.h"
#include "drives/dos_drive_map.h"
#include "drives/dos_files.h"
#include "drives/dos_paths.h"
