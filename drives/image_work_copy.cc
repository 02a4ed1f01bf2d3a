#include "drives/image_work_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/disk_image_drive.h"
#include "drives/image_commit_check.h"
#include "drives/image_copies.h"
#include "drives/image_fsck.h"
#include "drives/image_listing.h"
#include "drives/image_partition_copy.h"
#include "drives/image_pending.h"
#include "drives/image_write_back.h"
#include "host/file_cache_release.h"
#include "host/folder_lock.h"
#include "host/host_files.h"
#include "host/open_file_holders.h"
#include "host/safe_replacement.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// Puts the copy of `drive` in place of its image. Gives false with the reason in `reason`.
bool put_in_place(ImageDrive& state, std::string* reason) {
  // The changes held for the copy are made in it, in a few runs of mtools.
  if (!make_pending_changes(state, reason)) {
    drop_work_copy(state);
    return false;
  }
  // The changes start for the disk while they are verified, so that the flush below finds
  // them there. What the command wrote must read back as written, and the file system must
  // check sound, before the copy may become the image.
  start_writing_out(state.work_fd, 0, 0);
  if (!work_copy_verified(state.work_fd, folder_of(state.path), state.work_layout, state.written,
                          reason)) {
    drop_work_copy(state);
    return false;
  }
  // A partition changed alone goes back into the whole image.
  if (state.work_partition && !make_copy_whole(state, reason)) {
    drop_work_copy(state);
    return false;
  }
  // An image in a format of its own takes the changes of its raw disk in a copy of its own.
  if (needs_qemu(state.layout.format) && !write_back_changes(state, reason)) {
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
  // An emulator may have opened the image for writing while the command ran: its writes would
  // be lost under the rename. (One that opens it in the moments between this look and the
  // rename is not seen: no lock of the emulator's keeps it out.)
  FileHolder holder;
  if (flushed && closed && find_writing_holder(state.path, &holder)) {
    *reason = "the disk image is held open for writing by process " + std::to_string(holder.pid) +
              " (" + escaped_text(holder.command) + ")";
    drop_work_copy(state);
    return false;
  }
  if (!flushed || !closed || ::rename(state.work_path.c_str(), state.path.c_str()) != 0) {
    *reason = error_words(errno);
    drop_work_copy(state);
    return false;
  }
  note_commit();
  if (needs_qemu(state.layout.format)) written_back_in_place(state.path);
  // Renamed: there is no copy left to remove, and the listings hold for the new image.
  state.work_path.clear();
  state.work_named = false;
  sync_host_folder(folder_of(state.path));
  std::vector<Listing> listings = std::move(state.listings);
  std::vector<ReadFile> read_files = std::move(state.read_files);
  std::vector<std::vector<std::string>> found_files = std::move(state.found_files);
  state.read_files.clear();
  drop_work_copy(state);
  state.listings = std::move(listings);
  state.read_files = std::move(read_files);
  state.found_files = std::move(found_files);
  ::stat(state.path.c_str(), &state.listed_file);
  // The image is the copy that checked sound: its next command needs no check before it.
  note_file_system_sound(state.path, state.layout);
  return true;
}

}  // namespace

void drop_work_copy(ImageDrive& state) {
  wait_for_cached_page_releases();
  if (state.work_fd >= 0) ::close(state.work_fd);
  state.work_fd = -1;
  if (state.work_named) ::unlink(state.work_path.c_str());
  state.work_path.clear();
  state.work_named = false;
  state.work_partition = false;
  state.changed = false;
  forget_written(&state.written);
  drop_pending(state);
  forget_listings(state);
  unlock_folder(&state.lock);
}

