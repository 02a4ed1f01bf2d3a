// A command on an image in a format of its own (see qemu_image.h): the command changes the
// image's raw disk, its view (image_raw_view.h), which it takes over; when it ends, the image
// is copied beside itself, the blocks of the disk the command changed (told by their sums) are
// written into that copy through qemu-io and read back, and the copy is renamed over the image
// as a raw image's copy is; the changed disk is then the new image's view. A command that does
// not end so leaves no view behind: the next reads make one anew. The rest of the image (its
// format, options, snapshots, compressed or unallocated clusters, backing file) is left as it was;
// for the files of the image drives.
#pragma once

#include <sys/types.h>

#include <string>

#include "drives/image_drive_state.h"

namespace razadaruz {

// Opens the raw disk of the image of `state`, for reading outside a command: its view, not the
// caller's to close. False, refused with the reason (see image_drive_state.h), when none can
// be made.
bool open_raw_view(const ImageDrive& state, int* fd);

// The raw disk of the image of `state` for the command that begins to change it: a descriptor
// of the caller's own, or -1 with the reason in `error`.
int take_raw_disk(const ImageDrive& state, std::string* error);

// Makes the copy that is renamed over the image of `state`: the image copied to
// `state.work_path`, with what the command changed written into it and read back, and the
// copy checked by qemu-img where it checks the format. On success `state.work_fd` is that
// copy, named, and the raw disk the command changed waits to become the image's view.
bool write_back_changes(ImageDrive& state, std::string* reason);

// Once the copy is renamed over the image at `path`: the raw disk that waited becomes its view.
void written_back_in_place(const std::string& path);

}  // namespace razadaruz
