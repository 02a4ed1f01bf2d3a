// Telling whether a host file is a disk image a DOS drive can be, and where in it the drive's
// FAT file system lies: a floppy image (a FAT boot sector at its start) or a hard-disk image
// whose MBR partition table holds a FAT partition.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "drives/image_format.h"

namespace razadaruz {

// Where the file system of a disk image lies.
struct DiskImageLayout {
  uint64_t offset = 0;  // the byte offset of the FAT file system in the image file
  uint64_t length = 0;  // the bytes the file system spans
  int partition = 0;    // the MBR entry used (1 to 4); 0 for an image without a partition table
  ImageFormat format = ImageFormat::raw;  // the container; offsets are in its raw disk
  // What `mdir -a -f ::/` listed of the file system's root when a raw image was probed, and
  // the file as it was then, so that the drive need not list its root again while the file
  // stays as it was; "" when there is none.
  std::string root_listing{};
  struct stat probed_file {};
};

// Probes the regular host file `path` as a disk image, its format told from its own bytes (see
// image_format.h; the formats of their own through qemu-img, refused when qemu-utils is not
// installed), then its disk: a FAT boot sector at offset 0, or an
// MBR whose first FAT partition (types 01h, 04h, 06h, 0Bh, 0Ch, 0Eh) holds the drive, or the
// entry `partition` (1 to 4) when it is not 0. Gives false, with what was found in `error`,
// for anything else and for a truncated image (a partition or file system reaching past the
// end of the file).
bool probe_disk_image(const std::string& path, int partition, DiskImageLayout* layout,
                      std::string* error);

// The part of probe_disk_image that reads the open file `fd` alone: its first sector, the MBR
// entry and the partition's boot sector, and whether the file system lies whole within the
// file. It does not ask mtools whether it reads the file system, which probe_disk_image does
// last: for an image mtools reads, both give the same layout or refuse for the same reason.
bool probe_disk_image_sectors(int fd, int partition, DiskImageLayout* layout, std::string* error);

}  // namespace razadaruz
