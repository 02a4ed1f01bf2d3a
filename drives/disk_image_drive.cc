#include "drives/disk_image_drive.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "drives/critical_error_hook.h"
#include "drives/dos_paths.h"
#include "host/folder_lock.h"
#include "drives/mtools.h"
#include "host/open_file_holders.h"

namespace razadaruz {

namespace {

constexpr int image_drive_count = 26;

// One entry of a directory on an image, as DOS names it.
struct ImageEntry {
  std::string name;  // "CONFIG.SYS", upper case
  bool directory = false;
  uint64_t size = 0;  // of a file, in bytes
};

// What a directory of an image held when it was last listed.
struct Listing {
  std::string directory;  // "::/LQ50"
  std::vector<ImageEntry> entries;
};

// A disk image mapped as a drive, and the command under way on it.
struct ImageDrive {
  std::string path;  // empty when the drive is no image
  DiskImageLayout layout;
  int work_fd = -1;         // the copy the command under way changes; -1 when none is under way
  std::string work_path;    // the name beside the image the copy takes to be renamed over it
  bool work_named = false;  // whether the copy has that name yet; it is unnamed where it can be
  bool changed = false;     // whether the command has changed the copy
  bool broken = false;      // whether a change left the copy in a state that must not be used
  FolderLock lock;
  // The listings read since the image last changed. The copy of a command changes only by
  // this program's hand, which forgets the listing of each directory it changes.
  std::vector<Listing> listings;
  struct stat listed_file {};
};

ImageDrive images[image_drive_count];
int open_commands = 0;

// The last refusal of an image's own, and the errno it left.
int refusal_errno = 0;
std::string refusal_text;

bool refuse(int error_number, const std::string& text) {
  refusal_errno = error_number;
  refusal_text = text;
  errno = error_number;
  return false;
}

// Refuses after an mtools program failed, with what it said.
bool refuse_after(const MtoolsRun& run, const char* fallback) {
  const std::string complaint = mtools_complaint(run, fallback);
  const bool full = complaint.find("full") != std::string::npos;
  return refuse(full ? ENOSPC : EIO, full ? std::strerror(ENOSPC) : complaint);
}

bool is_image(int drive) {
  return drive >= 0 && drive < image_drive_count && !images[drive].path.empty();
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The mtools path of `count` first levels: "::/LQ50/GSS".
std::string mtools_path(const std::vector<std::string>& levels, size_t count) {
  std::string path = "::/";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) path += '/';
    path += levels[i];
  }
  return path;
}

// The file system of an image open for one operation: the copy of the command under way, or
// the image itself opened for reading.
struct OpenImage {
  int fd = -1;
  bool owned = false;
  OpenImage() = default;
  OpenImage(const OpenImage&) = delete;
  OpenImage& operator=(const OpenImage&) = delete;
  ~OpenImage() {
    if (owned && fd >= 0) ::close(fd);
  }
};

bool open_for_reading(int drive, OpenImage* image) {
  ImageDrive& state = images[drive];
  if (state.work_fd >= 0) {
    image->fd = state.work_fd;
    return true;
  }
  image->fd = ::open(state.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  image->owned = image->fd >= 0;
  return image->fd >= 0;
}

// Drops the listings of `drive` when the image they were read from is no longer what it was.
void check_listings(int drive, int fd) {
  ImageDrive& state = images[drive];
  if (fd == state.work_fd) return;
  struct stat now;
  if (::fstat(fd, &now) != 0) {
    state.listings.clear();
    return;
  }
  const struct stat& was = state.listed_file;
  if (now.st_dev != was.st_dev || now.st_ino != was.st_ino || now.st_size != was.st_size ||
      now.st_mtim.tv_sec != was.st_mtim.tv_sec || now.st_mtim.tv_nsec != was.st_mtim.tv_nsec) {
    state.listings.clear();
    state.listed_file = now;
  }
}

// Takes one entry line of an mdir listing: the short name in its columns (eight, a blank,
// three), then the size or "<DIR>". False for any other line.
bool parse_entry_line(const std::string& line, ImageEntry* entry) {
  if (line.size() < 14 || line[0] == ' ' || line[8] != ' ') return false;
  auto trimmed = [](std::string text) {
    while (!text.empty() && text.back() == ' ')
      text.pop_back();
    return text;
  };
  const std::string base = trimmed(line.substr(0, 8));
  const std::string extension = trimmed(line.substr(9, 3));
  const size_t start = line.find_first_not_of(' ', 12);
  if (start == std::string::npos) return false;
  const std::string size = line.substr(start, line.find(' ', start) - start);
  entry->directory = size == "<DIR>";
  if (!entry->directory) {
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) return false;
    entry->size = std::strtoull(size.c_str(), nullptr, 10);
  }
  entry->name = dos_upper_case(extension.empty() ? base : base + "." + extension);
  return true;
}

// The entries of the directory `directory` ("::/LQ50") of the image of `drive`, read through
// the open file system `fd`; null when it cannot be listed.
const std::vector<ImageEntry>* list_directory(int drive, int fd, const std::string& directory) {
  ImageDrive& state = images[drive];
  check_listings(drive, fd);
  for (const Listing& listing : state.listings) {
    if (listing.directory == directory) return &listing.entries;
  }
  const MtoolsRun run = run_mtools("mdir", fd, state.layout.offset, {"-a", "-f", directory});
  if (run.status != 0) return nullptr;
  Listing listing{directory, {}};
  size_t at = run.output.find("Directory for ");
  at = at == std::string::npos ? run.output.size() : run.output.find('\n', at);
  while (at != std::string::npos && at < run.output.size()) {
    const size_t end = run.output.find('\n', at + 1);
    const std::string line = run.output.substr(at + 1, end - at - 1);
    at = end;
    ImageEntry entry;
    if (!parse_entry_line(line, &entry)) continue;
    // "." and "..", and names DOS could not hold, are not seen.
    if (!is_dos_name(entry.name)) continue;
    listing.entries.push_back(entry);
  }
  state.listings.push_back(std::move(listing));
  return &state.listings.back().entries;
}

// Forgets what the directory holding the last of `levels` held, once it has been changed.
void forget_listing(int drive, const std::vector<std::string>& levels) {
  std::vector<Listing>& listings = images[drive].listings;
  const std::string directory = mtools_path(levels, levels.empty() ? 0 : levels.size() - 1);
  for (size_t i = 0; i < listings.size(); ++i) {
    if (listings[i].directory != directory) continue;
    listings.erase(listings.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

// Looks the levels up through the open file system `fd`.
bool look_up(int drive, int fd, const std::vector<std::string>& levels, ImageLookupResult* result) {
  *result = ImageLookupResult{};
  for (size_t level = 0; level < levels.size() && result->directory; ++level) {
    const std::vector<ImageEntry>* entries = list_directory(drive, fd, mtools_path(levels, level));
    if (entries == nullptr) return false;
    const ImageEntry* found = nullptr;
    for (const ImageEntry& entry : *entries) {
      if (entry.name == levels[level]) found = &entry;
    }
    if (found == nullptr) break;
    ++result->existing;
    result->directory = found->directory;
    result->size = found->size;
  }
  return true;
}

// An unnamed host file for bytes on their way into or out of an image: beside the image where
// its folder lets one be made, else in the folder for temporary files.
int unnamed_host_file(int drive) {
  const char* temporary = std::getenv("TMPDIR");
  const std::string folders[] = {folder_of(images[drive].path),
                                 temporary != nullptr && *temporary != '\0' ? temporary : "/tmp"};
  int error_number = 0;
  for (const std::string& folder : folders) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    error_number = errno;
  }
  errno = error_number;
  return -1;
}

// Copies `length` bytes at `offset` of `from` to the same place of `to`: by the kernel where
// it can, else through a buffer.
bool copy_range(int from, int to, off_t offset, off_t length) {
  loff_t in = offset;
  loff_t out = offset;
  off_t left = length;
  while (left > 0) {
    const ssize_t copied = ::copy_file_range(from, &in, to, &out, static_cast<size_t>(left), 0);
    if (copied > 0) {
      left -= copied;
      continue;
    }
    if (copied < 0 && errno == EINTR) continue;
    if (copied == 0 ||
        (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)) {
      if (copied == 0) errno = EIO;
      return false;
    }
    break;
  }
  char buffer[1 << 16];
  while (left > 0) {
    const ssize_t got =
        ::pread(from, buffer, static_cast<size_t>(std::min<off_t>(left, sizeof buffer)), in);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, buffer + done, static_cast<size_t>(got - done), out);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
      out += put;
    }
    in += got;
    left -= got;
  }
  return true;
}

// Copies the whole of `from` (`size` bytes) into the new, empty file `to`: a reflink where the
// file system offers one, else its stretches of data one by one, so that the holes of a
// sparse image stay holes.
bool copy_whole_file(int from, int to, off_t size) {
  if (::ioctl(to, FICLONE, from) == 0) return true;
  off_t data = 0;
  while (data < size) {
    data = ::lseek(from, data, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) break;  // nothing but a hole up to the end
      return false;
    }
    off_t hole = ::lseek(from, data, SEEK_HOLE);
    if (hole < 0 || hole > size) hole = size;
    if (!copy_range(from, to, data, hole - data)) return false;
    data = hole;
  }
  return ::ftruncate(to, size) == 0;
}

