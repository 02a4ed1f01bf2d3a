#include "host/safe_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "host/host_files.h"

namespace razadaruz {

namespace {

void set_error(std::string* error, const std::string& what, const std::string& path) {
  if (error != nullptr) *error = what + " " + path + ": " + std::strerror(errno);
}

// How many bytes of a replacement are written before the host is asked to start putting them
// on the disk, so that the disk works while the rest is written and the final flush waits less.
constexpr off_t write_behind_bytes = off_t{1} << 20;

// Writes all of `size` bytes, going on after short writes and interruptions. Each time the
// file grows past a multiple of write_behind_bytes, the host starts writing the stretch of
// write_behind_bytes before it.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written =
        ::write(fd, data, std::min(size, static_cast<size_t>(write_behind_bytes)));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end >= 0) write_out_completed_pieces(fd, end, written, write_behind_bytes);
  }
  return true;
}

// Whether the host entry `path` may be replaced: missing, or (through a link) a plain file.
bool replaceable(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return errno == ENOENT;
  if (S_ISREG(status.st_mode)) return true;
  errno = EINVAL;
  return false;
}

// A table of temporary paths, as plain bytes a signal handler may read. An entry is filled
// before it is marked in use, and marked free before it is reused.
template <int capacity>
struct PathTable {
  static constexpr int size = capacity;
  char paths[capacity][PATH_MAX];
  volatile sig_atomic_t in_use[capacity];

  // Notes `path`; gives its entry, or -1 when the table is full or the path too long (the
  // path is then only not removed on a signal).
  int note(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int entry = 0; entry < capacity; ++entry) {
      if (in_use[entry] != 0) continue;
      std::memcpy(paths[entry], path.c_str(), path.size() + 1);
      in_use[entry] = 1;
      return entry;
    }
    return -1;
  }

  // Frees the entry of `path`, unless it has been reused for another.
  void forget(int* entry, const std::string& path) {
    if (*entry >= 0 && in_use[*entry] != 0 && path == paths[*entry]) in_use[*entry] = 0;
    *entry = -1;
  }
};

// The temporary files of the replacements under way.
PathTable<4> pending;

// The temporary paths of note_temporary_path, files and folders.
PathTable<64> temporary;

int note_pending(const std::string& path) {
  return pending.note(path);
}

void forget_pending(int* entry, const std::string& path) {
  pending.forget(entry, path);
}

}  // namespace

void remove_pending_temporary_files() {
  for (int entry = 0; entry < pending.size; ++entry) {
    if (pending.in_use[entry] != 0) ::unlink(pending.paths[entry]);
  }
  // The latest first, so that a folder's entries go before it; a folder that still holds one
  // noted out of order goes on a later round.
  for (int round = 0; round < 8; ++round) {
    bool left = false;
    for (int entry = temporary.size - 1; entry >= 0; --entry) {
      if (temporary.in_use[entry] == 0) continue;
      if (::unlink(temporary.paths[entry]) == 0 || ::rmdir(temporary.paths[entry]) == 0 ||
          errno == ENOENT) {
        temporary.in_use[entry] = 0;
      } else {
        left = true;
      }
    }
    if (!left) break;
  }
}

int note_temporary_path(const std::string& path) {
  return temporary.note(path);
}

void forget_temporary_path(int* entry, const std::string& path) {
  temporary.forget(entry, path);
}

namespace {

volatile sig_atomic_t untold_commits = 0;

}  // namespace

void note_commit() {
  untold_commits = 1;
}

void forget_commits() {
  untold_commits = 0;
}

bool commits_untold() {
  return untold_commits != 0;
}

int create_new_host_file(const std::string& path, unsigned mode) {
  struct stat status;
  if (::lstat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      return -1;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  }
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(mode));
}

void sync_host_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool begin_host_replacement(const std::string& path, const std::string& temporary_path,
                            const std::string& locked_folder, HostReplacement* replacement,
                            std::string* error) {
  *replacement = HostReplacement{};
  if (!locked_folder.empty() && !lock_folder(locked_folder, &replacement->lock, error)) {
    return false;
  }
  if (!replaceable(path)) {
    if (error != nullptr) *error = "cannot replace " + path + ": it is not a plain file";
    abandon_host_replacement(replacement);
    return false;
  }
  // Known as under way before it is made, so that a signal that comes in between removes it.
  replacement->temporary_host_path = temporary_path;
  replacement->pending = note_pending(temporary_path);
  const int fd = create_new_host_file(temporary_path, 0644);
  if (fd < 0) {
    set_error(error, "cannot create", temporary_path);
    forget_pending(&replacement->pending, temporary_path);
    replacement->temporary_host_path.clear();
    abandon_host_replacement(replacement);
    return false;
  }
  // The new file keeps the old one's owner where this run may give it, and its access.
  struct stat old_file;
  if (::stat(path.c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    [[maybe_unused]] const int owner_kept = ::fchown(fd, old_file.st_uid, old_file.st_gid);
    ::fchmod(fd, old_file.st_mode & 07777);
  }
  replacement->fd = fd;
  replacement->host_path = path;
  return true;
}

bool write_host_replacement(HostReplacement* replacement, const void* data, size_t size,
                            std::string* error) {
  if (replacement->fd < 0) return false;
  if (write_all(replacement->fd, static_cast<const char*>(data), size)) return true;
  // A replacement that lost bytes can never be finished.
  set_error(error, "cannot write", replacement->temporary_host_path);
  abandon_host_replacement(replacement);
  return false;
}

bool finish_host_replacement(HostReplacement* replacement, std::string* error) {
  if (replacement->fd < 0) {
    abandon_host_replacement(replacement);
    return false;
  }
  const bool flushed = ::fsync(replacement->fd) == 0;
  const bool closed = ::close(replacement->fd) == 0;
  replacement->fd = -1;
  if (!flushed || !closed) {
    set_error(error, "cannot write", replacement->temporary_host_path);
    abandon_host_replacement(replacement);
    return false;
  }
  if (::rename(replacement->temporary_host_path.c_str(), replacement->host_path.c_str()) != 0) {
    set_error(error, "cannot replace", replacement->host_path);
    abandon_host_replacement(replacement);
    return false;
  }
  note_commit();
  // The name is the file's now; while the folder is still held no other run has made a new
  // file at the temporary name.
  forget_pending(&replacement->pending, replacement->temporary_host_path);
  replacement->temporary_host_path.clear();
  sync_host_folder(folder_of(replacement->host_path));
  unlock_folder(&replacement->lock);
  return true;
}

void abandon_host_replacement(HostReplacement* replacement) {
  if (replacement->fd >= 0) ::close(replacement->fd);
  replacement->fd = -1;
  if (!replacement->temporary_host_path.empty()) {
    ::unlink(replacement->temporary_host_path.c_str());
  }
  forget_pending(&replacement->pending, replacement->temporary_host_path);
  replacement->temporary_host_path.clear();
  unlock_folder(&replacement->lock);
}

}  // namespace razadaruz
