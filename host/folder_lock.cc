#include "host/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace razadaruz {

namespace {

// A folder whose lock this run holds.
struct HeldFolder {
  dev_t device = 0;
  ino_t inode = 0;
  int fd = -1;      // the open folder carrying the flock; -1 for a free slot
  int holders = 0;  // how many FolderLocks share it
};

std::vector<HeldFolder> held;

// How often a waiting run tries the lock again.
constexpr auto retry_interval = std::chrono::milliseconds(10);

void set_error(std::string* error, const std::string& what, const std::string& folder,
               int error_number) {
  if (error != nullptr) *error = what + " " + folder + ": " + std::strerror(error_number);
}

// The slot of the held folder that `status` describes, or -1.
int held_slot_of(const struct stat& status) {
  for (size_t slot = 0; slot < held.size(); ++slot) {
    const HeldFolder& each = held[slot];
    if (each.fd >= 0 && each.device == status.st_dev && each.inode == status.st_ino) {
      return static_cast<int>(slot);
    }
  }
  return -1;
}

// Tries the flock on `fd` until the wait runs out; gives 0, or the errno of the failure
// (EWOULDBLOCK when another run held the folder all along).
int wait_for_flock(int fd) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(folder_lock_wait_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return errno;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
    std::this_thread::sleep_for(retry_interval);
  }
}

}  // namespace

bool lock_folder(const std::string& folder, FolderLock* lock, std::string* error) {
  lock->slot = -1;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat status;
  if (fd < 0 || ::fstat(fd, &status) != 0) {
    set_error(error, "cannot open the folder", folder, errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  const int slot = held_slot_of(status);
  if (slot >= 0) {
    ::close(fd);  // a second flock of this run's own would wait for the first
    ++held[static_cast<size_t>(slot)].holders;
    lock->slot = slot;
    return true;
  }
  const int failure = wait_for_flock(fd);
  if (failure != 0) {
    if (failure == EWOULDBLOCK) {
      if (error != nullptr) *error = "another run is changing " + folder;
    } else {
      set_error(error, "cannot lock the folder", folder, failure);
    }
    ::close(fd);
    return false;
  }
  size_t free_slot = 0;
  while (free_slot < held.size() && held[free_slot].fd >= 0)
    ++free_slot;
  if (free_slot == held.size()) held.emplace_back();
  held[free_slot] = HeldFolder{status.st_dev, status.st_ino, fd, 1};
  lock->slot = static_cast<int>(free_slot);
  return true;
}

void unlock_folder(FolderLock* lock) {
  const int slot = lock->slot;
  lock->slot = -1;
  if (slot < 0 || static_cast<size_t>(slot) >= held.size()) return;
  HeldFolder& folder = held[static_cast<size_t>(slot)];
  if (--folder.holders > 0) return;
  ::close(folder.fd);  // closing the only descriptor lets go of the flock
  folder = HeldFolder{};
}

}  // namespace razadaruz
