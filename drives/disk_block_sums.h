// Sums of the blocks of a raw disk's stretches of data, so that the blocks a command changed
// can be told afterwards without a copy of the disk as it was. Each sum mixes every word of
// its block through steps that are each one-to-one, so that a change of any one word always
// changes the sum; the seed is drawn anew for each run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "drives/qemu_image.h"

namespace razadaruz {

// The block a change is counted in.
inline constexpr size_t summed_block_bytes = 4096;

struct BlockSums {
  struct Stretch {
    off_t offset = 0;            // where the stretch of data begins, a block's start
    std::vector<uint64_t> sums;  // one for each block from there
  };
  std::vector<Stretch> stretches;  // in order, apart
  off_t size = 0;                  // the disk's bytes
};

// Sums the blocks of the stretches of data of the raw disk `fd`.
bool sum_disk_blocks(int fd, BlockSums* sums, std::string* error);

// The ranges of whole blocks of `fd` (the disk `sums` was taken of, changed since by writes
// only) whose bytes no longer have the sums they had; and `sums` brought up to date.
bool changed_disk_blocks(int fd, BlockSums* sums, std::vector<ByteRange>* ranges,
                         std::string* error);

}  // namespace razadaruz
