#include "drives/disk_image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "drives/critical_error_hook.h"
#include "drives/image_commit_check.h"
#include "drives/image_drive_state.h"
#include "drives/image_fsck.h"
#include "drives/image_listing.h"
#include "drives/image_pending.h"
#include "drives/image_work_copy.h"
#include "drives/image_write_back.h"
#include "drives/mtools.h"
#include "drives/mtools_batches.h"
#include "drives/mtools_output.h"
#include "host/host_files.h"

namespace razadaruz {

namespace {

// Whether the attributes of the files read are read beside them (read_attributes_along).
bool attributes_along = false;

bool is_image(int drive) {
  return drive >= 0 && drive < image_drive_count && !images[drive].path.empty();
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
  if (needs_qemu(state.layout.format)) return open_raw_view(state, &image->fd);
  image->fd = ::open(state.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  image->owned = image->fd >= 0;
  return image->fd >= 0;
}

// Holds one change to the entry `levels` (see image_pending.h), as a command of its own or
// within the command under way: made in the copy of the image when that command ends, and read
// back before the copy is put in place (image_commit_check.h). On failure errno tells why.
bool change_by(int drive, const std::vector<std::string>& levels, PendingChange::Kind kind,
               int bytes_fd) {
  if (!begin_change(drive)) {
    const int error_number = errno;
    if (bytes_fd >= 0) ::close(bytes_fd);
    errno = error_number;
    return false;
  }
  if (kind == PendingChange::Kind::directory) {
    hold_directory(drive, levels);
    note_made_directory(drive, levels);
  } else {
    const int kept = bytes_fd >= 0 ? ::fcntl(bytes_fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (bytes_fd >= 0 && kept < 0) {
      const int error_number = errno;
      ::close(bytes_fd);
      refuse(error_number,
             "the bytes written cannot be kept to be read back: " + error_words(error_number));
      return fail_change(drive);
    }
    hold_file(drive, levels, bytes_fd);
    note_written_file(drive, levels, kept);
  }
  return end_change(drive, true);
}

// Files that come along with a file read, at most this many, none larger.
constexpr size_t read_along_count = 16;
constexpr uint64_t read_along_limit = uint64_t{1} << 20;

// Reads the file `levels` of `size` bytes through the open file system `fd` in a run of its own,
// into a host file beside the image: for a file too large to come along with others.
int read_alone(int drive, int fd_of_image, const std::vector<std::string>& levels, uint64_t size) {
  const int fd = unnamed_host_file(images[drive]);
  if (fd < 0) return -1;
  const MtoolsRun run =
      run_mtools("mcopy", fd_of_image, layout_on(images[drive], fd_of_image).offset,
                 {"-n", mtools_path(levels, levels.size()), mtools_host_file}, fd);
  // mcopy can end with status 0 though a write of the bytes it read failed: the copy must have
  // the size the directory gives the file.
  struct stat copied {};
  if (run.status != 0) {
    refuse_after(run, "the file cannot be read");
  } else if (::fstat(fd, &copied) != 0 || static_cast<uint64_t>(copied.st_size) != size) {
    refuse(EIO, "the file cannot be read whole from the disk image");
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Checks the file system of the image of `state` when its check, due since it was mapped, has
// not been made yet; an image that is not there to be read (the drive has no disk) is checked
// once it is.
void settle_check(ImageDrive& state) {
  struct stat status;
  if (!state.check_pending || ::stat(state.path.c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode) || ::access(state.path.c_str(), R_OK) != 0) {
    return;
  }
  state.check_pending = false;
  std::string found;
  state.damaged = !image_file_system_sound(state.path, state.layout, &found);
}

bool already_read(const ImageDrive& state, const std::vector<std::string>& levels) {
  return std::any_of(state.read_files.begin(), state.read_files.end(),
                     [&](const ReadFile& file) { return file.levels == levels; });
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
  state.write_protected = false;
  state.listed_file = {};
  if (!image_path.empty()) take_probed_listing(drive, image_path, layout);
  // A drive mapped during a command (a floppy image put in at the insert-disk prompt) joins it.
  state.in_command = !image_path.empty() && drive_command_under_way();
  // A file system that does not check sound is an unreadable disk. It is checked before the
  // drive is first reached, or as soon as the first frame is on the screen
  // (check_mapped_images), whichever comes first: the screen need not wait for fsck.fat.
  state.damaged = false;
  state.check_pending = !image_path.empty() && fsck_installed();
}

void read_attributes_along(bool along) {
  attributes_along = along;
}

void check_mapped_images() {
  for (int drive = 0; drive < image_drive_count; ++drive)
    settle_check(images[drive]);
}

void set_image_write_protected(int drive, bool write_protected) {
  if (drive >= 0 && drive < image_drive_count) images[drive].write_protected = write_protected;
}

std::vector<std::string> images_with_changes_not_in_place() {
  std::vector<std::string> pending;
  for (const ImageDrive& state : images) {
    if (state.work_fd >= 0 && state.changed) pending.push_back(state.path);
  }
  return pending;
}

bool is_image_drive(int drive) {
  return is_image(drive);
}

const std::string& image_drive_file(int drive) {
  static const std::string none;
  return is_image(drive) ? images[drive].path : none;
}

int image_drive_error(int drive) {
  ImageDrive& state = images[drive];
  if (state.work_fd >= 0) return 0;
  settle_check(state);
  if (state.damaged) return critical_error_general_failure;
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
  return change_by(drive, levels, PendingChange::Kind::directory, -1);
}

int open_image_file(int drive, const std::vector<std::string>& levels) {
  ImageDrive& state = images[drive];
  bool held = false;
  const int held_fd = held_file_bytes(state, levels, &held);
  if (held) return held_fd;
  OpenImage image;
  if (!open_for_reading(drive, &image)) return -1;
  check_listings(drive, image.fd);
  for (const ReadFile& file : state.read_files) {
    if (file.levels == levels) return reopen_for_reading(state, file.fd);
  }
  ImageLookupResult found;
  if (!look_up(drive, image.fd, levels, &found)) return -1;
  if (found.existing != levels.size() || found.directory) {
    refuse(ENOENT, "the file is not on the disk image");
    return -1;
  }
  if (found.size > read_along_limit) return read_alone(drive, image.fd, levels, found.size);
  // The other small files that lookups found come along, so that a command that reads several
  // files reads them in one run.
  std::vector<std::vector<std::string>> wanted = {levels};
  // A copy: the lookups below may note more files found.
  const std::vector<std::vector<std::string>> candidates = state.found_files;
  for (const std::vector<std::string>& other : candidates) {
    ImageLookupResult that;
    if (wanted.size() >= read_along_count || other == levels || other.back() == levels.back() ||
        already_read(state, other) || !look_up(drive, image.fd, other, &that) ||
        that.existing != other.size() || that.directory || that.size > read_along_limit) {
      continue;
    }
    const auto same_name = [&](const std::vector<std::string>& taken) {
      return taken.back() == other.back();
    };
    if (!holds_change_of(state, other) && std::none_of(wanted.begin(), wanted.end(), same_name)) {
      wanted.push_back(other);
    }
  }
  std::vector<std::string> paths;
  paths.reserve(wanted.size());
  for (const std::vector<std::string>& file : wanted)
    paths.push_back(mtools_path(file, file.size()));
  std::vector<int> fds;
  std::string reason;
  const uint64_t offset = layout_on(state, image.fd).offset;
  // A run that writes the files it reads reads their attributes beside them, for the files it
  // writes over to keep: mattrib runs while mcopy copies.
  StartedMtools attributes_run;
  if (attributes_along) attributes_run = start_mtools("mattrib", image.fd, offset, paths);
  const bool copied_out = copy_out_files(image.fd, offset, paths, &fds, &reason);
  const int copy_error = errno;
  std::vector<std::vector<std::string>> attributes;
  bool attributes_read = false;
  if (attributes_along) {
    const MtoolsRun run = finish_mtools(&attributes_run);
    attributes_read = run.status == 0 && parse_mattrib_run(run.output, paths, &attributes);
  }
  if (!copied_out) {
    refuse(copy_error, reason);
    return -1;
  }
  // mcopy can end with status 0 though a write of the bytes it read failed: a copy counts only
  // at the size the directory gives the file.
  int result = -1;
  for (size_t i = 0; i < wanted.size(); ++i) {
    ImageLookupResult that;
    struct stat copied {};
    const bool whole = fds[i] >= 0 && look_up(drive, image.fd, wanted[i], &that) &&
                       that.existing == wanted[i].size() && ::fstat(fds[i], &copied) == 0 &&
                       static_cast<uint64_t>(copied.st_size) == that.size;
    if (!whole) {
      if (fds[i] >= 0) ::close(fds[i]);
      continue;
    }
    state.read_files.push_back(ReadFile{wanted[i], fds[i], {}});
    if (attributes_read) state.read_files.back().attributes = AttributesRead{true, attributes[i]};
    if (i == 0) result = reopen_for_reading(state, fds[i]);
  }
  if (result < 0) {
    refuse(EIO, !reason.empty() ? reason : "the file cannot be read whole from the disk image");
  }
  return result;
}

bool begin_image_replacement(int drive, const std::vector<std::string>& levels,
                             const std::string& temporary_name, HostReplacement* replacement) {
  *replacement = HostReplacement{};
  if (!fits_as_last_level(levels) || !fits_as_last_level({temporary_name})) return false;
  const int fd = unnamed_host_file(images[drive]);
  if (fd < 0) return false;
  replacement->fd = fd;
  replacement->host_path = images[drive].path;
  replacement->image_drive = drive;
  replacement->image_levels = levels;
  replacement->image_temporary = temporary_name;
  return true;
}

bool remove_image_entry(int drive, const std::vector<std::string>& levels, bool directory) {
  if (levels.empty()) return refuse(EINVAL, "the root cannot be removed");
  if (!begin_change(drive)) return false;
  hold_removal(drive, levels, directory);
  return end_change(drive, true);
}

bool list_image_directory(int drive, const std::vector<std::string>& levels,
                          std::vector<std::string>* names) {
  names->clear();
  OpenImage image;
  if (!open_for_reading(drive, &image)) return false;
  const std::vector<ImageEntry>* entries =
      list_directory(drive, image.fd, mtools_path(levels, levels.size()));
  if (entries == nullptr) return false;
  for (const ImageEntry& entry : *entries)
    names->push_back(entry.name);
  return true;
}

bool create_empty_image_file(int drive, const std::vector<std::string>& levels) {
  if (!fits_as_last_level(levels)) return false;
  return change_by(drive, levels, PendingChange::Kind::file, -1);
}

}  // namespace razadaruz
