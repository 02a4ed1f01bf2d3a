/*
 * Finds which blocks of a disk changed by comparing seeded 64-bit sums instead of bytes.
 * sum_disk_blocks takes the first sums; changed_disk_blocks later sums the disk again, gives the
 * differing ranges and replaces the sums, so it can be called after each round of writes. Both
 * walk only the stretches that hold data, read them in chunks through one buffer, and hand each
 * block's sum to a callback in rising offset order, which the comparison relies on.
 */
#include "drives/disk_block_sums.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

namespace razadaruz {

namespace {

// A whole number of blocks (256), so that a chunk never splits a block and only the disk's end can
// leave a short one.
constexpr size_t chunk_bytes = 1 << 20;
constexpr size_t words_per_block = summed_block_bytes / sizeof(uint64_t);

// Drawn once per process: sums taken under different seeds cannot be compared.
uint64_t run_seed() {
  static const uint64_t seed = [] {
    std::random_device device;
    return uint64_t{device()} << 32 | device();
  }();
  return seed;
}

// One step of a sum: for a given word, one-to-one in `sum`; for a given sum, one-to-one in
// `word`.
uint64_t mix(uint64_t sum, uint64_t word) {
  sum ^= word * 0x9E3779B97F4A7C15ULL;
  sum = sum << 27 | sum >> 37;
  return sum * 0xC2B2AE3D27D4EB4FULL + 0x165667B19E3779F9ULL;
}

uint64_t block_sum(const char* bytes) {
  uint64_t words[words_per_block];
  std::memcpy(words, bytes, sizeof words);
  const uint64_t seed = run_seed();
  uint64_t lanes[4] = {seed, seed ^ 1, seed ^ 2, seed ^ 3};
  // The 512 words split evenly over the four lanes: word 5 goes to lane 1.
  for (size_t i = 0; i < words_per_block; i += 4) {
    for (size_t lane = 0; lane < 4; ++lane)
      lanes[lane] = mix(lanes[lane], words[i + lane]);
  }
  return mix(mix(mix(mix(seed, lanes[0]), lanes[1]), lanes[2]), lanes[3]);
}

bool read_whole(int fd, char* bytes, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      std::memset(bytes + done, 0, size - done);  // past the end reads as zeros
      return true;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

// Calls `each(offset, length)` for the stretches of data of `fd`, widened to whole blocks.
template <typename Each>
bool for_each_stretch(int fd, off_t size, std::string* error, Each each) {
  const off_t block = summed_block_bytes;
  for (off_t data = 0; data < size;) {
    data = ::lseek(fd, data, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;
      *error = std::string("its disk cannot be read: ") + std::strerror(errno);
      return false;
    }
    // Both ends go out to block bounds: data from 5000 to 9000 becomes 4096 to 12288, cut at the
    // disk's end. The next search starts at that end, so stretches never overlap.
    data -= data % block;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    // When no hole can be found, the rest counts as data, which costs reading time but misses
    // nothing.
    if (hole < 0 || hole > size) hole = size;
    hole = std::min(size, (hole + block - 1) / block * block);
    if (!each(data, hole - data)) {
      *error = std::string("its disk cannot be read: ") + std::strerror(errno);
      return false;
    }
    data = hole;
  }
  return true;
}

// Sums the blocks of `length` bytes at `offset`, calling `each(block offset, sum)`.
template <typename Each>
bool sum_stretch(int fd, off_t offset, off_t length, std::vector<char>* buffer, Each each) {
  for (off_t at = offset; at < offset + length;) {
    const size_t size = static_cast<size_t>(std::min<off_t>(chunk_bytes, offset + length - at));
    if (!read_whole(fd, buffer->data(), size, at)) return false;
    for (size_t block = 0; block < size; block += summed_block_bytes) {
      char padded[summed_block_bytes] = {};
      const char* bytes = buffer->data() + block;
      // A short last block is summed as though zeros followed it, so it can be compared with
      // zero_sum too.
      if (size - block < summed_block_bytes) {
        std::memcpy(padded, bytes, size - block);
        bytes = padded;
      }
      each(at + static_cast<off_t>(block), block_sum(bytes));
    }
    at += static_cast<off_t>(size);
  }
  return true;
}

}  // namespace

bool sum_disk_blocks(int fd, BlockSums* sums, std::string* error) {
  *sums = BlockSums{};
  sums->size = ::lseek(fd, 0, SEEK_END);
  if (sums->size < 0) {
    *error = std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(chunk_bytes);
  return for_each_stretch(fd, sums->size, error, [&](off_t offset, off_t length) {
    BlockSums::Stretch stretch{offset, {}};
    stretch.sums.reserve(static_cast<size_t>(length) / summed_block_bytes + 1);
    const bool read = sum_stretch(fd, offset, length, &buffer,
                                  [&](off_t, uint64_t sum) { stretch.sums.push_back(sum); });
    sums->stretches.push_back(std::move(stretch));
    return read;
  });
}

bool changed_disk_blocks(int fd, BlockSums* sums, std::vector<ByteRange>* ranges,
                         std::string* error) {
  std::vector<char> buffer(chunk_bytes);
  static const uint64_t zero_sum = [] {
    const char zeros[summed_block_bytes] = {};
    return block_sum(zeros);
  }();
  BlockSums now;
  now.size = sums->size;
  size_t next = 0;  // the first stretch of `sums` that may still hold a block to come
  const bool read = for_each_stretch(fd, sums->size, error, [&](off_t offset, off_t length) {
    BlockSums::Stretch stretch{offset, {}};
    const bool summed = sum_stretch(fd, offset, length, &buffer, [&](off_t at, uint64_t sum) {
      stretch.sums.push_back(sum);
      // Offsets only rise, so `next` never goes back. With old stretches of 4 blocks at 0 and 2 at
      // 163840, a block at 81920 passes the first, which ends at 16384, and lies before the
      // second, so it is compared with zero_sum.
      while (next < sums->stretches.size() &&
             sums->stretches[next].offset +
                     static_cast<off_t>(sums->stretches[next].sums.size() * summed_block_bytes) <=
                 at) {
        ++next;
      }
      uint64_t was = zero_sum;  // a block that was a hole read as zeros
      if (next < sums->stretches.size() && sums->stretches[next].offset <= at) {
        was =
            sums->stretches[next]
                .sums[static_cast<size_t>(at - sums->stretches[next].offset) / summed_block_bytes];
      }
      if (sum == was) return;
      const uint64_t start = static_cast<uint64_t>(at);
      // Changed neighbours join: blocks at 8192 and 12288 give one range of 8192 bytes from 8192.
      if (!ranges->empty() && ranges->back().offset + ranges->back().length == start) {
        ranges->back().length += summed_block_bytes;
      } else {
        ranges->push_back(ByteRange{start, summed_block_bytes});
      }
    });
    now.stretches.push_back(std::move(stretch));
    return summed;
  });
  // After a failed read `sums` still holds the old sums, though `ranges` may already have entries.
  if (!read) return false;
  // The last block may pass the disk's end.
  if (!ranges->empty()) {
    ByteRange& last = ranges->back();
    // On a disk of 10240 bytes the last block starts at 8192, so its 4096 bytes are cut to 2048.
    if (last.offset + last.length > static_cast<uint64_t>(sums->size)) {
      last.length = static_cast<uint64_t>(sums->size) - last.offset;
    }
  }
  *sums = std::move(now);
  return true;
}

}  // namespace razadaruz
