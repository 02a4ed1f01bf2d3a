// The drive kind of a host folder under an overlay folder: lookups try the overlay first, and
// writes are made in the overlay through the host folder kind's own functions.
#include "drives/overlay_folder_drive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "drives/dos_drive_map.h"
#include "drives/drive_kinds.h"
#include "host/folder_lock.h"
#include "host/host_files.h"
#include "host/safe_replacement.h"

namespace razadaruz {

namespace {

std::string bases[drive_count];

// Whether `path` lies in `folder` (or is it).
bool lies_in(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// `path`, which lies in the folder `from`, moved to the same place in the folder `to`.
std::string moved(const std::string& path, const std::string& from, const std::string& to) {
  return to + path.substr(from.size());
}

// Paths name their entry as it stands in the overlay, where it is written; an entry that only
// the folder beneath holds is read there, at its twin.
bool resolve(const DosPath& parsed, const std::string& place, const std::string& real_place,
             LastLevel last, ResolvedPath* resolved, bool* outside) {
  ResolvedPath above;
  if (!host_folder_kind.resolve(parsed, place, real_place, last, &above, outside)) return false;
  const std::string& base = bases[parsed.drive];
  std::string real_base;
  ResolvedPath beneath;
  bool beneath_outside = false;
  // What the overlay holds wins; beneath, only a path that goes further counts.
  if (!above.exists() && real_path_of(base, &real_base) &&
      host_folder_kind.resolve(parsed, base, real_base, last, &beneath, &beneath_outside) &&
      beneath.existing > above.existing) {
    *resolved = beneath;
    resolved->host_path = moved(beneath.host_path, base, place);
    resolved->folder_host_path = moved(beneath.folder_host_path, base, place);
    return true;
  }
  *resolved = above;
  return true;
}

// The entry beneath the overlay at the place of `path` (in the overlay), or "" when there is
// no folder beneath.
std::string twin(int drive, const std::string& path) {
  const std::string& base = bases[drive];
  const std::string& overlay = drive_host_folder(drive);
  if (base.empty() || !lies_in(path, overlay)) return "";
  return moved(path, overlay, base);
}

// `resolved` as it is read: from the overlay when the entry is there, else from beneath.
ResolvedPath as_read(const ResolvedPath& resolved) {
  ResolvedPath read = resolved;
  const std::string beneath = twin(resolved.drive, resolved.host_path);
  if (!host_entry_exists(resolved.host_path) && !beneath.empty() && host_entry_exists(beneath)) {
    read.host_path = beneath;
    read.folder_host_path = twin(resolved.drive, resolved.folder_host_path);
  }
  return read;
}

bool is_directory(const ResolvedPath& resolved) {
  return host_folder_kind.is_directory(as_read(resolved));
}

bool is_file(const ResolvedPath& resolved) {
  return host_folder_kind.is_file(as_read(resolved));
}

bool can_enter(const ResolvedPath& resolved) {
  return host_folder_kind.can_enter(as_read(resolved));
}

int open_file(const ResolvedPath& resolved) {
  return host_folder_kind.open_file(as_read(resolved));
}

bool same_file(const ResolvedPath& first, const ResolvedPath& second) {
  return host_folder_kind.same_file(as_read(first), as_read(second));
}

// `resolved` ready to be written in the overlay: the folders on its way that only the folder
// beneath holds are made in the overlay under the same names, and what exists is what the
// overlay holds. False when a folder cannot be made.
bool in_overlay(const ResolvedPath& resolved, ResolvedPath* ready) {
  *ready = resolved;
  const std::string& overlay = drive_host_folder(resolved.drive);
  if (!is_overlay_drive(resolved.drive) || !lies_in(resolved.folder_host_path, overlay))
    return true;
  const std::string rest = resolved.folder_host_path.substr(overlay.size());
  const ScopedFolderLock lock(overlay, nullptr);
  if (!rest.empty() && !lock.locked()) return false;
  size_t at = 0;
  while (at < rest.size()) {
    const size_t next = rest.find('/', at + 1);
    const std::string folder = overlay + rest.substr(0, next);
    if (::mkdir(folder.c_str(), 0777) == 0) {
      note_commit();  // a change the record is yet to tell
    } else if (errno != EEXIST || !is_host_directory(folder)) {
      return false;
    }
    at = next == std::string::npos ? rest.size() : next;
  }
  struct stat status {};
  const bool there = ::lstat(resolved.host_path.c_str(), &status) == 0;
  ready->existing = there ? resolved.levels.size() : resolved.levels.size() - 1;
  return true;
}

bool make_directory_above(const ResolvedPath& resolved) {
  ResolvedPath ready;
  return in_overlay(resolved, &ready) && host_folder_kind.make_directory(ready);
}

bool create_empty_file(const ResolvedPath& resolved) {
  ResolvedPath ready;
  return in_overlay(resolved, &ready) && host_folder_kind.create_empty_file(ready);
}

bool begin_replacement(const ResolvedPath& target, const char* temporary_path,
                       DosFileReplacement* replacement) {
  ResolvedPath ready;
  return in_overlay(target, &ready) &&
         host_folder_kind.begin_replacement(ready, temporary_path, replacement);
}

std::string write_refusal(const ResolvedPath& directory) {
  // A folder not yet in the overlay is made in the overlay's nearest folder that is.
  ResolvedPath above = directory;
  while (!host_entry_exists(above.host_path) &&
         lies_in(above.host_path, drive_host_folder(directory.drive)) &&
         above.host_path != drive_host_folder(directory.drive)) {
    above.host_path = folder_of(above.host_path);
  }
  return host_folder_kind.write_refusal(above);
}

// Where `resolved`, an entry in the overlay, would stand beneath it.
std::string beneath_of(const ResolvedPath& resolved) {
  const std::string& overlay = drive_host_folder(resolved.drive);
  return bases[resolved.drive] + resolved.host_path.substr(overlay.size());
}

// Whether `resolved` is an entry of the folder beneath, which is never changed: it cannot go.
bool stands_beneath(const ResolvedPath& resolved) {
  const std::string& base = bases[resolved.drive];
  if (base.empty()) return false;
  struct stat status {};
  if (lies_in(resolved.host_path, base) || ::lstat(beneath_of(resolved).c_str(), &status) == 0) {
    errno = EROFS;
    return true;
  }
  return false;
}

bool remove_file(const ResolvedPath& resolved) {
  return !stands_beneath(resolved) && host_folder_kind.remove_file(resolved);
}

bool remove_directory(const ResolvedPath& resolved) {
  return !stands_beneath(resolved) && host_folder_kind.remove_directory(resolved);
}

// The names of the directory in the overlay and beneath it, each once.
bool list_names(const ResolvedPath& resolved, std::vector<std::string>* names) {
  const std::string& base = bases[resolved.drive];
  ResolvedPath other = resolved;
  if (base.empty()) return host_folder_kind.list_names(resolved, names);
  other.host_path = lies_in(resolved.host_path, base)
                        ? drive_host_folder(resolved.drive) + resolved.host_path.substr(base.size())
                        : beneath_of(resolved);
  std::vector<std::string> more;
  const bool listed = host_folder_kind.list_names(resolved, names);
  if (host_folder_kind.list_names(other, &more)) {
    for (const std::string& name : more) {
      if (std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
    }
    return true;
  }
  return listed;
}

}  // namespace

const DriveKind overlay_folder_kind = {
    .name = "host folder under an overlay",
    .resolve = resolve,
    .is_directory = is_directory,
    .is_file = is_file,
    .can_enter = can_enter,
    .open_file = open_file,
    .make_directory = make_directory_above,
    .create_empty_file = create_empty_file,
    .begin_replacement = begin_replacement,
    .finish_replacement = host_folder_kind.finish_replacement,
    .same_file = same_file,
    .write_refusal = write_refusal,
    // The overlay is the drive's folder: its lock is the one a run holds, and its changes are
    // in place as each is made.
    .lock_folder = host_folder_kind.lock_folder,
    .begin_command = host_folder_kind.begin_command,
    .end_command = host_folder_kind.end_command,
    .remove_file = remove_file,
    .remove_directory = remove_directory,
    .list_names = list_names,
};

void set_overlay_base(int drive, const std::string& base) {
  if (drive >= 0 && drive < drive_count) bases[drive] = base;
}

bool is_overlay_drive(int drive) {
  return drive >= 0 && drive < drive_count && !bases[drive].empty();
}

const std::string& overlay_base(int drive) {
  static const std::string none;
  return is_overlay_drive(drive) ? bases[drive] : none;
}

}  // namespace razadaruz
