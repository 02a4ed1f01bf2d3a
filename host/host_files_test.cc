/*
 * Tests the host file helpers on real files, pipes, links and folders. The fixture gives each file
 * test a folder of its own, and the tests look at what is left on the disk afterwards as well as
 * at the results: the target's bytes, the temporary name and the files that links lead to. The
 * path helpers need no such folder and are checked by value, the home folder being passed in as an
 * argument.
 */
#include "host/host_files.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace razadaruz {
namespace {

class HostFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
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

  // The length is given because the text holds a zero byte: without it the string would end after
  // "one\r\n", 5 bytes instead of 7.
  ASSERT_TRUE(replace_host_file(path, std::string("one\r\n\0\x1A", 7), temporary, nullptr));
  ASSERT_TRUE(read_host_file(path, &contents));
  EXPECT_EQ(contents, std::string("one\r\n\0\x1A", 7));

  // An empty file is a valid result: the read gives true, and `contents`, still holding the 7
  // bytes from before, must come back empty.
  ASSERT_TRUE(replace_host_file(path, "", temporary, nullptr));
  ASSERT_TRUE(read_host_file(path, &contents));
  EXPECT_EQ(contents, "");
  EXPECT_NE(access(temporary.c_str(), F_OK), 0);
}

TEST_F(HostFilesTest, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  const std::string path = folder + "/OLD.TXT";
  ASSERT_TRUE(replace_host_file(path, "old", folder + "/t1", nullptr));

  std::string error;
  // The temporary file's own folder does not exist, so the replacement fails before there is
  // anything to rename.
  EXPECT_FALSE(replace_host_file(path, "new", folder + "/no/such/folder/t2", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);

  // A folder in the way of the rename.
  const std::string blocked = folder + "/BLOCKED";
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((blocked + "/inside").c_str(), 0755), 0);
  EXPECT_FALSE(replace_host_file(blocked, "new", folder + "/t3", &error));
  EXPECT_NE(error.find("cannot replace"), std::string::npos);
  EXPECT_NE(access((folder + "/t3").c_str(), F_OK), 0);

  std::string contents;
  ASSERT_TRUE(read_host_file(path, &contents));
  EXPECT_EQ(contents, "old");
}

TEST_F(HostFilesTest, APipeIsNeitherReadNorReplacedAndNeverWaitedOn) {
  const std::string path = folder + "/razadaruz.set";
  // Nothing ever opens the other end of this pipe, so a blocking open in the code under test would
  // hang the test instead of failing it.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  std::string contents = "stale";
  EXPECT_FALSE(read_host_file(path, &contents));
  EXPECT_EQ(contents, "");
  std::string error;
  EXPECT_FALSE(replace_host_file(path, "new", path + ".tmp", &error));
  EXPECT_NE(error.find("not a plain file"), std::string::npos) << error;
  struct stat status;
  // The pipe itself must still stand at the path: a rename over it would have put a plain file
  // there.
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
  EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);
}

// A failed read leaves its own reason in errno, never one left over from before.
TEST_F(HostFilesTest, AFailedReadSaysWhyInErrno) {
  ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0644), 0);
  ASSERT_EQ(mkdir((folder + "/folder").c_str(), 0755), 0);
  const struct {
    std::string path;
    int error_number;
  } cases[] = {
      {folder + "/missing", ENOENT},
      {folder + "/missing/below", ENOENT},
      {folder + "/folder", EISDIR},
      {folder + "/pipe", 0},
      {"/dev/null", 0},
  };
  for (const auto& c : cases) {
    std::string contents = "stale";
    // No case expects EMFILE, so a value left over from before shows up. This matters most for the
    // pipe and the device, where no call fails and the 0 has to be set on purpose.
    errno = EMFILE;
    EXPECT_FALSE(read_host_file(c.path, &contents)) << c.path;
    EXPECT_EQ(errno, c.error_number) << c.path;
    EXPECT_EQ(contents, "") << c.path;
  }
}

