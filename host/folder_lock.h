// Exclusive locks on host folders, so that only one run at a time changes a drive or the
// folder of the settings file. A lock is an advisory flock on the folder itself; a run that
// wants a folder another run holds waits for it, up to a limit.
//
// A run holds each folder's lock at most once: taking a folder that the run holds already
// (under any spelling, or through another drive mapped on it) only counts one more holder,
// so the run never waits for itself. The lock is let go when its last holder lets go.
#pragma once

#include <string>

namespace razadaruz {

// How long a run waits for a folder that another run holds, in milliseconds.
inline constexpr int folder_lock_wait_ms = 5000;

// One holder of a folder's lock; `slot` is -1 when nothing is held.
struct FolderLock {
  int slot = -1;
};

// Takes the lock of `folder`, waiting up to folder_lock_wait_ms for another run to let go.
// Gives false when the folder cannot be opened or the wait ran out; `error` (may be null)
// then says why.
bool lock_folder(const std::string& folder, FolderLock* lock, std::string* error);

// Lets go of a lock taken by lock_folder; nothing when none is held.
void unlock_folder(FolderLock* lock);

// Holds a folder's lock for as long as it lives.
class ScopedFolderLock {
 public:
  ScopedFolderLock(const std::string& folder, std::string* error)
      : locked_(lock_folder(folder, &lock_, error)) {}
  ~ScopedFolderLock() { unlock_folder(&lock_); }
  ScopedFolderLock(const ScopedFolderLock&) = delete;
  ScopedFolderLock& operator=(const ScopedFolderLock&) = delete;

  // Whether the lock was taken.
  bool locked() const { return locked_; }

 private:
  FolderLock lock_;
  bool locked_;
};

}  // namespace razadaruz