void drop_work_copy(ImageDrive& state) {
  if (state.work_fd >= 0) ::close(state.work_fd);
  state.work_fd = -1;
  if (state.work_named) ::unlink(state.work_path.c_str());
  state.work_path.clear();
  state.work_named = false;
  state.changed = false;
  state.broken = false;
  state.listings.clear();
  unlock_folder(&state.lock);
}

// Starts changing the image of `drive`: its copy is made, unless the command under way has
// made it already.
bool begin_change(int drive) {
  ImageDrive& state = images[drive];
  if (state.work_fd >= 0) return true;
  // Another partition of the same image, changed in the command under way: its copy is this
  // drive's too, so that the image that ends the command holds the changes of both.
  for (int other = 0; other < image_drive_count; ++other) {
    const ImageDrive& sibling = images[other];
    if (other == drive || sibling.work_fd < 0 || sibling.path != state.path) continue;
    std::string error;
    if (!lock_folder(folder_of(state.path), &state.lock, &error)) return refuse(EBUSY, error);
    state.work_fd = ::fcntl(sibling.work_fd, F_DUPFD_CLOEXEC, 0);
    if (state.work_fd < 0) {
      const int error_number = errno;
      unlock_folder(&state.lock);
      return refuse(error_number, std::strerror(error_number));
    }
    state.work_path = sibling.work_path;
    state.work_named = false;  // the name, if any, is the sibling's to remove
    state.changed = false;
    state.broken = false;
    return true;
  }
  FileHolder holder;
  if (find_writing_holder(state.path, &holder)) {
    return refuse(EBUSY, "the disk image is held open for writing by process " +
                             std::to_string(holder.pid) + " (" + holder.command + ")");
  }
  // An image its user may not write is a write-protected disk, though its folder would take
  // the copy that replaces it.
  if (::faccessat(AT_FDCWD, state.path.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS)) {
    const int error_number = errno;
    return refuse(error_number,
                  "the disk image cannot be written: " + std::string(std::strerror(error_number)));
  }
  std::string error;
  if (!lock_folder(folder_of(state.path), &state.lock, &error)) return refuse(EBUSY, error);
  const int image_fd = ::open(state.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status;
  if (image_fd < 0 || ::fstat(image_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error_number = image_fd < 0 ? errno : EINVAL;
    if (image_fd >= 0) ::close(image_fd);
    unlock_folder(&state.lock);
    return refuse(error_number, std::strerror(error_number));
  }
  // Another run may have replaced the image since it was last listed, while this one waited
  // for the lock: the copy is of the image as it is now.
  check_listings(drive, image_fd);
  const size_t slash = state.path.find_last_of('/');
  state.work_path = folder_of(state.path) + "/." + state.path.substr(slash + 1) + ".razadaruz.tmp";
  // The copy has no name until it is put in place, so that a run killed meanwhile leaves
  // nothing beside the image; where the folder's file system has no unnamed files, it is named
  // at once. What a killed run left at the name goes in either case.
  int work_fd = ::open(folder_of(state.path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  struct stat left {};
  if (work_fd >= 0 && ::lstat(state.work_path.c_str(), &left) == 0) {
    if (S_ISDIR(left.st_mode)) {
      ::close(work_fd);  // the name could not be taken at the end: this fails now, as below
      work_fd = -1;
    } else {
      ::unlink(state.work_path.c_str());
    }
  }
  if (work_fd < 0) {
    work_fd = create_new_host_file(state.work_path, 0600);
    state.work_named = work_fd >= 0;
  }
  if (work_fd >= 0) {
    // The image keeps its owner where this run may give it, and its access in any case.
    [[maybe_unused]] const int owner_kept = ::fchown(work_fd, status.st_uid, status.st_gid);
    ::fchmod(work_fd, status.st_mode & 07777);
  }
  if (work_fd < 0 || !copy_whole_file(image_fd, work_fd, status.st_size)) {
    const int error_number = errno;
    ::close(image_fd);
    if (work_fd >= 0) ::close(work_fd);
    drop_work_copy(state);
    return refuse(error_number,
                  "the disk image cannot be copied: " + std::string(std::strerror(error_number)));
  }
  ::close(image_fd);
  state.work_fd = work_fd;
  state.changed = false;
  state.broken = false;
  return true;
}

// Puts the copy of `drive` in place of its image. Gives false with the reason in `reason`.
bool put_in_place(ImageDrive& state, std::string* reason) {
  if (state.broken) {
    *reason = "a change to it could not be completed";
    drop_work_copy(state);
    return false;
  }
  bool flushed = ::fsync(state.work_fd) == 0;
  if (flushed && !state.work_named) {
    // Named only now, for the rename; whatever stands at the name is unlinked as a name.
    const std::string unnamed = "/proc/self/fd/" + std::to_string(state.work_fd);
    struct stat left {};
    if (::lstat(state.work_path.c_str(), &left) == 0 && !S_ISDIR(left.st_mode)) {
      ::unlink(state.work_path.c_str());
    }
    flushed = ::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, state.work_path.c_str(),
                       AT_SYMLINK_FOLLOW) == 0;
    state.work_named = flushed;
  }
  const int failure = errno;
  const bool closed = ::close(state.work_fd) == 0;
  state.work_fd = -1;
  if (!flushed) errno = failure;
  if (!flushed || !closed || ::rename(state.work_path.c_str(), state.path.c_str()) != 0) {
    *reason = std::strerror(errno);
    drop_work_copy(state);
    return false;
  }
  // Renamed: there is no copy left to remove, and the listings hold for the new image.
  state.work_path.clear();
  state.work_named = false;
  sync_host_folder(folder_of(state.path));
  std::vector<Listing> listings = std::move(state.listings);
  drop_work_copy(state);
  state.listings = std::move(listings);
  ::stat(state.path.c_str(), &state.listed_file);
  return true;
}

// Ends a change begun by begin_change: outside a command, the change is a command of its own,
// put in place when it succeeded and dropped when it failed.
bool end_change(int drive, bool succeeded) {
  ImageDrive& state = images[drive];
  if (succeeded) state.changed = true;
  if (open_commands > 0) return succeeded;
  if (!succeeded || !state.changed) {
    drop_work_copy(state);
    return false;
  }
  std::string reason;
  if (!put_in_place(state, &reason))
    return refuse(EIO, "the disk image cannot be replaced: " + reason);
  return true;
}

// Makes one change to the entry `levels` by running `program` with `arguments` (and
// `host_fd`) on the copy of the image, as a command of its own or within the command under way;
// `fallback` says why it failed when the program does not. On failure errno tells why.
bool change_by(int drive, const std::vector<std::string>& levels, const char* program,
               const std::vector<std::string>& arguments, int host_fd, const char* fallback) {
  if (!begin_change(drive)) return false;
  const ImageDrive& state = images[drive];
  const MtoolsRun run = run_mtools(program, state.work_fd, state.layout.offset, arguments, host_fd);
  forget_listing(drive, levels);
  const bool changed = run.status == 0;
  if (!changed) refuse_after(run, fallback);
  const int error_number = errno;
  const bool ended = end_change(drive, changed);
  if (!changed) errno = error_number;
  return ended;
}

// Whether the last of `levels` is a name an image can hold; refuses it otherwise.
bool fits_as_last_level(const std::vector<std::string>& levels) {
  if (levels.empty() || !fits_eight_three(levels.back())) {
    return refuse(EINVAL, "the name does not fit DOS's 8.3 form");
  }
  // mtools would keep the name in a long name only, beside a short one of its own making.
  if (levels.back().find('\'') != std::string::npos) {
    return refuse(EINVAL, "mtools cannot put an apostrophe in a short name");
  }
  return true;
}

}  // namespace

void map_image_drive(int drive, const std::string& image_path, const DiskImageLayout& layout) {
  if (drive < 0 || drive >= image_drive_count) return;
  ImageDrive& state = images[drive];
  drop_work_copy(state);
  state.path = image_path;
  state.layout = layout;
  state.listed_file = {};
}

bool is_image_drive(int drive) {
  return is_image(drive);
}

const std::string& image_drive_file(int drive) {
  static const std::string none;
  return is_image(drive) ? images[drive].path : none;
}

int image_drive_error(int drive) {
  const ImageDrive& state = images[drive];
  if (state.work_fd >= 0) return 0;
  struct stat status;
  if (::stat(state.path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? critical_error_drive_not_ready
                                               : critical_error_general_failure;
  }
  if (!S_ISREG(status.st_mode) || ::access(state.path.c_str(), R_OK) != 0) {
    return critical_error_general_failure;
  }
  return 0;
}

bool fits_eight_three(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return !name.empty() && name.size() <= 8;
  return dot >= 1 && dot <= 8 && name.size() - dot - 1 >= 1 && name.size() - dot - 1 <= 3 &&
         name.find('.', dot + 1) == std::string::npos;
}

bool look_up_image_levels(int drive, const std::vector<std::string>& levels,
                          ImageLookupResult* result) {
  OpenImage image;
  if (!open_for_reading(drive, &image)) return false;
  return look_up(drive, image.fd, levels, result);
}

bool make_image_directory(int drive, const std::vector<std::string>& levels) {
  if (!fits_as_last_level(levels)) return false;
  return change_by(drive, levels, "mmd", {mtools_path(levels, levels.size())}, -1,
                   "the directory cannot be made");
}

int open_image_file(int drive, const std::vector<std::string>& levels) {
  OpenImage image;
  if (!open_for_reading(drive, &image)) return -1;
  const int fd = unnamed_host_file(drive);
  if (fd < 0) return -1;
  const MtoolsRun run =
      run_mtools("mcopy", image.fd, images[drive].layout.offset,
                 {"-n", mtools_path(levels, levels.size()), mtools_host_file}, fd);
  if (run.status != 0) {
    ::close(fd);
    refuse_after(run, "the file cannot be read");
    return -1;
  }
  return fd;
}

bool begin_image_replacement(int drive, const std::vector<std::string>& levels,
                             const std::string& temporary_name, HostReplacement* replacement) {
  *replacement = HostReplacement{};
  if (!fits_as_last_level(levels) || !fits_as_last_level({temporary_name})) return false;
  const int fd = unnamed_host_file(drive);
  if (fd < 0) return false;
  replacement->fd = fd;
  replacement->host_path = images[drive].path;
  replacement->image_drive = drive;
  replacement->image_levels = levels;
  replacement->image_temporary = temporary_name;
  return true;
}

namespace {

// The read-only, hidden and system attributes of the entry `path` ("::/CONFIG.SYS") as mattrib
// sets them ("+r", "+h", "+s"); false when they cannot be read.
bool attributes_of(int fd, uint64_t offset, const std::string& path,
                   std::vector<std::string>* attributes) {
  attributes->clear();
  const MtoolsRun run = run_mtools("mattrib", fd, offset, {path});
  // "  A  SHR     ::/CONFIG.SYS": the letters that are set, then the path.
  const size_t at = run.output.find("::/");
  if (run.status != 0 || at == std::string::npos) return false;
  const std::string letters = run.output.substr(0, at);
  for (const char* attribute : {"r", "h", "s"}) {
    if (letters.find(static_cast<char>(attribute[0] - 'a' + 'A')) != std::string::npos) {
      attributes->push_back(std::string("+") + attribute);
    }
  }
  return true;
}

// Whether the file `levels` of the image exists and holds the bytes of the host file `fd`.
bool holds_bytes_of(int drive, const std::vector<std::string>& levels, int fd) {
  struct stat status;
  ImageLookupResult found;
  if (::fstat(fd, &status) != 0 || !look_up_image_levels(drive, levels, &found) ||
      found.existing != levels.size() || found.directory ||
      found.size != static_cast<uint64_t>(status.st_size)) {
    return false;
  }
  const int old_fd = open_image_file(drive, levels);
  if (old_fd < 0) return false;
  bool same = true;
  char old_bytes[1 << 15];
  char new_bytes[1 << 15];
  for (off_t at = 0; same && at < status.st_size;) {
    const ssize_t got = ::pread(old_fd, old_bytes, sizeof old_bytes, at);
    same = got > 0 && ::pread(fd, new_bytes, static_cast<size_t>(got), at) == got &&
           std::memcmp(old_bytes, new_bytes, static_cast<size_t>(got)) == 0;
    at += got > 0 ? got : 0;
  }
  ::close(old_fd);
  return same;
}

}  // namespace

bool finish_image_replacement(HostReplacement* replacement) {
  const int drive = replacement->image_drive;
  if (replacement->fd < 0 || !is_image(drive)) {
    abandon_host_replacement(replacement);
    return false;
  }
  // A file given the bytes it has is no change: the image stays as it is.
  if (holds_bytes_of(drive, replacement->image_levels, replacement->fd)) {
    abandon_host_replacement(replacement);
    return true;
  }
  if (!begin_change(drive)) {
    const int error_number = errno;
    abandon_host_replacement(replacement);
    errno = error_number;
    return false;
  }
  ImageDrive& state = images[drive];
  const std::vector<std::string>& levels = replacement->image_levels;
  std::vector<std::string> temporary_levels = levels;
  temporary_levels.back() = replacement->image_temporary;
  const std::string target = mtools_path(levels, levels.size());
  const std::string temporary = mtools_path(temporary_levels, temporary_levels.size());
  const uint64_t offset = state.layout.offset;
  // A directory at the temporary name fails the step: the bytes would go into it.
  ImageLookupResult at_temporary;
  if (!look_up(drive, state.work_fd, temporary_levels, &at_temporary) ||
      (at_temporary.existing == temporary_levels.size() && at_temporary.directory)) {
    abandon_host_replacement(replacement);
    refuse(EISDIR, "a directory stands at the name " + replacement->image_temporary);
    const int failure = errno;
    end_change(drive, false);
    errno = failure;
    return false;
  }
  // A file at the temporary name is overwritten, whatever its attributes say.
  if (at_temporary.existing == temporary_levels.size()) {
    run_mtools("mattrib", state.work_fd, offset, {"-r", "-s", "-h", temporary});
  }
  // The new bytes go in under the temporary name first, so that a disk too full for them
  // leaves the old file as it was.
  MtoolsRun run = run_mtools("mcopy", state.work_fd, offset,
                             {"-D", "o", mtools_host_file, temporary}, replacement->fd);
  abandon_host_replacement(replacement);
  bool succeeded = run.status == 0;
  int failure = 0;
  if (!succeeded) {
    refuse_after(run, "the file cannot be written");
    failure = errno;
    run_mtools("mdel", state.work_fd, offset, {temporary});
  } else {
    ImageLookupResult found;
    std::vector<std::string> attributes;
    forget_listing(drive, levels);
    if (look_up(drive, state.work_fd, levels, &found) && found.existing == levels.size()) {
      // The new file keeps what DOS's attributes say of the old one.
      if (!attributes_of(state.work_fd, offset, target, &attributes)) {
        refuse(EIO, "the attributes of the old file cannot be read");
        failure = errno;
        run_mtools("mdel", state.work_fd, offset, {temporary});
        succeeded = false;
      }
    }
    if (succeeded && !attributes.empty()) {
      // mdel would ask before removing a read-only or system file: it is asked nothing.
      run = run_mtools("mattrib", state.work_fd, offset, {"-r", "-s", "-h", target});
      if (run.status != 0) {
        refuse_after(run, "the attributes of the old file cannot be cleared");
        failure = errno;
        run_mtools("mdel", state.work_fd, offset, {temporary});
        succeeded = false;
      }
    }
    if (succeeded && found.existing == levels.size()) {
      run = run_mtools("mdel", state.work_fd, offset, {target});
      if (run.status != 0) {
        refuse_after(run, "the old file cannot be removed");
        failure = errno;
        run_mtools("mdel", state.work_fd, offset, {temporary});
        succeeded = false;
      }
    }
    if (succeeded) {
      run = run_mtools("mren", state.work_fd, offset, {temporary, target});
      if (run.status != 0) {
        // The old file is gone and the new one is not in its place: this copy must not become
        // the image.
        refuse_after(run, "the file cannot be put in place");
        failure = errno;
        state.broken = true;
        succeeded = false;
      }
    }
    if (succeeded && !attributes.empty()) {
      std::vector<std::string> arguments = attributes;
      arguments.push_back(target);
      run = run_mtools("mattrib", state.work_fd, offset, arguments);
      if (run.status != 0) {
        // The new file stands without the old one's attributes: not what this step makes.
        refuse_after(run, "the attributes of the old file cannot be kept");
        failure = errno;
        state.broken = true;
        succeeded = false;
      }
    }
  }
  forget_listing(drive, levels);
  const bool ended = end_change(drive, succeeded);
  if (!succeeded) errno = failure;
  return ended;
}

bool create_empty_image_file(int drive, const std::vector<std::string>& levels) {
  if (!fits_as_last_level(levels)) return false;
  const int fd = unnamed_host_file(drive);
  if (fd < 0) return false;
  const bool made =
      change_by(drive, levels, "mcopy", {mtools_host_file, mtools_path(levels, levels.size())}, fd,
                "the file cannot be created");
  const int error_number = errno;
  ::close(fd);
  errno = error_number;
  return made;
}

bool image_refusal_reason(int error_number, std::string* reason) {
  if (error_number == 0 || error_number != refusal_errno || refusal_text.empty()) return false;
  *reason = refusal_text;
  return true;
}

DriveCommand::DriveCommand() {
  ++open_commands;
}

DriveCommand::~DriveCommand() {
  end();
}

std::vector<ImageCommandFailure> DriveCommand::end() {
  std::vector<ImageCommandFailure> failures;
  if (ended_) return failures;
  ended_ = true;
  if (--open_commands > 0) return failures;
  for (int drive = 0; drive < image_drive_count; ++drive) {
    ImageDrive& state = images[drive];
    if (state.work_fd < 0) continue;
    // The drives that share this image's copy (its other partitions) end with it.
    for (int other = drive + 1; other < image_drive_count; ++other) {
      ImageDrive& sibling = images[other];
      if (sibling.work_fd < 0 || sibling.path != state.path) continue;
      state.changed = state.changed || sibling.changed;
      state.broken = state.broken || sibling.broken;
      state.work_named = state.work_named || sibling.work_named;
      sibling.work_named = false;
      drop_work_copy(sibling);
    }
    if (!state.changed) {
      drop_work_copy(state);
      continue;
    }
    std::string reason;
    if (!put_in_place(state, &reason)) failures.push_back(ImageCommandFailure{state.path, reason});
  }
  return failures;
}

}  // namespace razadaruz
