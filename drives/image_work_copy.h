// The working copy of a disk image that a command changes: made beside the image when the
// command's first change begins, put in place of the image, whole, when the command ends; for
// the files of the image drives (see image_drive_state.h).
#pragma once

#include <sys/types.h>

#include "drives/drive_command.h"
#include "drives/image_copies.h"
#include "drives/image_drive_state.h"

namespace razadaruz {

// Drops the copy of the command under way on `state`, if any, with its name, its listings and
// its folder's lock.
void drop_work_copy(ImageDrive& state);

// Starts changing the image of `drive`: its copy is made, unless the command under way has
// made it already.
bool begin_change(int drive);

// Ends a change begun by begin_change: outside a command, the change is a command of its own,
// put in place when it succeeded and dropped when it failed.
bool end_change(int drive, bool succeeded);

// Ends a change that failed before it made anything, errno kept. Gives false.
bool fail_change(int drive);

// The image kind's command (see drive_kinds.h): begun, the changes of `drive` go into one copy
// of its image; ended, the copy is put in place of the image when the command changed it.
void begin_image_command(int drive);
bool end_image_command(int drive, DriveCommandFailure* failure);

}  // namespace razadaruz
