// A command on the partition of a raw hard-disk image can change a copy of that partition
// alone: mtools and fsck.fat then take the file system at the copy's start, so that checking it
// needs no copy of its own. When the command ends the copy becomes the whole image again, the
// bytes before and after the partition put around it: by moving its blocks along where the
// host's file system can (an inserted range), else by copying it into a new file. For the files
// of the image drives (see image_drive_state.h).
#pragma once

#include <string>

#include "drives/image_drive_state.h"

namespace razadaruz {

// Whether the command on `drive` may change a copy of its partition alone: a raw image whose
// file system lies in a partition, which no other drive maps.
bool partition_alone_fits(int drive);

// Makes the copy of a command on `state` a copy of its partition alone, in the image's folder:
// from the image open as `image_fd` (as `status` says), taking the image's owner and access.
// False with errno when the copy cannot be made there (it is then made whole, as ever).
bool copy_partition_alone(ImageDrive& state, int image_fd, const struct stat& status);

// Makes the partition copy of `state` the whole image again, the image's other bytes around it,
// when the image is still what it was when the copy was made; the copy's descriptor may change.
// False with why in `reason`.
bool make_copy_whole(ImageDrive& state, std::string* reason);

}  // namespace razadaruz
