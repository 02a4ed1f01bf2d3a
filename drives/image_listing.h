// The listings of a disk image's directories, read through mdir and kept until the image
// changes, and the lookups of DOS levels over them; for the files of the image drives (see
// image_drive_state.h).
#pragma once

#include <string>
#include <vector>

#include "drives/disk_image_drive.h"
#include "drives/mtools_output.h"

namespace razadaruz {

// What a directory of an image held when it was last listed.
struct Listing {
  std::string directory;  // "::/LQ50"
  std::vector<ImageEntry> entries;
};

// Takes the root listing of `layout` (see disk_image_probe.h) as the first listing of `drive`,
// its image `path`, when the file is still as it was probed.
void take_probed_listing(int drive, const std::string& path, const DiskImageLayout& layout);

// Drops the listings of `drive` when the image they were read from is no longer what it was.
void check_listings(int drive, int fd);

// The entries of the directory `directory` ("::/LQ50") of the image of `drive`, read through
// the open file system `fd`; null when it cannot be listed.
const std::vector<ImageEntry>* list_directory(int drive, int fd, const std::string& directory);

// Looks the levels up on the image of `drive` through the open file system `fd`; false when a
// directory on the way cannot be listed.
bool look_up(int drive, int fd, const std::vector<std::string>& levels, ImageLookupResult* result);

}  // namespace razadaruz
