#include "host/open_file_holders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host_files.h"

namespace razadaruz {

namespace {

bool is_number(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

// The access flags of descriptor `fd` of process `pid`, from its fdinfo; -1 when unknown.
long descriptor_flags(const std::string& process, const char* fd) {
  std::string info;
  if (!read_host_file(process + "/fdinfo/" + fd, &info)) return -1;
  const size_t at = info.find("flags:");
  if (at == std::string::npos) return -1;
  return std::strtol(info.c_str() + at + 6, nullptr, 8);
}

// The parent of process `process` (its /proc folder), 0 when unknown.
int parent_of(const std::string& process) {
  std::string stat;
  if (!read_host_file(process + "/stat", &stat)) return 0;
  // The command name in parentheses may hold anything; the fields go on after the last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size()) return 0;
  return static_cast<int>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
}

// Whether process `pid` runs this program's executable.
bool runs_this_program(int pid) {
  struct stat mine;
  struct stat theirs;
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  return ::stat("/proc/self/exe", &mine) == 0 && ::stat(exe.c_str(), &theirs) == 0 &&
         mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

std::string command_of(const std::string& process) {
  std::string command;
  read_host_file(process + "/comm", &command);
  while (!command.empty() && command.back() == '\n')
    command.pop_back();
  return command;
}

// Whether the kernel says at once that no process at all holds `path` open for writing: it
// grants a read lease only on a file that none has open for writing. False where it cannot say
// (a file of another user's, leases turned off, a file system without them) or someone does.
bool none_writing_by_lease(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  // A process that opens the file while the lease is held breaks it, and the kernel tells the
  // holder so by SIGIO, whose default ends a process: it is held back and taken away here.
  sigset_t io;
  sigset_t before;
  sigemptyset(&io);
  sigaddset(&io, SIGIO);
  if (::pthread_sigmask(SIG_BLOCK, &io, &before) != 0) {
    ::close(fd);
    return false;
  }
  const bool granted = ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (granted) ::fcntl(fd, F_SETLEASE, F_UNLCK);
  ::close(fd);
  if (sigismember(&before, SIGIO) == 0) {
    const struct timespec at_once {};
    while (::sigtimedwait(&io, nullptr, &at_once) == SIGIO) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return granted;
}

}  // namespace

bool find_writing_holder(const std::string& path, FileHolder* holder) {
  struct stat target;
  if (::stat(path.c_str(), &target) != 0) return false;
  // The search of every process's descriptors below is needed only to name the one that writes.
  if (none_writing_by_lease(path)) return false;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return false;
  const int self = static_cast<int>(::getpid());
  bool found = false;
  while (!found) {
    const dirent* entry = ::readdir(processes);
    if (entry == nullptr) break;
    if (!is_number(entry->d_name)) continue;
    const auto pid = static_cast<int>(std::strtol(entry->d_name, nullptr, 10));
    if (pid == self) continue;
    const std::string process = std::string("/proc/") + entry->d_name;
    DIR* descriptors = ::opendir((process + "/fd").c_str());
    if (descriptors == nullptr) continue;
    const int descriptors_fd = ::dirfd(descriptors);
    while (const dirent* fd = ::readdir(descriptors)) {
      if (!is_number(fd->d_name)) continue;
      struct stat status;
      if (::fstatat(descriptors_fd, fd->d_name, &status, 0) != 0) {
        // A process whose descriptors this user may not follow hides all of them alike.
        if (errno == EACCES || errno == EPERM) break;
        continue;
      }
      if (status.st_dev != target.st_dev || status.st_ino != target.st_ino) continue;
      const long flags = descriptor_flags(process, fd->d_name);
      if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) continue;
      // Another run, and what another run started (mtools on its own copy of an image), may
      // come and go; what this run started never holds an image while it looks.
      const int parent = parent_of(process);
      if (runs_this_program(pid) || (parent != self && runs_this_program(parent))) continue;
      holder->pid = pid;
      holder->command = command_of(process);
      found = true;
      break;
    }
    ::closedir(descriptors);
  }
  ::closedir(processes);
  return found;
}

}  // namespace razadaruz
