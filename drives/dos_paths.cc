#include "drives/dos_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "drives/folder_listings.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// Whether the byte `c` can stand in a DOS name: printable ASCII, no blank, no separator or
// wildcard.
bool is_dos_name_byte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|", c) == nullptr;
}

// Whether the host entry `path` really lies in (or is) the folder whose real path is `root`.
bool stays_inside(const std::string& path, const std::string& root) {
  std::string real;
  if (!real_path_of(path, &real)) return false;
  if (root == "/" || real == root) return true;
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         real[root.size()] == '/';
}

enum class Lookup { found, missing, failed };

// Finds the host entry of `folder` that the upper-case DOS level `level` names: the entry of
// exactly that name, else the first in byte order among those equal to it without regard to
// case. The entry spelled exactly so is asked for by name; the folder is listed only when
// there is none, and, within a LookupScope, once for every name looked up there.
// Only ASCII letters change with case, so a host name that DOS could not hold never matches
// a level that it can.
Lookup look_up(const std::string& folder, const std::string& level, std::string* name) {
  // Opened for reading, so that a folder that cannot be listed fails however the name is
  // found.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Lookup::missing : Lookup::failed;
  // A name looked for and not there is no host failure: errno is left as a whole listing
  // leaves it, clear.
  struct stat status;
  const bool spelled_so = ::fstatat(fd, level.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  errno = 0;
  if (spelled_so) {
    ::close(fd);
    *name = level;
    return Lookup::found;
  }
  switch (look_up_in_listing(fd, folder, level, name)) {
    case ListedName::found:
      return Lookup::found;
    case ListedName::missing:
      return Lookup::missing;
    case ListedName::failed:
      break;
  }
  return Lookup::failed;
}

}  // namespace

LookupScope::LookupScope() {
  open_folder_listings();
}

LookupScope::~LookupScope() {
  close_folder_listings();
}

std::string dos_upper_case(std::string text) {
  for (char& c : text)
    c = upper_case_ascii(c);
  return text;
}

bool same_dos_path(const std::string& first, const std::string& second) {
  return dos_upper_case(first) == dos_upper_case(second);
}

std::vector<std::string> dos_upper_case_levels(const std::vector<std::string>& levels) {
  std::vector<std::string> upper;
  upper.reserve(levels.size());
  for (const std::string& level : levels)
    upper.push_back(dos_upper_case(level));
  return upper;
}

bool is_dos_name(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name) {
    if (!is_dos_name_byte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string dos_short_name(const std::string& level) {
  const size_t dot = level.find('.');
  const std::string base = level.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : level.substr(dot + 1);
  std::string name = base.substr(0, 8);
  if (!extension.empty()) name += "." + extension.substr(0, 3);
  return name;
}

bool is_dos_level(const std::string& level) {
  const size_t dot = level.find('.');
  return is_dos_name(level) &&
         (dot == std::string::npos || level.find('.', dot + 1) == std::string::npos);
}

std::string dos_path_in_short_form(const std::string& path) {
  std::string cut;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    std::string level = path.substr(start, end == std::string::npos ? end : end - start);
    // The drive ("C:") stays as it is, and so does a level DOS could not hold.
    const bool drive = start == 0 && level.size() == 2 && level[1] == ':';
    cut += !drive && is_dos_level(level) ? dos_short_name(level) : level;
    if (end == std::string::npos) return cut;
    cut += '\\';
    start = end + 1;
  }
}

bool parse_dos_path(const char* path, int current_drive,
                    const std::vector<std::string>* current_directories, DosPath* parsed) {
  if (path == nullptr || *path == '\0') return false;
  const char* rest = path;
  parsed->drive = current_drive;
  if (path[1] == ':') {
    const char letter = upper_case_ascii(path[0]);
    if (letter < 'A' || letter > 'Z') return false;
    parsed->drive = letter - 'A';
    rest = path + 2;
  }
  parsed->levels.clear();
  if (*rest == '\\') {
    ++rest;
  } else {
    parsed->levels = current_directories[parsed->drive];
  }
  std::string level;
  for (const char* at = rest;; ++at) {
    if (*at != '\\' && *at != '\0') {
      level += *at;
      continue;
    }
    if (level == "..") {
      if (!parsed->levels.empty()) parsed->levels.pop_back();  // the root has no parent
    } else if (!level.empty() && level != ".") {
      if (!is_dos_level(level)) return false;
      parsed->levels.push_back(dos_short_name(level));
    }
    level.clear();
    if (*at == '\0') break;
  }
  return true;
}

std::string host_join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool real_path_of(const std::string& path, std::string* real) {
  char* const resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  *real = resolved;
  std::free(resolved);
  return true;
}

bool is_host_directory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool is_host_regular_file(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool same_host_entry(const std::string& first, const std::string& second) {
  struct stat first_status;
  struct stat second_status;
  return ::stat(first.c_str(), &first_status) == 0 && ::stat(second.c_str(), &second_status) == 0 &&
         first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

bool host_entry_exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

bool can_list(const std::string& folder) {
  DIR* const listing = ::opendir(folder.c_str());
  if (listing == nullptr) return false;
  ::closedir(listing);
  return true;
}

HostLookup resolve_on_host(const DosPath& path, const std::string& drive_folder,
                           const std::string& real_root, LastLevel last, ResolvedPath* resolved) {
  resolved->drive = path.drive;
  resolved->levels = path.levels;
  resolved->existing = 0;
  std::string host = drive_folder;
  resolved->folder_host_path = host;
  bool missing = false;
  for (size_t index = 0; index < path.levels.size(); ++index) {
    const std::string level = dos_upper_case(path.levels[index]);
    resolved->folder_host_path = host;
    std::string name;
    if (!missing) {
      const Lookup result = look_up(host, level, &name);
      if (result == Lookup::failed) return HostLookup::unlistable;
      missing = result == Lookup::missing;
    }
    if (missing) name = level;
    host = host_join(host, name);
    if (!missing) {
      const bool as_name = last == LastLevel::as_name && index + 1 == path.levels.size();
      if (!as_name && !stays_inside(host, real_root)) return HostLookup::outside;
      ++resolved->existing;
    }
  }
  resolved->host_path = host;
  return HostLookup::resolved;
}

}  // namespace razadaruz