TEST_F(HostFilesTest, WhateverStandsAtTheTemporaryNameIsRemovedAsANameOnly) {
  const std::string path = folder + "/razadaruz.set";
  const std::string temporary = path + ".tmp";
  const std::string outside = folder + "/outside";
  const struct {
    const char* name;
    std::string make;  // a shell command putting the entry at the temporary name
    bool replaced;
  } cases[] = {
      {"hard link", "ln '" + outside + "' '" + temporary + "'", true},
      {"symbolic link", "ln -s '" + outside + "' '" + temporary + "'", true},
      {"dangling link", "ln -s '" + folder + "/none' '" + temporary + "'", true},
      {"pipe", "mkfifo '" + temporary + "'", true},
      {"directory", "mkdir '" + temporary + "'", false},
  };
  for (const auto& c : cases) {
    // Both files are written anew for each case, through another temporary name, so that the name
    // under test is still free when the shell command puts its entry there.
    ASSERT_TRUE(replace_host_file(path, "old", folder + "/t", nullptr));
    ASSERT_TRUE(replace_host_file(outside, "precious", folder + "/t", nullptr));
    ASSERT_EQ(std::system(c.make.c_str()), 0) << c.name;
    std::string error;
    EXPECT_EQ(replace_host_file(path, "new", temporary, &error), c.replaced) << c.name;
    std::string contents;
    ASSERT_TRUE(read_host_file(outside, &contents));
    // Opening the temporary name as it stands and writing to it would have changed this file
    // through the hard link or the symbolic link.
    EXPECT_EQ(contents, "precious") << c.name;
    ASSERT_TRUE(read_host_file(path, &contents));
    EXPECT_EQ(contents, c.replaced ? "new" : "old") << c.name;
    if (!c.replaced) {
      EXPECT_NE(error.find(temporary), std::string::npos) << error;
    }
    // The folder of the refused case is still there and has to go; after a successful replacement
    // the rename has already freed the name, and rm -f accepts that.
    std::system(("rm -rf '" + temporary + "'").c_str());
  }
  EXPECT_NE(access((folder + "/none").c_str(), F_OK), 0) << "nothing made through a link";
}

// Every path the user gives (--drive, --settings, a DOSBox configuration's mounts) reads "~"
// alike.
TEST(ExpandHomeTest, TheHomeFolderAndOtherUsersHomes) {
  // The expected home comes from the same user database that expand_home asks, so the test does
  // not depend on where this host keeps it.
  const passwd* root = getpwnam("root");
  ASSERT_NE(root, nullptr);
  const std::string root_home = root->pw_dir;
  const struct {
    const char* path;
    const char* home;
    std::string expanded;
  } cases[] = {
      {"~", "/home/u", "/home/u"},
      {"~/dosbox/c", "/home/u", "/home/u/dosbox/c"},
      {"~/c", "", "~/c"},
      {"~/c", nullptr, "~/c"},
      {"~root/c", "/home/u", root_home + "/c"},
      {"~root", "/home/u", root_home},
      {"~no-such-user-here/c", "/home/u", "~no-such-user-here/c"},
      {"dos/~/c", "/home/u", "dos/~/c"},
      {"/abs/c", "/home/u", "/abs/c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_home(c.path, c.home), c.expanded) << c.path;
  }
}

TEST(FolderOfTest, TheFolderHoldingAPath) {
  EXPECT_EQ(folder_of("/pc/hdd.img"), "/pc");
  // The slash is at 0 here, so cutting the path before it would give an empty string instead of
  // the root.
  EXPECT_EQ(folder_of("/hdd.img"), "/");
  EXPECT_EQ(folder_of("hdd.img"), ".");
  EXPECT_EQ(folder_of("pc/hdd.img"), "pc");
}

}  // namespace
}  // namespace razadaruz
