#include "drives/image_fsck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "drives/disk_image_test_fixture.h"
#include "drives/dos_drives_test_fixture.h"

namespace razadaruz {
namespace {

// What fsck.fat -n prints, as dosfstools 4.2 prints it, and the words it becomes.
TEST(FsckFindings, AreFaultsInWordsAndLeaveOutWhatCannotHarmAWrite) {
  const std::string frame = "fsck.fat 4.2 (2021-01-31)\n";
  const std::string end = "\nLeaving filesystem unchanged.\n/dev/fd/3: 3 files, 8/2847 clusters\n";
  struct Case {
    const char* output;
    const char* words;
  };
  const Case cases[] = {
      {"", ""},
      {"Dirty bit is set. Fs was not properly unmounted and some data may be corrupt.\n"
       " Automatically removing dirty bit.\n",
       ""},
      {"Label in boot sector is 'OTHER', but there is no volume label in root directory.\n"
       "  Auto-removing label from boot sector.\n"
       "Free cluster summary wrong (12345 vs. really 129929)\n  Auto-correcting.\n"
       "There are differences between boot sector and its backup.\n"
       "This is mostly harmless. Differences: (offset:original/backup)\n  71:41/4e\n"
       "  Not automatically fixing this.\nReclaimed 4 unused clusters (2048 bytes).\n",
       ""},
      {"FATs differ but appear to be intact.\n  Using first FAT.\n", "its FATs differ"},
      {"/CONFIG.SYS  and\n/AUTOEXEC.BAT\n  share clusters.\n  Truncating second to 0 bytes.\n",
       "cross-linked clusters: \\CONFIG.SYS and \\AUTOEXEC.BAT share clusters"},
      {"/LQ50/CGI.CFG\n  Contains a free cluster (3). Assuming EOF.\n/LQ50/CGI.CFG\n"
       "  File size is 3000 bytes, cluster chain length is 512 bytes.\n"
       "  Truncating file to 512 bytes.\n",
       "a cluster in use by \\LQ50\\CGI.CFG is marked free; the size of \\LQ50\\CGI.CFG does not "
       "match its cluster chain"},
      {"/CONFIG.SYS\n  Circular cluster chain. Truncating to 3 clusters.\n",
       "the cluster chain of \\CONFIG.SYS is broken (\"Circular cluster chain. Truncating to 3 "
       "clusters.\")"},
      {"/\xe5\x1b]0;x\a.BAT\n  Bad short file name (x).\n",
       "the directory entry of \\\\xE5\\x1B]0;x\\x07.BAT is broken (\"Bad short file name (x).\")"},
      {"Root directory has zero size.\n", "its root directory has room for no entries"},
      {"Something new\x1b[2J\n", "fsck.fat found \"Something new\\x1B[2J\""},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(fsck_findings(frame + each.output + end, 1), each.words) << each.output;
  }
  // A status beyond "errors found" with nothing said is no sound file system.
  EXPECT_EQ(fsck_findings(frame, 8), "fsck.fat could not check it (status 8)");
  EXPECT_EQ(fsck_findings(frame + end, 0), "");
}

// A floppy image in a folder of its own, and fsck.fat first on the PATH as a stand-in that
// notes each run in a log and then runs the real one.
class CheckAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/razadaruz_check_ahead_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root = name;
    image = root + "/floppy.img";
    std::string error;
    if (!make_floppy_image(image, &error)) GTEST_SKIP() << "mtools is needed: " << error;
    old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    std::filesystem::create_directories(root + "/bin");
    write_host(root + "/bin/fsck.fat", "#!/bin/sh\necho run >> '" + root + "/runs'\n" +
                                           "PATH='" + old_path + "' exec fsck.fat \"$@\"\n");
    ::chmod((root + "/bin/fsck.fat").c_str(), 0755);
    ::setenv("PATH", (root + "/bin:" + old_path).c_str(), 1);
    if (!fsck_installed()) GTEST_SKIP() << "fsck.fat (dosfstools) is needed";
  }
  void TearDown() override {
    if (!old_path.empty()) ::setenv("PATH", old_path.c_str(), 1);
    std::filesystem::remove_all(root);
  }

  // How many times fsck.fat ran.
  int runs() const {
    const std::string log = read_host(root + "/runs");
    return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
  }

  const DiskImageLayout floppy{0, 1474560, 0};
  std::string root;
  std::string image;
  std::string old_path;
};

TEST_F(CheckAheadTest, AVerdictBegunAheadIsGivenWithoutASecondCheck) {
  begin_check_ahead(image, floppy);
  std::string found = "left over";
  EXPECT_TRUE(image_file_system_sound(image, floppy, &found));
  EXPECT_EQ(found, "");
  EXPECT_EQ(runs(), 1);
}

// The file changed after its check began: that verdict is of another file system.
TEST_F(CheckAheadTest, AnImageChangedAfterItsCheckBeganIsCheckedAgain) {
  begin_check_ahead(image, floppy);
  // A byte of the second FAT, which then differs from the first.
  const int fd = ::open(image.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "\x5a", 1, 512 + 9 * 512 + 40), 1);
  ::close(fd);
  std::string found;
  EXPECT_FALSE(image_file_system_sound(image, floppy, &found));
  EXPECT_NE(found.find("is damaged"), std::string::npos) << found;
  EXPECT_EQ(runs(), 2);
}

// A check no one asked for ends with the program: fsck.fat does not outlive it.
TEST_F(CheckAheadTest, ACheckNoOneAskedForEndsWithTheProgram) {
  write_host(root + "/bin/fsck.fat", "#!/bin/sh\nsleep 0.3\necho ended > '" + root +
                                         "/ended'\n");
  EXPECT_EXIT(
      {
        begin_check_ahead(image, floppy);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_host(root + "/ended"), "ended\n");
}

}  // namespace
}  // namespace razadaruz
