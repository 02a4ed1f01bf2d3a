// The disk images in formats of their own (VHD dynamic, qcow2, VMDK, VDI), reached only
// through Debian's qemu-utils: qemu-img tells what an image holds, checks it and converts its
// disk to raw bytes, and qemu-io writes ranges of bytes into it. Every program is given the
// format (never left to guess it), runs as run_host_program runs a program, and is given
// absolute paths, so that no name is ever taken for a protocol.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drives/image_format.h"

namespace razadaruz {

// The Debian package that holds qemu-img and qemu-io.
inline constexpr const char* qemu_package = "qemu-utils";

// Whether qemu-img and qemu-io can be found on the PATH.
bool qemu_installed();

// Examines the image at the absolute path `path`, of `format`, through qemu-img: its disk's
// size in bytes, and whether the drives may take it. Gives false, with what was found in
// `error`, for an encrypted image, one whose data lies in other files, a backing file that is
// missing, given by a protocol or a json: name, or whose format is not recorded, and an image
// qemu-img finds faults in (a qcow2 cut short among them).
bool examine_qemu_image(const std::string& path, ImageFormat format, uint64_t* disk_bytes,
                        std::string* error);

// Writes the disk of the image `path` as raw bytes into `raw_fd`, a file of `disk_bytes` bytes
// that reads as zeros; only the disk's data is written, so `raw_fd` stays sparse.
bool convert_to_raw(const std::string& path, ImageFormat format, int raw_fd, uint64_t disk_bytes,
                    std::string* error);

// A range of bytes of a disk.
struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Writes the bytes of `ranges` of the raw disk `raw_fd` to the same places of the disk of the
// image `path`, then reads them back through qemu-img and compares them: false, with the
// reason, when anything differs. The image is changed in place.
bool write_ranges(const std::string& path, ImageFormat format, int raw_fd,
                  const std::vector<ByteRange>& ranges, std::string* error);

// Whether `qemu-img check` finds the image sound, for the formats it checks (qcow2, VMDK,
// VDI); true for the others. `shared` opens it without taking its lock (another process may
// hold it).
bool qemu_image_sound(const std::string& path, ImageFormat format, bool shared, std::string* error);

}  // namespace razadaruz
