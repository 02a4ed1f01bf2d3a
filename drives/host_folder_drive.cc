// The drive kind of a host folder: DOS names looked up among the folder's entries, files read
// and replaced as host files.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "drives/dos_drive_map.h"
#include "drives/drive_kinds.h"
#include "drives/folder_listings.h"
#include "host/folder_lock.h"
#include "host/host_files.h"
#include "host/safe_replacement.h"

namespace razadaruz {

namespace {

// The name of the host entry `resolved` names, within its folder.
std::string name_in_folder(const ResolvedPath& resolved) {
  return resolved.host_path.substr(resolved.host_path.find_last_of('/') + 1);
}

// The temporary file of the layer's own for a replacement of `target`: a hidden host name
// beside it that no DOS path can name, one for each target, so that what a run killed halfway
// left behind is taken up and renamed away by the next replacement of the same file.
std::string own_temporary(const ResolvedPath& target) {
  // Built by appending: GCC 12 warns wrongly of overlapping copies in "." + name + "...".
  std::string name = ".";
  name += dos_upper_case(name_in_folder(target));
  name += ".razadaruz.tmp";
  return host_join(target.folder_host_path, name);
}

// The host path of the DOS temporary file `temporary_path` for a replacement of `target`: it
// must lie in the target's host folder and not be the target's name. What stands at it is
// taken as a name only (it is removed, never opened). False when it cannot serve.
bool given_temporary(const char* temporary_path, const ResolvedPath& target, std::string* path) {
  ResolvedPath temporary;
  if (!resolve_dos_path(temporary_path, &temporary, Report::raise, LastLevel::as_name) ||
      temporary.levels.empty()) {
    return false;
  }
  if (!temporary.exists() && !temporary.only_last_missing()) return false;
  if (!same_host_entry(temporary.folder_host_path, target.folder_host_path)) return false;
  if (name_in_folder(temporary) == name_in_folder(target)) return false;
  *path = temporary.host_path;
  return true;
}

bool resolve(const DosPath& parsed, const std::string& place, const std::string& real_place,
             LastLevel last, ResolvedPath* resolved, bool* outside) {
  switch (resolve_on_host(parsed, place, real_place, last, resolved)) {
    case HostLookup::resolved:
      return true;
    case HostLookup::outside:
      *outside = true;
      return false;
    case HostLookup::unlistable:
      return false;
  }
  return false;
}

bool is_directory(const ResolvedPath& resolved) {
  return is_host_directory(resolved.host_path);
}

bool is_file(const ResolvedPath& resolved) {
  return is_host_regular_file(resolved.host_path);
}

bool can_enter(const ResolvedPath& resolved) {
  return can_list(resolved.host_path);
}

int open_file(const ResolvedPath& resolved) {
  // Non-blocking, so that a pipe is refused below rather than waited on.
  const int fd = ::open(resolved.host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The folder part and the name part of a host path.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// A directory or an empty file made here changes its folder's times: a kept listing of the
// folder is made again when next needed, so nothing stands between the change and its note.
bool make_directory_here(const ResolvedPath& resolved) {
  const ScopedFolderLock lock(drive_host_folder(resolved.drive), nullptr);
  if (!lock.locked() || ::mkdir(resolved.host_path.c_str(), 0777) != 0) return false;
  note_commit();  // a change the record is yet to tell
  return true;
}

bool create_empty_file(const ResolvedPath& resolved) {
  const ScopedFolderLock lock(drive_host_folder(resolved.drive), nullptr);
  if (!lock.locked()) return false;
  const int fd = ::open(resolved.host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    note_commit();
    return true;
  }
  return errno == EEXIST && is_host_regular_file(resolved.host_path);
}

bool begin_replacement(const ResolvedPath& target, const char* temporary_path,
                       DosFileReplacement* replacement) {
  if (target.exists() ? !is_host_regular_file(target.host_path) : !target.only_last_missing()) {
    return false;
  }
  if (!is_host_directory(target.folder_host_path)) return false;
  std::string temporary = own_temporary(target);
  if (temporary_path != nullptr && !given_temporary(temporary_path, target, &temporary)) {
    return false;
  }
  // The temporary file is made in the target's folder (whatever stood at its name removed).
  const FolderChange change = begin_folder_change(folder_of(temporary));
  const bool begun = begin_host_replacement(target.host_path, temporary,
                                            drive_host_folder(target.drive), replacement, nullptr);
  const int error = errno;
  end_folder_change(change, begun, name_of(temporary), "");
  errno = error;
  return begun;
}

bool finish_replacement(DosFileReplacement* replacement) {
  // The temporary file is renamed over the target.
  const FolderChange change = begin_folder_change(folder_of(replacement->host_path));
  const std::string made = name_of(replacement->host_path);
  const std::string removed = name_of(replacement->temporary_host_path);
  const bool finished = finish_host_replacement(replacement, nullptr);
  const int error = errno;
  end_folder_change(change, finished, made, removed);
  errno = error;
  return finished;
}

bool same_file(const ResolvedPath& first, const ResolvedPath& second) {
  return same_host_entry(first.host_path, second.host_path);
}

std::string write_refusal(const ResolvedPath& directory) {
  if (::faccessat(AT_FDCWD, directory.host_path.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
      refused_access(errno)) {
    return "the folder " + directory.host_path + " cannot be written: " + std::strerror(errno);
  }
  return "";
}

std::string lock_folder_of_drive(const ResolvedPath& any) {
  return drive_host_folder(any.drive);
}

// A host folder's changes are in place as each is made: a command has nothing to put in place.
void begin_command(int) {}

bool end_command(int, DriveCommandFailure*) {
  return true;
}

bool remove_file(const ResolvedPath& resolved) {
  const ScopedFolderLock lock(drive_host_folder(resolved.drive), nullptr);
  if (!lock.locked()) return false;
  if (is_host_directory(resolved.host_path)) {
    errno = EISDIR;
    return false;
  }
  if (::unlink(resolved.host_path.c_str()) != 0) return false;
  note_commit();
  return true;
}

bool remove_directory(const ResolvedPath& resolved) {
  const ScopedFolderLock lock(drive_host_folder(resolved.drive), nullptr);
  if (!lock.locked() || ::rmdir(resolved.host_path.c_str()) != 0) return false;
  note_commit();
  return true;
}

bool list_names(const ResolvedPath& resolved, std::vector<std::string>* names) {
  names->clear();
  DIR* folder = ::opendir(resolved.host_path.c_str());
  if (folder == nullptr) return false;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(folder);
  return true;
}

}  // namespace

const DriveKind host_folder_kind = {
    .name = "host folder",
    .resolve = resolve,
    .is_directory = is_directory,
    .is_file = is_file,
    .can_enter = can_enter,
    .open_file = open_file,
    .make_directory = make_directory_here,
    .create_empty_file = create_empty_file,
    .begin_replacement = begin_replacement,
    .finish_replacement = finish_replacement,
    .same_file = same_file,
    .write_refusal = write_refusal,
    .lock_folder = lock_folder_of_drive,
    .begin_command = begin_command,
    .end_command = end_command,
    .remove_file = remove_file,
    .remove_directory = remove_directory,
    .list_names = list_names,
};

}  // namespace razadaruz
