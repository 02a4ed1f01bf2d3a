// The raw disk of an image in a format of its own (see qemu_image.h): its bytes converted once
// into an unnamed host file, which mtools reads, and from which the copy of a command that
// changes the image starts. A view holds while the image stays the file it was made from.
#pragma once

#include <string>

#include "drives/disk_block_sums.h"
#include "drives/image_format.h"

namespace razadaruz {

// The descriptor of the raw disk of the image at the absolute path `path`, of `format`: the
// view made before, when the image is still that file, else one made now. The view stays
// this layer's to close. -1, with the reason in `error`, when it cannot be made.
int raw_view_of(const std::string& path, ImageFormat format, std::string* error);

// The raw disk of the image at `path`, open as `fd`: `fd` itself for a raw image or a fixed
// VHD, else its view (not the caller's to close); its format in `format`. -1, with what was
// found in `error`, for a container the drives do not take, and for one that needs qemu-utils
// when they are not installed.
int raw_disk_of_image(const std::string& path, int fd, ImageFormat* format, std::string* error);

// Hands the view of `path` (made now if it does not hold) over to a command that changes it:
// its descriptor, now the caller's, and the sums of its blocks as it was made. False, with the
// reason, when no view can be made.
bool take_raw_view(const std::string& path, ImageFormat format, int* fd, BlockSums* sums,
                   std::string* error);

// Makes `fd`, the raw disk of the image at `path` as that file now is, with the sums of its
// blocks, its view; the layer takes `fd` over.
void adopt_raw_view(const std::string& path, int fd, BlockSums sums);

}  // namespace razadaruz
