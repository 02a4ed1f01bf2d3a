#include "drives/disk_block_sums.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

constexpr off_t block = summed_block_bytes;

void put(int fd, off_t offset, const std::string& bytes) {
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}

std::vector<std::pair<uint64_t, uint64_t>> changed(int fd, BlockSums* sums) {
  std::vector<ByteRange> ranges;
  std::string error;
  EXPECT_TRUE(changed_disk_blocks(fd, sums, &ranges, &error)) << error;
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  pairs.reserve(ranges.size());
  for (const ByteRange& range : ranges)
    pairs.emplace_back(range.offset, range.length);
  return pairs;
}

// A sparse disk of 64 blocks and a half, data in blocks 0 to 3 and 40 to 41: every change is
// found, in a stretch of data or in a hole, however small, and nothing else; the sums then
// hold for the disk as it now is.
TEST(DiskBlockSums, EveryChangedBlockIsFoundAndNoOther) {
  TemporaryFolder folder = enter_temporary_folder();
  const int fd = ::open((folder.path + "/disk").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 64 * block + block / 2), 0);
  put(fd, 0, std::string(4 * block, 'a'));
  put(fd, 40 * block, std::string(2 * block, 'b'));
  put(fd, 64 * block, std::string(block / 2, 'c'));
  BlockSums sums;
  std::string error;
  ASSERT_TRUE(sum_disk_blocks(fd, &sums, &error)) << error;
  EXPECT_TRUE(changed(fd, &sums).empty());

  put(fd, 2 * block + 100, std::string(1, 'A'));         // one byte of a stretch of data
  put(fd, 3 * block, std::string(block, 'A'));           // the block after it: one range of two
  put(fd, 20 * block + 7, std::string(1, '\x01'));       // into a hole
  put(fd, 41 * block + block - 8, std::string(8, 'B'));  // the last word of a block
  put(fd, 64 * block + 3, std::string(1, 'C'));          // the short last block
  const std::vector<std::pair<uint64_t, uint64_t>> expected = {
      {2 * block, 2 * block}, {20 * block, block}, {41 * block, block}, {64 * block, block / 2}};
  EXPECT_EQ(changed(fd, &sums), expected);
  // The bytes a block had again, and zeros written over a hole, are no change.
  put(fd, 20 * block + 7, std::string(1, '\0'));
  put(fd, 30 * block, std::string(block, '\0'));
  EXPECT_EQ(changed(fd, &sums), (std::vector<std::pair<uint64_t, uint64_t>>{{20 * block, block}}));
  EXPECT_TRUE(changed(fd, &sums).empty());
  ::close(fd);
  leave_temporary_folder(folder);
}

}  // namespace
}  // namespace razadaruz
