// The DOS drives of the host, as one include: the drive map and current directories
// (dos_drive_map.h), DOS paths and their lookup (dos_paths.h), and the files on the drives
// (dos_files.h).
#pragma once

#include "platform/dos_drive_map.h"
#include "platform/dos_files.h"
#include "platform/dos_paths.h"
