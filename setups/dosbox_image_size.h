// Whether DOSBox 0.74 mounts a hard-disk image as it stands, and the -size that makes it mount
// one it refuses. DOSBox 0.74 takes a raw image's geometry from its size alone: 16 heads and
// 63 sectors of 512 bytes a cylinder, the image a whole number of cylinders and under 2^32
// sectors; -size 512,63,16,CYLINDERS mounts any other image under 2^32 sectors, and nothing
// mounts a larger one ("Can't create drive from file").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setups/emulator_setup.h"

namespace razadaruz {

// How DOSBox 0.74 takes a hard-disk image of some size.
enum class DosboxImageFit {
  as_it_stands,  // a whole number of cylinders: imgmount needs no -size
  with_size,     // imgmount needs -size 512,63,16,`cylinders`
  none,          // too large for DOSBox 0.74, with or without -size
};

struct DosboxImageGeometry {
  DosboxImageFit fit;
  uint64_t sectors;    // the image's whole 512-byte sectors
  uint64_t cylinders;  // of 16 heads and 63 sectors, the last one filled out
};

// The geometry DOSBox 0.74 gives an image of `bytes` bytes.
DosboxImageGeometry dosbox074_image_geometry(uint64_t bytes);

// The -size option of imgmount for `cylinders`: "-size 512,63,16,CYLINDERS".
std::string dosbox074_size_option(uint64_t cylinders);

// For each hard-disk imgmount line of [autoexec] that has no -size and names an image
// DOSBox 0.74 cannot mount as it stands, what to say: the line with the -size that fits, or
// that none does. A path is read as DOSBox 0.74 reads it (`home` for "~", a relative path from
// `working_directory`); an image that cannot be looked at is left to the rest of the run.
std::vector<std::string> dosbox074_image_advice(const EmulatorSetup& setup, const char* home,
                                                const std::string& working_directory);

}  // namespace razadaruz
