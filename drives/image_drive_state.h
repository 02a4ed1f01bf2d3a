// The state that the image drives share, for the files that make them (disk_image_drive.cc,
// image_listing.cc, image_work_copy.cc) and for no other: the drives that are images, each with
// the command under way on it and the listings read from it, and the refusals of an image's own.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "drives/disk_image_probe.h"
#include "drives/image_listing.h"
#include "drives/mtools.h"
#include "host/folder_lock.h"
#include "host/host_files.h"

namespace razadaruz {

// The drives that may be images: A: to Z:.
inline constexpr int image_drive_count = 26;

// An entry that the command under way wrote on an image's copy, read back before the copy is put
// in place (image_commit_check.h).
struct WrittenEntry {
  int drive = -1;
  DiskImageLayout layout;           // of the drive's file system
  std::vector<std::string> levels;  // below the root, in upper case
  bool directory = false;
  int bytes_fd = -1;  // a file's bytes as written, a host file; -1 for a directory or none
};

// The read-only, hidden and system attributes of a file of an image, as mattrib sets them
// ("+r", "+h", "+s"), when they were read along with its bytes.
struct AttributesRead {
  bool known = false;
  std::vector<std::string> letters;
};

// A change that the command under way holds for an image's copy, made there when the command
// ends (image_pending.h).
struct PendingChange {
  enum class Kind { file, directory, removal };
  Kind kind = Kind::file;
  std::vector<std::string> levels;  // below the root, in upper case
  int bytes_fd = -1;                // a file's bytes, a host file; -1 for an empty file
  bool keeps_attributes = false;    // a file written over one of the image's, whose attributes
                                    // it keeps
  bool directory = false;           // a removal's entry is a directory
  AttributesRead old_attributes;    // those it keeps, when read along with the old file
};

// A file of an image read while its listings held, kept so that it is read once.
struct ReadFile {
  std::vector<std::string> levels;
  int fd = -1;
  AttributesRead attributes;
};

// A disk image mapped as a drive, and the command under way on it.
struct ImageDrive {
  std::string path;  // empty when the drive is no image
  DiskImageLayout layout;
  bool write_protected = false;  // the emulator's set-up marks the disk write-protected
  int work_fd = -1;  // the copy the command under way changes; -1 when none is under way
  // Where the file system lies in that copy: the image's layout, or its partition at the start
  // of a copy of the partition alone (image_partition_copy.h), whose image was as
  // `work_image_status` says when the copy was made.
  DiskImageLayout work_layout;
  bool work_partition = false;
  struct stat work_image_status {};
  std::string work_path;    // the name beside the image the copy takes to be renamed over it
  bool work_named = false;  // whether the copy has that name yet; it is unnamed where it can be
  bool in_command = false;  // whether a command is under way on the drive
  bool holders_seen_clear = false;  // whether the command found no process writing the image
  bool changed = false;             // whether the command has changed the copy
  bool damaged = false;             // whether its file system checked unsound when it was mapped
  bool check_pending = false;       // whether that check is still to be made
  // Why the command under way could not begin changing the image (errno and the words), so
  // that its later changes are refused alike and the command leaves the image as it was.
  int command_refusal_error = 0;
  std::string command_refusal;
  std::vector<WrittenEntry> written;  // what the command wrote, to be read back
  FolderLock lock;
  // The listings read since the image last changed. The copy of a command changes only by
  // this program's hand, which forgets the listing of each directory it changes.
  std::vector<Listing> listings;
  struct stat listed_file {};
  // The plain files that lookups have found, the files read, while the listings hold.
  std::vector<std::vector<std::string>> found_files;
  std::vector<ReadFile> read_files;
  // The changes of the command under way, in the order they were made; the listings show them.
  std::vector<PendingChange> pending;
};

// The drives, by number (0 for A:).
extern ImageDrive images[image_drive_count];

// Refuses with `text` as the image's own reason and `error_number` in errno; gives false.
bool refuse(int error_number, const std::string& text);

// The layout of the file system of `state` in the open file `fd`: its work copy's, or the
// image's.
inline const DiskImageLayout& layout_on(const ImageDrive& state, int fd) {
  return fd >= 0 && fd == state.work_fd ? state.work_layout : state.layout;
}

// Why an mtools program failed, in words: what it said, escaped, or that the disk is full.
std::string reason_after(const MtoolsRun& run, const char* fallback);

// Refuses after an mtools program failed, with what it said.
bool refuse_after(const MtoolsRun& run, const char* fallback);

// An unnamed host file for bytes on their way into or out of the image of `state`: beside the
// image where its folder lets one be made, else in the folder for temporary files; -1 with
// errno when neither does.
int unnamed_host_file(const ImageDrive& state);

// A descriptor of its own, for reading from its start, of the host file `fd` that the image
// of `state` keeps; -1 with errno.
int reopen_for_reading(const ImageDrive& state, int fd);

// Forgets the listings of `state` and what was read or found through them.
void forget_listings(ImageDrive& state);

// The mtools path of `count` first levels: "::/LQ50/GSS".
std::string mtools_path(const std::vector<std::string>& levels, size_t count);

}  // namespace razadaruz
