#include "drives/disk_image_drive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "drives/critical_error_hook.h"
#include "drives/image_commit_check.h"
#include "drives/image_drive_state.h"
#include "drives/image_fsck.h"
#include "drives/image_listing.h"
#include "drives/image_work_copy.h"
#include "drives/image_write_back.h"
#include "drives/mtools.h"
#include "drives/mtools_output.h"
#include "host/host_files.h"

namespace razadaruz {

namespace {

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

// Makes one change to the entry `levels` by running `program` with `arguments` (and
// `host_fd`) on the copy of the image, as a command of its own or within the command under way;
// `fallback` says why it failed when the program does not. On failure errno tells why.
// What it made is read back before the command puts the copy in place (image_commit_check.h).
bool change_by(int drive, const std::vector<std::string>& levels, const char* program,
               const std::vector<std::string>& arguments, int host_fd, const char* fallback) {
  if (!begin_change(drive)) return false;
  const ImageDrive& state = images[drive];
  const MtoolsRun run = run_mtools(program, state.work_fd, state.layout.offset, arguments, host_fd);
  forget_listing(drive, levels);
  const bool changed = run.status == 0;
  if (!changed) {
    refuse_after(run, fallback);
  } else if (host_fd >= 0) {
    note_written_file(drive, levels, -1);
  } else {
    note_made_directory(drive, levels);
  }
  const int error_number = errno;
  const bool ended = changed ? end_change(drive, true) : end_failed_change(drive);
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
  state.write_protected = false;
  state.listed_file = {};
  // A drive mapped during a command (a floppy image put in at the insert-disk prompt) joins it.
  state.in_command = !image_path.empty() && drive_command_under_way();
  // A file system that does not check sound is an unreadable disk.
  std::string found;
  state.damaged = !image_path.empty() && fsck_installed() &&
                  !image_file_system_sound(image_path, layout, &found);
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
  const ImageDrive& state = images[drive];
  if (state.work_fd >= 0) return 0;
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
  // mcopy can end with status 0 though a write of the bytes it read failed: the copy must have
  // the size the directory gives the file.
  ImageLookupResult found;
  struct stat copied {};
  if (!look_up(drive, image.fd, levels, &found) || found.existing != levels.size() ||
      ::fstat(fd, &copied) != 0 || static_cast<uint64_t>(copied.st_size) != found.size) {
    ::close(fd);
    refuse(EIO, "the file cannot be read whole from the disk image");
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

bool remove_image_entry(int drive, const std::vector<std::string>& levels, bool directory) {
  if (levels.empty()) return refuse(EINVAL, "the root cannot be removed");
  if (!begin_change(drive)) return false;
  const ImageDrive& state = images[drive];
  const std::string path = mtools_path(levels, levels.size());
  // mdel and mrd would ask before removing a read-only or system entry: they are asked nothing.
  MtoolsRun run =
      run_mtools("mattrib", state.work_fd, state.layout.offset, {"-r", "-s", "-h", path});
  if (run.status == 0) {
    run = run_mtools(directory ? "mrd" : "mdel", state.work_fd, state.layout.offset, {path});
  }
  forget_listing(drive, levels);
  if (directory) {
    std::vector<std::string> inside = levels;
    inside.emplace_back();
    forget_listing(drive, inside);
  }
  const bool removed = run.status == 0;
  if (!removed) {
    refuse_after(run, directory ? "the directory cannot be removed" : "the file cannot be removed");
  }
  const int error_number = errno;
  const bool ended = removed ? end_change(drive, true) : end_failed_change(drive);
  if (!removed) errno = error_number;
  return ended;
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

}  // namespace razadaruz