std::string image_write_refusal(int drive, int* error_number) {
  const std::string& path = images[drive].path;
  if (images[drive].write_protected) {
    if (error_number != nullptr) *error_number = EROFS;
    return "the disk image is write-protected in the emulator's set-up";
  }
  // Within a command, a holder that comes after the first look is seen by the look before the
  // rename, which fails the whole command: the processes are not searched again meanwhile.
  ImageDrive& state = images[drive];
  FileHolder holder;
  if (!state.holders_seen_clear && find_writing_holder(path, &holder)) {
    if (error_number != nullptr) *error_number = EBUSY;
    return "the disk image is held open for writing by process " + std::to_string(holder.pid) +
           " (" + holder.command + ")";
  }
  if (state.in_command) state.holders_seen_clear = true;
  // An image its user may not write is a write-protected disk, though its folder would take
  // the copy that replaces it.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && refused_access(errno)) {
    if (error_number != nullptr) *error_number = errno;
    return "the disk image cannot be written: " + error_words(errno);
  }
  return "";
}

namespace {

bool begin_change_here(int drive) {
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
      return refuse(error_number, error_words(error_number));
    }
    state.work_path = sibling.work_path;
    state.work_layout = state.layout;
    state.work_named = false;  // the name, if any, is the sibling's to remove
    state.changed = false;
    return true;
  }
  int refusal_error = 0;
  const std::string refusal = image_write_refusal(drive, &refusal_error);
  if (!refusal.empty()) return refuse(refusal_error, refusal);
  std::string error;
  if (!lock_folder(folder_of(state.path), &state.lock, &error)) return refuse(EBUSY, error);
  const int image_fd = ::open(state.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status;
  if (image_fd < 0 || ::fstat(image_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error_number = image_fd < 0 ? errno : EINVAL;
    if (image_fd >= 0) ::close(image_fd);
    unlock_folder(&state.lock);
    return refuse(error_number, error_words(error_number));
  }
  // Another run may have replaced the image since it was last listed, while this one waited
  // for the lock: the copy is of the image as it is now.
  check_listings(drive, image_fd);
  // An image in a format of its own is changed in its raw disk, which the command takes.
  int raw_fd = -1;
  std::string raw_error;
  if (needs_qemu(state.layout.format)) {
    raw_fd = take_raw_disk(state, &raw_error);
    if (raw_fd < 0) {
      ::close(image_fd);
      unlock_folder(&state.lock);
      return refuse(EIO, "the disk image cannot be read: " + raw_error);
    }
  }
  const int source_fd = raw_fd >= 0 ? raw_fd : image_fd;
  // Nothing is written on a file system that does not check sound.
  std::string found;
  if (!image_file_system_sound_at(image_fd, source_fd, state.path, state.layout, &found)) {
    ::close(image_fd);
    if (raw_fd >= 0) ::close(raw_fd);
    unlock_folder(&state.lock);
    return refuse(EIO, "the file system of the disk image " + found);
  }
  const size_t slash = state.path.find_last_of('/');
  state.work_path = folder_of(state.path) + "/." + state.path.substr(slash + 1) + ".razadaruz.tmp";
  state.work_layout = state.layout;
  constexpr uint64_t mebibyte = uint64_t{1024} * 1024;
  const auto no_room = [&](uint64_t needed) {
    return refuse(ENOSPC, "not enough room beside the image for its working copy (" +
                              std::to_string((needed + mebibyte - 1) / mebibyte) + " MiB needed)");
  };
  // A partition changed alone is copied alone, so that its checks need no copies of their own.
  if (partition_alone_fits(drive)) {
    uint64_t room = 0;
    if (room_in_folder(folder_of(state.path), &room) && room < state.layout.length) {
      ::close(image_fd);
      drop_work_copy(state);
      return no_room(state.layout.length);
    }
    if (copy_partition_alone(state, image_fd, status)) {
      ::close(image_fd);
      state.work_named = false;
      state.changed = false;
      return true;
    }
  }
  if (raw_fd >= 0) {
    // The raw disk is the command's copy; the image's own is made when the command ends.
    ::close(image_fd);
    state.work_fd = raw_fd;
    state.work_named = false;
    state.changed = false;
    return true;
  }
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
  // A copy that is no reflink needs the room of the image's data beside it.
  uint64_t room = 0;
  const uint64_t needed = room_for_copy_of(image_fd);
  if (work_fd >= 0 && !reflink_whole_file(image_fd, work_fd) &&
      room_in_folder(folder_of(state.path), &room) && room < needed) {
    ::close(image_fd);
    ::close(work_fd);
    drop_work_copy(state);
    return no_room(needed);
  }
  if (work_fd < 0 || !copy_whole_file(image_fd, work_fd, status.st_size)) {
    const int error_number = errno;
    ::close(image_fd);
    if (work_fd >= 0) ::close(work_fd);
    drop_work_copy(state);
    return refuse(error_number, "the disk image cannot be copied: " + error_words(error_number));
  }
  ::close(image_fd);
  state.work_fd = work_fd;
  state.changed = false;
  return true;
}

}  // namespace

