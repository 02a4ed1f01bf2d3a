/*
 * Turns the paths a command will touch into a sorted list of distinct real folders, then locks
 * these one after another. A lock joins `held` only once it is taken, so `held` lists what must be
 * let go; failure and the normal end both go through unlock_drives_for_command.
 */
#include "drives/command_locks.h"

#include <algorithm>

#include "drives/dos_drive_map.h"
#include "drives/drive_kinds.h"

namespace razadaruz {

bool lock_drives_for_command(const std::vector<std::string>& targets, CommandLocks* locks,
                             std::string* error) {
  std::vector<std::string> folders;
  for (const std::string& target : targets) {
    ResolvedPath resolved;
    if (!resolve_dos_path(target.c_str(), &resolved, Report::silent, LastLevel::as_name) ||
        resolved.kind == nullptr) {
      continue;
    }
    std::string real;
    if (real_path_of(resolved.kind->lock_folder(resolved), &real)) folders.push_back(real);
  }
  // One order for every run: by real path, so two runs never hold one lock each and wait.
  std::sort(folders.begin(), folders.end());
  // unique drops only equal neighbours, so it relies on the sort just above.
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  locks->held.clear();
  for (const std::string& folder : folders) {
    FolderLock lock;
    if (!lock_folder(folder, &lock, error)) {
      unlock_drives_for_command(locks);
      return false;
    }
    locks->held.push_back(lock);
  }
  return true;
}

void unlock_drives_for_command(CommandLocks* locks) {
  // The last taken first.
  for (auto each = locks->held.rbegin(); each != locks->held.rend(); ++each) {
    unlock_folder(&*each);
  }
  locks->held.clear();
}

}  // namespace razadaruz
