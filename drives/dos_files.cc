#include "drives/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "drives/disk_image_drive.h"
#include "drives/dos_drive_map.h"
#include "drives/dos_paths.h"
#include "host/folder_lock.h"
#include "host/host_memory.h"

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

// The name in an image's directory that a replacement of `target` goes through first: the
// last level of `temporary_path` when that lies in the same directory, else one of the
// layer's own. False when `temporary_path` cannot serve.
bool image_temporary(const char* temporary_path, const ResolvedPath& target, std::string* name) {
  *name = "~RZDRZ~.TMP";
  if (temporary_path == nullptr) return true;
  ResolvedPath temporary;
  if (!resolve_dos_path(temporary_path, &temporary, Report::raise, LastLevel::as_name) ||
      !temporary.on_image || temporary.drive != target.drive || temporary.levels.empty()) {
    return false;
  }
  std::vector<std::string> folder = dos_upper_case_levels(temporary.levels);
  *name = folder.back();
  folder.pop_back();
  std::vector<std::string> target_folder = dos_upper_case_levels(target.levels);
  target_folder.pop_back();
  return folder == target_folder && *name != dos_upper_case(target.levels.back());
}

// begin_dos_file_replacement on a drive that is a disk image.
bool begin_image_file_replacement(const ResolvedPath& target, const char* temporary_path,
                                  DosFileReplacement* replacement) {
  if (target.exists() ? target.image_directory : !target.only_last_missing()) return false;
  std::string temporary;
  if (!image_temporary(temporary_path, target, &temporary)) return false;
  return begin_image_replacement(target.drive, dos_upper_case_levels(target.levels), temporary,
                                 replacement);
}

}  // namespace

bool open_dos_file(const char* path, DosFileReader* reader) {
  reader->fd = -1;
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved)) return false;
  if (!resolved.exists()) {
    errno = ENOENT;
    return false;
  }
  if (resolved.on_image) {
    if (resolved.image_directory) {
      errno = EISDIR;
      return false;
    }
    reader->fd = open_image_file(resolved.drive, dos_upper_case_levels(resolved.levels));
    return reader->fd >= 0;
  }
  // Non-blocking, so that a pipe is refused below rather than waited on.
  const int fd = ::open(resolved.host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  reader->fd = fd;
  return true;
}

long read_dos_file(DosFileReader* reader, void* buffer, size_t size) {
  if (reader->fd < 0) return -1;
  for (;;) {
    const ssize_t got = ::read(reader->fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

void close_dos_file(DosFileReader* reader) {
  if (reader->fd >= 0) ::close(reader->fd);
  reader->fd = -1;
}

bool read_whole_dos_file(const char* path, std::string* contents) {
  contents->clear();
  DosFileReader reader;
  if (!open_dos_file(path, &reader)) return false;
  // Room for the whole file at once, its memory made ready in one step rather than a page at a
  // time: a large file is then copied only once, and quickly.
  struct stat status;
  if (::fstat(reader.fd, &status) == 0 && status.st_size > 0) {
    contents->reserve(static_cast<size_t>(status.st_size));
    prepare_memory(contents->data(), static_cast<size_t>(status.st_size));
  }
  char buffer[65536];
  long got;
  while ((got = read_dos_file(&reader, buffer, sizeof buffer)) > 0) {
    contents->append(buffer, static_cast<size_t>(got));
  }
  close_dos_file(&reader);
  if (got < 0) contents->clear();
  return got == 0;
}

bool dos_entry_exists(const char* path) {
  ResolvedPath resolved;
  return resolve_dos_path(path, &resolved, Report::silent) && resolved.exists();
}

bool dos_file_exists(const char* path) {
  DosFileReader reader;
  if (!open_dos_file(path, &reader)) return false;
  close_dos_file(&reader);
  return true;
}

bool same_dos_file(const char* first, const char* second) {
  ResolvedPath first_resolved;
  ResolvedPath second_resolved;
  if (!resolve_dos_path(first, &first_resolved) || !first_resolved.exists()) return false;
  if (!resolve_dos_path(second, &second_resolved) || !second_resolved.exists()) return false;
  if (first_resolved.on_image || second_resolved.on_image) {
    return first_resolved.on_image && second_resolved.on_image &&
           first_resolved.host_path == second_resolved.host_path &&
           dos_upper_case_levels(first_resolved.levels) ==
               dos_upper_case_levels(second_resolved.levels);
  }
  return same_host_entry(first_resolved.host_path, second_resolved.host_path);
}

bool begin_dos_file_replacement(const char* path, const char* temporary_path,
                                DosFileReplacement* replacement) {
  *replacement = DosFileReplacement{};
  ResolvedPath target;
  if (!resolve_dos_path(path, &target) || target.levels.empty()) return false;
  if (target.on_image) return begin_image_file_replacement(target, temporary_path, replacement);
  if (target.exists() ? !is_host_regular_file(target.host_path) : !target.only_last_missing()) {
    return false;
  }
  if (!is_host_directory(target.folder_host_path)) return false;
  std::string temporary = own_temporary(target);
  if (temporary_path != nullptr && !given_temporary(temporary_path, target, &temporary)) {
    return false;
  }
  return begin_host_replacement(target.host_path, temporary, drive_host_folder(target.drive),
                                replacement, nullptr);
}

bool write_dos_file_replacement(DosFileReplacement* replacement, const void* data, size_t size) {
  return write_host_replacement(replacement, data, size, nullptr);
}

bool finish_dos_file_replacement(DosFileReplacement* replacement) {
  if (replacement->image_drive >= 0) return finish_image_replacement(replacement);
  return finish_host_replacement(replacement, nullptr);
}

void abandon_dos_file_replacement(DosFileReplacement* replacement) {
  abandon_host_replacement(replacement);
}

bool replace_dos_file(const char* path, const std::string& contents, const char* temporary_path) {
  DosFileReplacement replacement;
  const ReplacementGuard guard(&replacement);
  return begin_dos_file_replacement(path, temporary_path, &replacement) &&
         write_dos_file_replacement(&replacement, contents.data(), contents.size()) &&
         finish_dos_file_replacement(&replacement);
}

bool create_empty_dos_file(const char* path) {
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved) || resolved.levels.empty()) return false;
  if (resolved.on_image) {
    if (resolved.exists()) return !resolved.image_directory;
    return resolved.only_last_missing() &&
           create_empty_image_file(resolved.drive, dos_upper_case_levels(resolved.levels));
  }
  if (resolved.exists()) return is_host_regular_file(resolved.host_path);
  if (!resolved.only_last_missing()) return false;
  const ScopedFolderLock lock(drive_host_folder(resolved.drive), nullptr);
  if (!lock.locked()) return false;
  const int fd = ::open(resolved.host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno == EEXIST && is_host_regular_file(resolved.host_path);
}

bool host_path_of(const char* path, std::string* host_path) {
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved)) return false;
  *host_path = resolved.host_path;
  return true;
}

std::string host_reason(int error_number, const char* fallback) {
  std::string image_reason;
  if (image_refusal_reason(error_number, &image_reason)) return image_reason;
  return error_number != 0 ? std::strerror(error_number) : fallback;
}

}  // namespace razadaruz
