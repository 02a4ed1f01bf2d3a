/*
 * Reads host files whole and replaces them whole. A replacement is written to a temporary file,
 * flushed and closed, and only then renamed over the target, so a failure before the rename leaves
 * the old file as it was. The folder is flushed last, once the new name is in it.
 */
#include "platform/host_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace razadaruz {

namespace {

// Takes the reason from errno, so it must run before any close or unlink that could change it.
void set_error(std::string* error, const std::string& what, const std::string& path) {
  if (error != nullptr) *error = what + " " + path + ": " + std::strerror(errno);
}

// Writes all of `size` bytes, going on after short writes and interruptions.
bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Flushes the folder holding `path`, so that a rename in it survives a crash.
void sync_folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // The slash is kept so that "/a" gives "/" and not an empty name; "a" alone gives the current
  // folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool read_host_file(const std::string& path, std::string* contents) {
  contents->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      // Drops what was read before the error, so a false result always comes with empty contents.
      contents->clear();
      return false;
    }
    if (got == 0) break;
    contents->append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

bool replace_host_file(const std::string& path, const std::string& contents,
                       const std::string& temporary_path, std::string* error) {
  // A leftover temporary file is emptied and used again. It must be on the same file system as
  // `path`, as rename cannot cross from one to another.
  const int fd = ::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    set_error(error, "cannot create", temporary_path);
    return false;
  }
  if (!write_all(fd, contents.data(), contents.size()) || ::fsync(fd) != 0) {
    set_error(error, "cannot write", temporary_path);
    ::close(fd);
    ::unlink(temporary_path.c_str());
    return false;
  }
  // Close can report a late write error, so the target is not touched until it succeeds.
  if (::close(fd) != 0) {
    set_error(error, "cannot write", temporary_path);
    ::unlink(temporary_path.c_str());
    return false;
  }
  if (::rename(temporary_path.c_str(), path.c_str()) != 0) {
    set_error(error, "cannot replace", path);
    ::unlink(temporary_path.c_str());
    return false;
  }
  sync_folder_of(path);
  return true;
}

}  // namespace razadaruz
