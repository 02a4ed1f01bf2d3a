/*
 * Reads host files into strings, replaces them through a temporary file, and answers small
 * questions about paths, errors and file states. A read opens first and judges the kind of file
 * from the open descriptor, so the check and the bytes concern the same file. A replacement passes
 * one record through begin, write and finish, with a guard holding on to it meanwhile.
 */
#include "host/host_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/safe_replacement.h"

namespace razadaruz {

namespace {

// Closes `fd` and gives false with errno set to `error_number`, whatever close left there.
bool fail_read(int fd, int error_number, std::string* contents) {
  ::close(fd);
  // A read can fail after earlier pieces were appended; the caller must not get half a file.
  contents->clear();
  errno = error_number;
  return false;
}

}  // namespace

bool read_host_file(const std::string& path, std::string* contents) {
  contents->clear();
  // Without O_NONBLOCK, opening a pipe that has no writer would block here, before fstat could
  // tell that it is a pipe.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status;
  if (::fstat(fd, &status) != 0) return fail_read(fd, errno, contents);
  if (S_ISDIR(status.st_mode)) return fail_read(fd, EISDIR, contents);
  if (!S_ISREG(status.st_mode)) return fail_read(fd, 0, contents);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail_read(fd, errno, contents);
    if (got == 0) break;
    contents->append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

bool replace_host_file(const std::string& path, const std::string& contents,
                       const std::string& temporary_path, std::string* error) {
  HostReplacement replacement;
  // Declared after the record it points to, so it is destroyed first, on success and failure
  // alike.
  const ReplacementGuard guard(&replacement);
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  // Each step runs only when the one before it succeeded, so `error` keeps the words of the first
  // failure.
  return begin_host_replacement(path, temporary_path, folder, &replacement, error) &&
         write_host_replacement(&replacement, contents.data(), contents.size(), error) &&
         finish_host_replacement(&replacement, error);
}

bool refused_access(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void start_writing_out(int fd, off_t offset, off_t length) {
  // A hint: where the host refuses it, the flush still writes everything.
  [[maybe_unused]] const int started = ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
}

void write_out_completed_pieces(int fd, off_t end, off_t written, off_t piece) {
  // Both ends are rounded down to a piece. With pieces of 8, 10 bytes ending at 20 give first 8
  // and completed 16, so bytes 8 to 15 go out; the tail from 16 waits for a later call. `piece`
  // must not be 0.
  const off_t first = (end - written) / piece * piece;
  const off_t completed = end / piece * piece;
  if (completed > first) start_writing_out(fd, first, completed - first);
}

// The nanoseconds count too, so that a rewrite of the same size within one second can still be
// told apart.
bool same_file_state(const struct stat& now, const struct stat& was) {
  return now.st_dev == was.st_dev && now.st_ino == was.st_ino && now.st_size == was.st_size &&
         now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}

std::string expand_home(const std::string& path, const char* home) {
  if (path.empty() || path[0] != '~') return path;
  const size_t slash = path.find('/');
  // The path starts with "~", so a slash is at 1 or later and slash - 1 cannot wrap: "~bob/c" has
  // it at 4 and gives the 3 letters "bob".
  const std::string user =
      path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? "" : path.substr(slash);
  if (user.empty()) {
    if (home == nullptr || *home == '\0') return path;
    return std::string(home) + rest;
  }
  const passwd* entry = getpwnam(user.c_str());
  if (entry == nullptr || entry->pw_dir == nullptr) return path;
  return std::string(entry->pw_dir) + rest;
}

std::string error_words(int error_number) {
  if (error_number == EMFILE || error_number == ENFILE) return "too many open files";
  return std::strerror(error_number);
}

}  // namespace razadaruz
