/*
 * Tests reading and replacing host files on the real file system, each test in a fresh folder
 * under /tmp. They check the contents left at the target, the error text, and that no temporary
 * file stays behind.
 */
#include "platform/host_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace razadaruz {
namespace {

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X characters.
    char name[] = "/tmp/razadaruz_hf_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }
  std::string folder;
};

TEST_F(HostFilesTest, ReplacesWholeAndLeavesNoTemporaryFile) {
  const std::string path = folder + "/FILE.TXT";
  const std::string temporary = folder + "/zqgsscgi.tmp";
  std::string contents;
  EXPECT_FALSE(read_host_file(path, &contents));

  // The length 7 carries the NUL and the 1Ah into the string, showing that bytes pass through
  // unchanged.
  ASSERT_TRUE(replace_host_file(path, std::string("one\r\n\0\x1A", 7), temporary, nullptr));
  ASSERT_TRUE(read_host_file(path, &contents));
  EXPECT_EQ(contents, std::string("one\r\n\0\x1A", 7));

  ASSERT_TRUE(replace_host_file(path, "", temporary, nullptr));
  ASSERT_TRUE(read_host_file(path, &contents));
  EXPECT_EQ(contents, "");
  EXPECT_NE(access(temporary.c_str(), F_OK), 0);
}

TEST_F(HostFilesTest, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  const std::string path = folder + "/OLD.TXT";
  ASSERT_TRUE(replace_host_file(path, "old", folder + "/t1", nullptr));

  std::string error;
  // The missing folder makes the very first open fail, before `path` is involved.
  EXPECT_FALSE(replace_host_file(path, "new", folder + "/no/such/folder/t2", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);

  // A folder in the way of the rename.
  const std::string blocked = folder + "/BLOCKED";
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((blocked + "/inside").c_str(), 0755), 0);
  // Here the temporary file is created and written in full, and only the rename fails, since a
  // file cannot replace a folder; this reaches the last cleanup step.
  EXPECT_FALSE(replace_host_file(blocked, "new", folder + "/t3", &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos);
  EXPECT_NE(access((folder + "/t3").c_str(), F_OK), 0);

  std::string contents;
  ASSERT_TRUE(read_host_file(path, &contents));
  EXPECT_EQ(contents, "old");
}

}  // namespace
}  // namespace razadaruz
