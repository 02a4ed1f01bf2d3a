#include "host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/safe_replacement.h"

namespace razadaruz {

bool read_host_file(const std::string& path, std::string* contents) {
  contents->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return false;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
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
  HostReplacement replacement;
  const ReplacementGuard guard(&replacement);
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return begin_host_replacement(path, temporary_path, folder, &replacement, error) &&
         write_host_replacement(&replacement, contents.data(), contents.size(), error) &&
         finish_host_replacement(&replacement, error);
}

}  // namespace razadaruz