bool begin_change(int drive) {
  ImageDrive& state = images[drive];
  // A command that could not begin changing the image makes no change to it at all, so that
  // the image stays the old one rather than taking the command's later changes alone.
  if (state.in_command && state.command_refusal_error != 0) {
    return refuse(state.command_refusal_error, state.command_refusal);
  }
  if (begin_change_here(drive)) return true;
  const int error_number = errno;
  if (state.in_command && error_number != 0) {
    state.command_refusal_error = error_number;
    if (!image_refusal_reason(error_number, &state.command_refusal)) {
      state.command_refusal = error_words(error_number);
    }
  }
  errno = error_number;
  return false;
}

bool end_change(int drive, bool succeeded) {
  ImageDrive& state = images[drive];
  if (succeeded) state.changed = true;
  if (state.in_command) return succeeded;
  if (!succeeded || !state.changed) {
    drop_work_copy(state);
    return false;
  }
  // A change that cannot be made in the copy fails for its own reason, as it would on a disk.
  std::string reason;
  if (!make_pending_changes(state, &reason)) {
    const int error_number = errno;
    drop_work_copy(state);
    errno = error_number;
    return false;
  }
  if (!put_in_place(state, &reason))
    return refuse(EIO, "the disk image cannot be replaced: " + reason);
  return true;
}

bool fail_change(int drive) {
  const int error_number = errno;
  end_change(drive, false);
  errno = error_number;
  return false;
}

void begin_image_command(int drive) {
  images[drive].in_command = true;
  images[drive].holders_seen_clear = false;
  images[drive].command_refusal_error = 0;
  images[drive].command_refusal.clear();
}

bool end_image_command(int drive, DriveCommandFailure* failure) {
  ImageDrive& state = images[drive];
  state.in_command = false;
  state.holders_seen_clear = false;
  state.command_refusal_error = 0;
  state.command_refusal.clear();
  if (state.work_fd < 0) return true;
  // The drives that share this image's copy (its other partitions) end with it.
  for (int other = 0; other < image_drive_count; ++other) {
    ImageDrive& sibling = images[other];
    if (other == drive || sibling.work_fd < 0 || sibling.path != state.path) continue;
    // Its held changes go into the copy they share first, at its own file system's place.
    std::string reason;
    if (!make_pending_changes(sibling, &reason)) {
      drop_work_copy(sibling);
      drop_work_copy(state);
      *failure = DriveCommandFailure{state.path, reason};
      return false;
    }
    state.changed = state.changed || sibling.changed;
    state.work_named = state.work_named || sibling.work_named;
    sibling.work_named = false;
    for (WrittenEntry& entry : sibling.written)
      state.written.push_back(entry);
    sibling.written.clear();  // their host files are the state's now
    drop_work_copy(sibling);
  }
  if (!state.changed) {
    drop_work_copy(state);
    return true;
  }
  std::string reason;
  if (put_in_place(state, &reason)) return true;
  *failure = DriveCommandFailure{state.path, reason};
  return false;
}

}  // namespace razadaruz
