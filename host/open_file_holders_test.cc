#include "host/open_file_holders.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

// A child that opens `path` with `flags`, says so through a pipe, and becomes sleep(1), another
// program than this one, holding it.
pid_t hold_open(const std::string& path, int flags) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    const int fd = ::open(path.c_str(), flags);
    const char done = fd >= 0 ? 'y' : 'n';
    [[maybe_unused]] const ssize_t told = ::write(ready[1], &done, 1);
    ::close(ready[1]);
    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char done = 'n';
  // Read once the child has become sleep: the pipe closes at its exec.
  bool opened = ::read(ready[0], &done, 1) == 1 && done == 'y';
  char more;
  opened = opened && ::read(ready[0], &more, 1) == 0;
  ::close(ready[0]);
  if (!opened && child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

// Ends the child it was given when it goes, whatever the test found.
struct Held {
  pid_t pid;
  ~Held() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

TEST(OpenFileHoldersTest, OnlyAnotherProcessWritingTheFileIsAHolder) {
  TemporaryFolder scratch = enter_temporary_folder();
  const std::string image = scratch.path + "/disk.img";
  std::ofstream(image) << "disk";
  FileHolder holder;
  EXPECT_FALSE(find_writing_holder(image, &holder)) << "no one has it open";

  // A reader is no holder, and the look leaves it be.
  {
    const Held reader{hold_open(image, O_RDONLY)};
    ASSERT_GT(reader.pid, 0);
    EXPECT_FALSE(find_writing_holder(image, &holder));
    EXPECT_EQ(::waitpid(reader.pid, nullptr, WNOHANG), 0) << "the reader is left running";
  }

  // This process writing it is no holder either, though the kernel sees a writer.
  const int own = ::open(image.c_str(), O_WRONLY);
  ASSERT_GE(own, 0);
  EXPECT_FALSE(find_writing_holder(image, &holder));
  ::close(own);

  {
    const Held writer{hold_open(image, O_RDWR)};
    ASSERT_GT(writer.pid, 0);
    ASSERT_TRUE(find_writing_holder(image, &holder));
    EXPECT_EQ(holder.pid, writer.pid);
    EXPECT_EQ(holder.command, "sleep");
  }
  EXPECT_FALSE(find_writing_holder(image, &holder)) << "the writer has gone";
  leave_temporary_folder(scratch);
}

}  // namespace
}  // namespace razadaruz
