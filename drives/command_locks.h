// The locks a command holds from its first change to its last: every host folder or disk
// image's folder it will change, taken in one fixed order before anything is written, so that
// two runs at once carry out one command after the other, never a mix of both, and cannot
// wait for each other for ever.
#pragma once

#include <string>
#include <vector>

#include "host/folder_lock.h"

namespace razadaruz {

// The locks of one command.
struct CommandLocks {
  std::vector<FolderLock> held;
};

// Takes the locks of the drives that the full DOS paths `targets` are on (the host folder of a
// folder drive, the folder holding a disk image), in the order of their real host paths, each
// once; a path on a drive that is not ready or that names nothing on the host is passed over,
// as its step fails by itself. Gives false, holding nothing, when a lock cannot be had within
// folder_lock_wait_ms; `error` then says why ("another run is changing /u/c").
bool lock_drives_for_command(const std::vector<std::string>& targets, CommandLocks* locks,
                             std::string* error);

// Lets go of every lock of `locks`.
void unlock_drives_for_command(CommandLocks* locks);

// Holds the locks of a command for as long as it lives.
class ScopedCommandLocks {
 public:
  ScopedCommandLocks(const std::vector<std::string>& targets, std::string* error)
      : locked_(lock_drives_for_command(targets, &locks_, error)) {}
  ~ScopedCommandLocks() { unlock_drives_for_command(&locks_); }
  ScopedCommandLocks(const ScopedCommandLocks&) = delete;
  ScopedCommandLocks& operator=(const ScopedCommandLocks&) = delete;

  bool locked() const { return locked_; }

 private:
  CommandLocks locks_;
  bool locked_;
};

}  // namespace razadaruz
