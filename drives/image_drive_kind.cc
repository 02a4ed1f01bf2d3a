// The drive kind of a disk image: its FAT file system reached through mtools (see
// disk_image_drive.h), each change made on a copy of the image that is renamed over it.
#include <cerrno>
#include <string>
#include <vector>

#include "drives/disk_image_drive.h"
#include "drives/dos_drive_map.h"
#include "drives/drive_kinds.h"
#include "drives/image_work_copy.h"
#include "host/host_files.h"

namespace razadaruz {

namespace {

// Resolved levels keep the caller's spelling, so whatever goes to the image functions or is
// compared passes through here first: "lq50" and "LQ50" must count as one entry.
std::vector<std::string> upper_levels(const ResolvedPath& resolved) {
  return dos_upper_case_levels(resolved.levels);
}

// The name in an image's directory that a replacement of `target` goes through first: the
// last level of `temporary_path` when that lies in the same directory, else one of the
// layer's own. False when `temporary_path` cannot serve.
bool image_temporary(const char* temporary_path, const ResolvedPath& target, std::string* name) {
  *name = "~RZDRZ~.TMP";
  if (temporary_path == nullptr) return true;
  ResolvedPath temporary;
  // The check for empty levels has to come before back() and pop_back() below, which are undefined
  // on an empty vector.
  if (!resolve_dos_path(temporary_path, &temporary, Report::raise, LastLevel::as_name) ||
      temporary.kind != &disk_image_kind || temporary.drive != target.drive ||
      temporary.levels.empty()) {
    return false;
  }
  std::vector<std::string> folder = upper_levels(temporary);
  *name = folder.back();
  // With the name taken off, only the directory is left to compare: C:\LQ50\NEW.TMP gives {LQ50},
  // which serves a target C:\LQ50\CGI.CFG but not C:\CGI.CFG. By then *name is already
  // overwritten, so it means nothing after a false return.
  folder.pop_back();
  std::vector<std::string> target_folder = upper_levels(target);
  target_folder.pop_back();
  return folder == target_folder && *name != dos_upper_case(target.levels.back());
}

// The two unnamed path arguments and the flag for a path outside the drive play no part here;
// false means only that the lookup in the image failed.
bool resolve(const DosPath& parsed, const std::string& place, const std::string&, LastLevel,
             ResolvedPath* resolved, bool*) {
  ImageLookupResult found;
  if (!look_up_image_levels(parsed.drive, dos_upper_case_levels(parsed.levels), &found)) {
    return false;
  }
  resolved->drive = parsed.drive;
  resolved->levels = parsed.levels;
  // Both host paths are the image file itself, not a path of the entry: same_file tells images
  // apart by it, and lock_folder_of_image takes its folder from it.
  resolved->host_path = place;
  resolved->folder_host_path = place;
  // What the lookup found is kept in the result, and is_directory and is_file answer from it
  // without reading the image again.
  resolved->existing = found.existing;
  resolved->directory = found.directory;
  return true;
}

bool is_directory(const ResolvedPath& resolved) {
  return resolved.directory;
}

// Tells only that no directory was found; whether the entry is there at all is for exists() to
// say.
bool is_file(const ResolvedPath& resolved) {
  return !resolved.directory;
}

bool can_enter(const ResolvedPath&) {
  return true;
}

int open_file(const ResolvedPath& resolved) {
  // No system call has failed at this point, so errno is set by hand to give the caller a reason.
  if (resolved.directory) {
    errno = EISDIR;
    return -1;
  }
  return open_image_file(resolved.drive, upper_levels(resolved));
}

bool make_directory_here(const ResolvedPath& resolved) {
  return make_image_directory(resolved.drive, upper_levels(resolved));
}

bool create_empty_file(const ResolvedPath& resolved) {
  return create_empty_image_file(resolved.drive, upper_levels(resolved));
}

bool begin_replacement(const ResolvedPath& target, const char* temporary_path,
                       DosFileReplacement* replacement) {
  // An existing target must be a file, and a missing one needs its parent: C:\LQ50\CGI.CFG is
  // refused while LQ50 is absent.
  if (target.exists() ? target.directory : !target.only_last_missing()) return false;
  std::string temporary;
  if (!image_temporary(temporary_path, target, &temporary)) return false;
  return begin_image_replacement(target.drive, upper_levels(target), temporary, replacement);
}

// Only the kind of `second` is tested; `first` is taken to be of this kind.
bool same_file(const ResolvedPath& first, const ResolvedPath& second) {
  return second.kind == &disk_image_kind && first.host_path == second.host_path &&
         upper_levels(first) == upper_levels(second);
}

// The answer holds for the whole drive, whichever directory is asked about.
std::string write_refusal(const ResolvedPath& directory) {
  return image_write_refusal(directory.drive);
}

// The image's folder, whose lock guards the image's replacement by its work copy.
std::string lock_folder_of_image(const ResolvedPath& any) {
  return folder_of(any.host_path);
}

bool remove_file(const ResolvedPath& resolved) {
  if (resolved.directory) {
    errno = EISDIR;
    return false;
  }
  // The last argument tells a file's removal (false) from a directory's (true).
  return remove_image_entry(resolved.drive, upper_levels(resolved), false);
}

bool remove_directory(const ResolvedPath& resolved) {
  return remove_image_entry(resolved.drive, upper_levels(resolved), true);
}

bool list_names(const ResolvedPath& resolved, std::vector<std::string>* names) {
  return list_image_directory(resolved.drive, upper_levels(resolved), names);
}

}  // namespace

// The address of this object is also the mark of the kind, compared in image_temporary and
// same_file, so a copy of it would not be recognized.
const DriveKind disk_image_kind = {
    .name = "disk image",
    .resolve = resolve,
    .is_directory = is_directory,
    .is_file = is_file,
    .can_enter = can_enter,
    .open_file = open_file,
    .make_directory = make_directory_here,
    .create_empty_file = create_empty_file,
    .begin_replacement = begin_replacement,
    .finish_replacement = finish_image_replacement,
    .same_file = same_file,
    .write_refusal = write_refusal,
    .lock_folder = lock_folder_of_image,
    .begin_command = begin_image_command,
    .end_command = end_image_command,
    .remove_file = remove_file,
    .remove_directory = remove_directory,
    .list_names = list_names,
};

}  // namespace razadaruz
