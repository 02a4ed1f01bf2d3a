// A command on an image in a format of its own (see qemu_image.h): the command changes a copy
// of the image's raw disk, made from its view (image_raw_view.h); when it ends, the image is
// copied beside itself, the ranges of the disk the command changed are written into that copy
// through qemu-io and read back, and the copy is renamed over the image as a raw image's copy
// is. The rest of the image (its format, options, snapshots, compressed or unallocated
// clusters, backing file) is left as it was; for the files of the image drives.
#pragma once

#include <sys/types.h>

#include <string>

#include "drives/image_drive_state.h"

namespace razadaruz {

// The raw disk a command's copy of the image of `state` starts from: its descriptor (not the
// caller's to close) and size in `fd` and `size`; false with the reason in `error`.
bool raw_disk_to_copy(const ImageDrive& state, int* fd, off_t* size, std::string* error);

// Makes the copy that is renamed over the image of `state`: the image copied to
// `state.work_path`, with what the command changed written into it and read back, and the
// copy checked by qemu-img where it checks the format. On success `state.work_fd` is that
// copy, named, and the raw disk the command changed waits to become the image's view.
bool write_back_changes(ImageDrive& state, std::string* reason);

// Once the copy is renamed over the image at `path`: the raw disk that waited becomes its view.
void written_back_in_place(const std::string& path);

}  // namespace razadaruz
