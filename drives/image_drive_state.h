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

// A disk image mapped as a drive, and the command under way on it.
struct ImageDrive {
  std::string path;  // empty when the drive is no image
  DiskImageLayout layout;
  bool write_protected = false;  // the emulator's set-up marks the disk write-protected
  int work_fd = -1;         // the copy the command under way changes; -1 when none is under way
  std::string work_path;    // the name beside the image the copy takes to be renamed over it
  bool work_named = false;  // whether the copy has that name yet; it is unnamed where it can be
  bool in_command = false;  // whether a command is under way on the drive
  bool changed = false;     // whether the command has changed the copy
  bool broken = false;      // whether a change left the copy in a state that must not be used
  bool damaged = false;     // whether its file system checked unsound when it was mapped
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
};

// The drives, by number (0 for A:).
extern ImageDrive images[image_drive_count];

// Refuses with `text` as the image's own reason and `error_number` in errno; gives false.
bool refuse(int error_number, const std::string& text);

// Refuses after an mtools program failed, with what it said.
bool refuse_after(const MtoolsRun& run, const char* fallback);

// The mtools path of `count` first levels: "::/LQ50/GSS".
std::string mtools_path(const std::vector<std::string>& levels, size_t count);

}  // namespace razadaruz
