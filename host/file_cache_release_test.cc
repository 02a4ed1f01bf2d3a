#include "host/file_cache_release.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/host_files.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

TEST(FileCacheReleaseTest, ReleasedPagesReadBackAsTheyWereAfterTheOriginalIsClosed) {
  TemporaryFolder scratch = enter_temporary_folder();
  const std::string path = scratch.path + "/disk.img";
  std::string bytes(3 << 20, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 4096);
  std::ofstream(path, std::ios::binary) << bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Two releases at once, the descriptor closed before they are over: each holds its own.
  release_cached_pages(fd, 4096, 1 << 20);
  release_cached_pages(fd, 0, 0);
  ::close(fd);
  wait_for_cached_page_releases();
  wait_for_cached_page_releases();  // nothing left to wait for
  std::string read_back;
  ASSERT_TRUE(read_host_file(path, &read_back));
  EXPECT_EQ(read_back, bytes);
  leave_temporary_folder(scratch);
}

}  // namespace
}  // namespace razadaruz
