#include "platform/dos_drives.h"
#include "platform/host_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/critical_error_hook.h"

namespace razadaruz {

namespace {

constexpr int drive_c = 2;
constexpr int no_forced_error = -1;

// A drive letter of the machine.
struct Drive {
  std::string folder;                  // absolute host folder; empty when nothing is mapped
  std::vector<std::string> directory;  // current directory: DOS levels below the root, upper case
  int forced_error = no_forced_error;  // the critical error every access raises, for tests
};

Drive drives[drive_count];
int the_current_drive = drive_c;

// Whether `drive` numbers one of the drive letters.
bool is_drive(int drive) {
  return drive >= 0 && drive < drive_count;
}

// The ASCII letter `c` in upper case; any other byte as it is.
char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with its ASCII letters in upper case.
std::string upper_case(std::string text) {
  for (char& c : text)
    c = to_upper(c);
  return text;
}

// Whether two names are equal without regard to the case of ASCII letters.
bool same_ignoring_case(const std::string& first, const std::string& second) {
  if (first.size() != second.size()) return false;
  for (size_t i = 0; i < first.size(); ++i) {
    if (to_upper(first[i]) != to_upper(second[i])) return false;
  }
  return true;
}

// Whether the byte `c` can stand in a DOS name: printable ASCII, no blank, no separator or
// wildcard.
bool is_dos_name_byte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  return std::strchr("\"*+,/:;<=>?[\\]|", c) == nullptr;
}

// Whether DOS could hold `name` as one level: not empty, not starting with a dot (so neither
// "." nor ".." nor a hidden host name), and made of bytes a DOS name can hold.
bool is_dos_name(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name) {
    if (!is_dos_name_byte(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Joins a host folder and a name in it.
std::string host_join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Makes `folder` absolute against `base`, without trailing slashes.
std::string absolute_folder(const std::string& folder, const std::string& base) {
  if (folder.empty()) return folder;
  std::string absolute = folder[0] == '/' ? folder : host_join(base, folder);
  while (absolute.size() > 1 && absolute.back() == '/')
    absolute.pop_back();
  return absolute;
}

// The working directory of the host process, empty when it cannot be told.
std::string working_directory_now() {
  char* const name = ::getcwd(nullptr, 0);
  if (name == nullptr) return std::string();
  std::string result = name;
  std::free(name);
  return result;
}

// Whether a failing access reports its critical error, or only fails.
enum class Report { raise, silent };

// Reports the critical error `error_number` of a failing access. Whatever the handler
// decides, the access fails: nothing was done that could pass for success.
bool fail_access(int error_number, Report report = Report::raise) {
  if (report == Report::raise) raise_critical_error(static_cast<uint8_t>(error_number), 0);
  return false;
}

// The real host path (symbolic links resolved) of `path`; false when it cannot be resolved.
bool real_path_of(const std::string& path, std::string* real) {
  char* const resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  *real = resolved;
  std::free(resolved);
  return true;
}

// Whether the host entry `path` really lies in (or is) the folder whose real path is `root`.
bool stays_inside(const std::string& path, const std::string& root) {
  std::string real;
  if (!real_path_of(path, &real)) return false;
  if (root == "/" || real == root) return true;
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         real[root.size()] == '/';
}

// Whether the host entry `path` is (or links to) a folder.
bool is_directory(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether the host entry `path` is (or links to) a plain file.
bool is_regular_file(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether two host paths lead to the same file or folder (device and inode).
bool same_host_entry(const std::string& first, const std::string& second) {
  struct stat first_status;
  struct stat second_status;
  return ::stat(first.c_str(), &first_status) == 0 && ::stat(second.c_str(), &second_status) == 0 &&
         first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

// Whether a host entry of that name exists (a dangling link counts).
bool host_entry_exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

// Whether `folder` can be listed; the critical error for a host folder that cannot.
bool can_list(const std::string& folder) {
  DIR* const listing = ::opendir(folder.c_str());
  if (listing == nullptr) return false;
  ::closedir(listing);
  return true;
}

// Checks that `drive` holds a readable disk, raising the critical error of its state (unless
// `report` is silent) when it does not; gives the real path of its folder.
bool drive_ready(int drive, std::string* real_folder, Report report = Report::raise) {
  const Drive& state = drives[drive];
  if (state.forced_error != no_forced_error) return fail_access(state.forced_error, report);
  if (state.folder.empty()) return fail_access(critical_error_drive_not_ready, report);
  struct stat status;
  if (::stat(state.folder.c_str(), &status) != 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    return fail_access(missing ? critical_error_drive_not_ready : critical_error_general_failure,
                       report);
  }
  if (!S_ISDIR(status.st_mode) || !can_list(state.folder) ||
      !real_path_of(state.folder, real_folder)) {
    return fail_access(critical_error_general_failure, report);
  }
  return true;
}

// A DOS path taken apart: its drive and its levels below the root, "." and ".." applied,
// each level as it was written.
struct DosPath {
  int drive;
  std::vector<std::string> levels;
};

// Takes `path` apart against the current drive and that drive's current directory. Gives
// false for an empty path, a drive that is not a letter, or a level DOS could not hold.
bool parse_dos_path(const char* path, DosPath* parsed) {
  if (path == nullptr || *path == '\0') return false;
  const char* rest = path;
  parsed->drive = the_current_drive;
  if (path[1] == ':') {
    const char letter = to_upper(path[0]);
    if (letter < 'A' || letter > 'Z') return false;
    parsed->drive = letter - 'A';
    rest = path + 2;
  }
  parsed->levels.clear();
  if (*rest == '\\') {
    ++rest;
  } else {
    parsed->levels = drives[parsed->drive].directory;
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
      if (!is_dos_name(level)) return false;
      parsed->levels.push_back(level);
    }
    level.clear();
    if (*at == '\0') break;
  }
  return true;
}

enum class Lookup { found, missing, failed };

// Finds the host entry of `folder` that the DOS level `level` names: the entry of exactly
// that name, else the first in byte order among those equal to it without regard to case.
// Only ASCII letters change with case, so a host name that DOS could not hold never matches
// a level that it can. A folder that cannot be listed raises 0Ch.
Lookup look_up(const std::string& folder, const std::string& level, std::string* name,
               Report report) {
  DIR* const listing = ::opendir(folder.c_str());
  if (listing == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return Lookup::missing;
    fail_access(critical_error_general_failure, report);
    return Lookup::failed;
  }
  bool found = false;
  for (;;) {
    errno = 0;
    const dirent* const entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) {
        ::closedir(listing);
        fail_access(critical_error_general_failure, report);
        return Lookup::failed;
      }
      break;
    }
    const std::string candidate = entry->d_name;
    if (candidate == level) {
      *name = candidate;
      found = true;
      break;
    }
    if (!same_ignoring_case(candidate, level)) continue;
    if (!found || candidate < *name) *name = candidate;
    found = true;
  }
  ::closedir(listing);
  return found ? Lookup::found : Lookup::missing;
}

// A DOS path resolved on its drive's host folder.
struct Resolved {
  int drive;
  std::vector<std::string> levels;  // below the root, as written
  std::string host_path;            // the host entry the path names
  std::string folder_host_path;     // the host folder holding it (the drive folder at the root)
  size_t existing;                  // how many levels, from the root down, exist on the host

  bool exists() const { return existing == levels.size(); }
  bool only_last_missing() const { return existing + 1 == levels.size(); }
};

// Resolves `path` to the host entry it names, levels that do not exist taking their upper-case
// names. Gives false for a path DOS cannot name, one that leaves the drive's folder, or a
// drive that fails (its critical error raised unless `report` is silent).
bool resolve(const char* path, Resolved* resolved, Report report = Report::raise) {
  DosPath parsed;
  if (!parse_dos_path(path, &parsed)) return false;
  std::string real_folder;
  if (!drive_ready(parsed.drive, &real_folder, report)) return false;
  resolved->drive = parsed.drive;
  resolved->levels = parsed.levels;
  resolved->existing = 0;
  std::string host = drives[parsed.drive].folder;
  resolved->folder_host_path = host;
  bool missing = false;
  for (const std::string& level : parsed.levels) {
    resolved->folder_host_path = host;
    std::string name;
    if (!missing) {
      const Lookup result = look_up(host, level, &name, report);
      if (result == Lookup::failed) return false;
      missing = result == Lookup::missing;
    }
    if (missing) name = upper_case(level);
    host = host_join(host, name);
    if (!missing) {
      if (!stays_inside(host, real_folder)) return false;
      ++resolved->existing;
    }
  }
  resolved->host_path = host;
  return true;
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
    if (end >= 0 && end / write_behind_bytes != (end - written) / write_behind_bytes) {
      const off_t boundary = end / write_behind_bytes * write_behind_bytes;
      ::sync_file_range(fd, boundary - write_behind_bytes, write_behind_bytes,
                        SYNC_FILE_RANGE_WRITE);
    }
  }
  return true;
}

// Flushes a host folder, so that a rename in it survives a crash.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Opens the host file `path` as a temporary file, emptied for writing: no link is followed and
// no device or pipe opened, so a stale temporary file is just emptied. Gives its descriptor,
// or -1 when the host refuses or `path` is not a plain file.
int open_temporary_file(const std::string& path) {
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return -1;
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Opens the temporary file of the layer's own for a replacement of `target`: a hidden host
// name beside it that no DOS path can name, one for each target, so that what a run killed
// halfway left behind is taken up and renamed away by the next replacement of the same file.
// Gives its descriptor (-1 when the host refuses) and its path.
int open_own_temporary(const Resolved& target, std::string* path) {
  const std::string target_name = target.host_path.substr(target.host_path.find_last_of('/') + 1);
  // Built by appending: GCC 12 warns wrongly of overlapping copies in "." + name + "...".
  std::string name = ".";
  name += upper_case(target_name);
  name += ".razadaruz.tmp";
  *path = host_join(target.folder_host_path, name);
  return open_temporary_file(*path);
}

// Opens the DOS temporary file `temporary_path` for a replacement of `target`: it must lie in
// the target's host folder and be neither the target nor anything but a plain file.
int open_given_temporary(const char* temporary_path, const Resolved& target, std::string* path) {
  Resolved temporary;
  if (!resolve(temporary_path, &temporary) || temporary.levels.empty()) return -1;
  if (!temporary.exists() && !temporary.only_last_missing()) return -1;
  if (!same_host_entry(temporary.folder_host_path, target.folder_host_path)) return -1;
  const std::string name = temporary.host_path.substr(temporary.folder_host_path.size());
  const std::string target_name = target.host_path.substr(target.folder_host_path.size());
  if (name == target_name || same_host_entry(temporary.host_path, target.host_path)) return -1;
  *path = temporary.host_path;
  return open_temporary_file(*path);
}

}  // namespace

bool set_up_drives(const CommandLine& command_line, const std::string& working_directory,
                   std::string* error) {
  for (Drive& drive : drives)
    drive.forced_error = no_forced_error;
  the_current_drive = drive_c;
  if (command_line.any_drive) {
    for (int drive = 0; drive < drive_count; ++drive) {
      map_drive(drive, absolute_folder(command_line.drive_folders[drive], working_directory));
    }
    return true;
  }
  const std::string dos = host_join(absolute_folder(working_directory, "/"), "dos");
  std::string folders[drive_count];
  for (int drive = 0; drive < drive_count; ++drive) {
    const std::string lower = host_join(dos, std::string(1, static_cast<char>('a' + drive)));
    const std::string upper = host_join(dos, std::string(1, static_cast<char>('A' + drive)));
    folders[drive] = !host_entry_exists(lower) && host_entry_exists(upper) ? upper : lower;
  }
  // A first run gets an empty C: drive.
  if (!host_entry_exists(folders[drive_c])) {
    const bool made = (::mkdir(dos.c_str(), 0777) == 0 || errno == EEXIST) &&
                      ::mkdir(folders[drive_c].c_str(), 0777) == 0;
    if (!made) {
      if (error != nullptr) {
        *error =
            "cannot make the folder " + folders[drive_c] + " of drive C: " + std::strerror(errno);
      }
      for (int drive = 0; drive < drive_count; ++drive)
        map_drive(drive, "");
      return false;
    }
  }
  for (int drive = 0; drive < drive_count; ++drive)
    map_drive(drive, folders[drive]);
  return true;
}

void map_drive(int drive, const std::string& host_folder) {
  if (!is_drive(drive)) return;
  drives[drive].folder = absolute_folder(host_folder, working_directory_now());
  drives[drive].directory.clear();
}

void fail_drive_for_tests(int drive, int error_number) {
  if (is_drive(drive)) drives[drive].forced_error = error_number;
}

int current_drive() {
  return the_current_drive;
}

void set_current_drive(int drive) {
  if (is_drive(drive)) the_current_drive = drive;
}

bool get_current_directory(int drive, char* path, size_t size) {
  if (!is_drive(drive) || path == nullptr) return false;
  std::string real_folder;
  if (!drive_ready(drive, &real_folder)) return false;
  std::string text = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  for (size_t i = 0; i < drives[drive].directory.size(); ++i) {
    if (i > 0) text += '\\';
    text += drives[drive].directory[i];
  }
  if (text.size() + 1 > size) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

bool change_directory(const char* path) {
  Resolved resolved;
  if (!resolve(path, &resolved) || !resolved.exists() || !is_directory(resolved.host_path)) {
    return false;
  }
  // A current directory that cannot be listed would fail every lookup made from it.
  if (!can_list(resolved.host_path)) return fail_access(critical_error_general_failure);
  std::vector<std::string>& directory = drives[resolved.drive].directory;
  directory.clear();
  for (const std::string& level : resolved.levels)
    directory.push_back(upper_case(level));
  return true;
}

bool make_directory(const char* path) {
  Resolved resolved;
  if (!resolve(path, &resolved) || !resolved.only_last_missing()) return false;
  return ::mkdir(resolved.host_path.c_str(), 0777) == 0;
}

bool open_dos_file(const char* path, DosFileReader* reader) {
  reader->fd = -1;
  Resolved resolved;
  if (!resolve(path, &resolved) || !resolved.exists()) return false;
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
  Resolved resolved;
  return resolve(path, &resolved, Report::silent) && resolved.exists();
}

bool dos_file_exists(const char* path) {
  DosFileReader reader;
  if (!open_dos_file(path, &reader)) return false;
  close_dos_file(&reader);
  return true;
}

bool same_dos_file(const char* first, const char* second) {
  Resolved first_resolved;
  Resolved second_resolved;
  if (!resolve(first, &first_resolved) || !first_resolved.exists()) return false;
  if (!resolve(second, &second_resolved) || !second_resolved.exists()) return false;
  return same_host_entry(first_resolved.host_path, second_resolved.host_path);
}

bool begin_dos_file_replacement(const char* path, const char* temporary_path,
                                DosFileReplacement* replacement) {
  replacement->fd = -1;
  replacement->host_path.clear();
  replacement->temporary_host_path.clear();
  Resolved target;
  if (!resolve(path, &target) || target.levels.empty()) return false;
  if (target.exists() ? !is_regular_file(target.host_path) : !target.only_last_missing()) {
    return false;
  }
  if (!is_directory(target.folder_host_path)) return false;
  std::string temporary;
  const int fd = temporary_path != nullptr
                     ? open_given_temporary(temporary_path, target, &temporary)
                     : open_own_temporary(target, &temporary);
  if (fd < 0) return false;
  replacement->fd = fd;
  replacement->host_path = target.host_path;
  replacement->temporary_host_path = temporary;
  return true;
}

bool write_dos_file_replacement(DosFileReplacement* replacement, const void* data, size_t size) {
  if (replacement->fd < 0) return false;
  if (write_all(replacement->fd, static_cast<const char*>(data), size)) return true;
  // A replacement that lost bytes can never be finished.
  abandon_dos_file_replacement(replacement);
  return false;
}

bool finish_dos_file_replacement(DosFileReplacement* replacement) {
  if (replacement->fd < 0) {
    abandon_dos_file_replacement(replacement);
    return false;
  }
  const bool flushed = ::fsync(replacement->fd) == 0;
  const bool closed = ::close(replacement->fd) == 0;
  replacement->fd = -1;
  if (!flushed || !closed ||
      ::rename(replacement->temporary_host_path.c_str(), replacement->host_path.c_str()) != 0) {
    abandon_dos_file_replacement(replacement);
    return false;
  }
  replacement->temporary_host_path.clear();
  const size_t slash = replacement->host_path.find_last_of('/');
  sync_folder(slash == 0 ? "/" : replacement->host_path.substr(0, slash));
  return true;
}

void abandon_dos_file_replacement(DosFileReplacement* replacement) {
  if (replacement->fd >= 0) ::close(replacement->fd);
  replacement->fd = -1;
  if (!replacement->temporary_host_path.empty()) {
    ::unlink(replacement->temporary_host_path.c_str());
  }
  replacement->temporary_host_path.clear();
}

bool replace_dos_file(const char* path, const std::string& contents, const char* temporary_path) {
  DosFileReplacement replacement;
  if (!begin_dos_file_replacement(path, temporary_path, &replacement)) return false;
  if (!write_dos_file_replacement(&replacement, contents.data(), contents.size())) return false;
  return finish_dos_file_replacement(&replacement);
}

bool create_empty_dos_file(const char* path) {
  Resolved resolved;
  if (!resolve(path, &resolved) || resolved.levels.empty()) return false;
  if (resolved.exists()) return is_regular_file(resolved.host_path);
  if (!resolved.only_last_missing()) return false;
  const int fd = ::open(resolved.host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  return errno == EEXIST && is_regular_file(resolved.host_path);
}

bool host_path_of(const char* path, std::string* host_path) {
  Resolved resolved;
  if (!resolve(path, &resolved)) return false;
  *host_path = resolved.host_path;
  return true;
}

}  // namespace razadaruz
