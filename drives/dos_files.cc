/*
 * Carries out file operations on DOS paths: each path goes through resolve_dos_path, and the
 * resolved `kind` then does the work for its sort of drive. Reading runs open, read and close on
 * one DosFileReader; replacing runs begin, write, then finish or abandon on one
 * DosFileReplacement. Failures come back as false or -1, and errno, where set, can be turned into
 * words by host_reason.
 */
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
#include "drives/drive_kinds.h"
#include "host/folder_lock.h"
#include "host/host_memory.h"

namespace razadaruz {

bool open_dos_file(const char* path, DosFileReader* reader) {
  // Set before anything can fail, so that reading or closing after a failed open finds no
  // descriptor.
  reader->fd = -1;
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved)) return false;
  if (!resolved.exists()) {
    errno = ENOENT;
    return false;
  }
  const int fd = resolved.kind->open_file(resolved);
  if (fd < 0) return false;
  reader->fd = fd;
  return true;
}

// Gives the bytes read, which may be fewer than `size`, 0 at the end of the file, or -1 on
// failure.
long read_dos_file(DosFileReader* reader, void* buffer, size_t size) {
  if (reader->fd < 0) return -1;
  for (;;) {
    const ssize_t got = ::read(reader->fd, buffer, size);
    // A signal arrived before any byte was read; nothing is lost by asking again.
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

void close_dos_file(DosFileReader* reader) {
  if (reader->fd >= 0) ::close(reader->fd);
  // Makes a second close harmless, rather than closing a descriptor number reused since.
  reader->fd = -1;
}

bool read_whole_dos_file(const char* path, std::string* contents) {
  contents->clear();
  DosFileReader reader;
  if (!open_dos_file(path, &reader)) return false;
  // Room for the whole file at once, its memory made ready in one step rather than a page at a
  // time: a large file is then copied only once, and quickly.
  struct stat status;
  // The size is only a hint for the memory: the loop below reads until the end, so a file that
  // grows meanwhile is still read whole.
  if (::fstat(reader.fd, &status) == 0 && status.st_size > 0) {
    contents->reserve(static_cast<size_t>(status.st_size));
    prepare_memory(contents->data(), static_cast<size_t>(status.st_size));
  }
  char buffer[65536];
  long got;
  // With full reads, 150000 bytes arrive as 65536, 65536 and 18928, and the next read gives the 0
  // that ends the loop.
  while ((got = read_dos_file(&reader, buffer, sizeof buffer)) > 0) {
    contents->append(buffer, static_cast<size_t>(got));
  }
  close_dos_file(&reader);
  // A read that fails midway leaves no partial contents behind.
  if (got < 0) contents->clear();
  return got == 0;
}

bool dos_entry_exists(const char* path) {
  ResolvedPath resolved;
  // True for a directory as well as a file.
  return resolve_dos_path(path, &resolved, Report::silent) && resolved.exists();
}

// Opens the file instead of only looking it up, so one that cannot be opened counts as absent, and
// a failing drive raises its error.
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
  // Kinds are compared first, so same_file is only handed two paths of its own kind.
  return first_resolved.kind == second_resolved.kind &&
         first_resolved.kind->same_file(first_resolved, second_resolved);
}

bool begin_dos_file_replacement(const char* path, const char* temporary_path,
                                DosFileReplacement* replacement) {
  *replacement = DosFileReplacement{};
  ResolvedPath target;
  // No levels means the drive's root, which cannot be replaced by a file.
  if (!resolve_dos_path(path, &target) || target.levels.empty()) return false;
  if (!target.kind->begin_replacement(target, temporary_path, replacement)) return false;
  // Kept in the replacement so that finishing needs neither the path nor its kind; it stays null
  // when beginning failed.
  replacement->finish = target.kind->finish_replacement;
  return true;
}

bool write_dos_file_replacement(DosFileReplacement* replacement, const void* data, size_t size) {
  return write_host_replacement(replacement, data, size, nullptr);
}

bool finish_dos_file_replacement(DosFileReplacement* replacement) {
  if (replacement->finish == nullptr) {
    abandon_host_replacement(replacement);
    return false;
  }
  return replacement->finish(replacement);
}

void abandon_dos_file_replacement(DosFileReplacement* replacement) {
  abandon_host_replacement(replacement);
}

bool replace_dos_file(const char* path, const std::string& contents, const char* temporary_path) {
  DosFileReplacement replacement;
  // Declared after `replacement`, so it is destroyed first, while the object it points to still
  // exists.
  const ReplacementGuard guard(&replacement);
  return begin_dos_file_replacement(path, temporary_path, &replacement) &&
         write_dos_file_replacement(&replacement, contents.data(), contents.size()) &&
         finish_dos_file_replacement(&replacement);
}

bool create_empty_dos_file(const char* path) {
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved) || resolved.levels.empty()) return false;
  // An existing file counts as success and keeps its contents; a directory of that name is a
  // failure.
  if (resolved.exists()) return resolved.kind->is_file(resolved);
  // Only the last name may be missing: parent directories are not created.
  return resolved.only_last_missing() && resolved.kind->create_empty_file(resolved);
}

bool remove_dos_file(const char* path) {
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved, Report::raise, LastLevel::as_name) ||
      resolved.levels.empty()) {
    return false;
  }
  if (!resolved.exists()) {
    errno = ENOENT;
    return false;
  }
  return resolved.kind->remove_file(resolved);
}

bool list_dos_directory(const char* path, std::vector<std::string>* names) {
  names->clear();
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved)) return false;
  if (!resolved.exists() || !resolved.kind->is_directory(resolved)) {
    errno = resolved.exists() ? ENOTDIR : ENOENT;
    return false;
  }
  return resolved.kind->list_names(resolved, names);
}

bool remove_empty_dos_directory(const char* path) {
  ResolvedPath resolved;
  std::vector<std::string> names;
  // Listing first also proves that the path is a directory; the second resolve gives the entry to
  // remove.
  if (!list_dos_directory(path, &names) || !resolve_dos_path(path, &resolved)) return false;
  // Tested before the names, so a root with files in it reports EBUSY rather than ENOTEMPTY.
  if (resolved.levels.empty()) {
    errno = EBUSY;
    return false;
  }
  if (!names.empty()) {
    errno = ENOTEMPTY;
    return false;
  }
  return resolved.kind->remove_directory(resolved);
}

// The entry need not exist: a missing last name still gives the host path it would have.
bool host_path_of(const char* path, std::string* host_path) {
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved)) return false;
  *host_path = resolved.host_path;
  return true;
}

std::string host_reason(int error_number, const char* fallback) {
  std::string image_reason;
  // Asked first, so that an image's refusal is told in its own words rather than those of
  // strerror.
  if (image_refusal_reason(error_number, &image_reason)) return image_reason;
  // The host's own words for these name no file or drive at fault.
  if (error_number == EMFILE || error_number == ENFILE) return "too many open files";
  return error_number != 0 ? std::strerror(error_number) : fallback;
}

}  // namespace razadaruz
