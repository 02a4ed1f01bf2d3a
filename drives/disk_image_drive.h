// DOS drives that are disk images: the FAT file system inside a host file, reached only
// through mtools.
//
// Names on an image are DOS 8.3 names in upper case; what DOS sees of a file with a long name
// is its short name. Every command that changes an image works on a copy of the image in the
// same host folder (a reflink where the host's file system offers one), which is flushed and
// renamed over the image when the command ends, so that the image is at every moment the old
// one or the new one, whole. While a command runs it holds the lock of the image's folder
// (see folder_lock.h). An image that another process holds open for writing is not changed.
//
// The functions here take a drive already known to be an image and DOS levels below its root
// in upper case; the drive map and the files layer (dos_drive_map.h, dos_files.h) call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drives/disk_image_probe.h"
#include "drives/drive_command.h"
#include "host/safe_replacement.h"

namespace razadaruz {

// Makes `drive` the disk image at `image_path`, its file system where `layout` says; an empty
// path makes it a drive that is no image.
void map_image_drive(int drive, const std::string& image_path, const DiskImageLayout& layout);

// Checks the file systems of the images mapped since their last check (fsck.fat -n), each of
// which is otherwise checked when its drive is first reached; one that does not check sound is
// a disk that cannot be read. For a moment when the installer has nothing else to do.
void check_mapped_images();

// Whether a run of mattrib beside each run of mcopy that reads files reads their attributes, so
// that the files written over them keep theirs without a run of their own: for a run without
// the screens, which writes right after reading the files it writes over.
void read_attributes_along(bool along);

// Makes the image of `drive` a write-protected disk (its emulator's set-up marks it so), or
// a disk that may be written; mapping the drive again lifts the protection.
void set_image_write_protected(int drive, bool write_protected);

// Whether `drive` is a disk image.
bool is_image_drive(int drive);

// Why the image of `drive` cannot be written, in words ("the disk image is held open for
// writing by process 4242 (qemu-system-i38)", "the disk image cannot be written: Permission
// denied"), with the errno that stands for it in `error_number`; "" when nothing is in the way.
std::string image_write_refusal(int drive, int* error_number = nullptr);

// The images that the command under way has changed in its copies, not yet put in their place:
// should the run end now, they stay as they were.
std::vector<std::string> images_with_changes_not_in_place();

// The host path of the image that is `drive` (its links resolved when it was mapped).
const std::string& image_drive_file(int drive);

// The format of the image that is `drive`, for people ("raw", "VHD dynamic", "qcow2"); "" when
// the drive is no image.
std::string image_drive_format(int drive);

// 0 when the image of `drive` can be read; else the critical error its state raises: drive
// not ready when the image is gone, general failure when it cannot be read.
int image_drive_error(int drive);

// Whether `name` fits DOS's 8.3 form: up to eight characters, optionally a dot and up to three.
bool fits_eight_three(const std::string& name);

// What a lookup found at the last level that exists.
struct ImageLookupResult {
  size_t existing = 0;    // how many levels, from the root down, exist
  bool directory = true;  // whether the last of them is a directory (the root is one)
  uint64_t size = 0;      // the bytes of the last of them, when it is a file
};

// Looks `levels` up on the image of `drive`, from the root down. Gives false when the image's
// file system cannot be read: a disk failure.
bool look_up_image_levels(int drive, const std::vector<std::string>& levels,
                          ImageLookupResult* result);

// Makes the directory `levels` (its parent exists, it does not) as a command of its own or
// within the command under way.
bool make_image_directory(int drive, const std::vector<std::string>& levels);

// Opens the file `levels` (it exists and is no directory) for reading: a private copy of its
// bytes on the host, which no name reaches. Gives its descriptor, or -1 with errno set.
int open_image_file(int drive, const std::vector<std::string>& levels);

// Starts replacing (or creating) the file `levels` through the name `temporary_name` in the
// same directory of the image: the bytes are written to `replacement->fd`, an unnamed host
// file, and put in the image when the replacement is finished.
bool begin_image_replacement(int drive, const std::vector<std::string>& levels,
                             const std::string& temporary_name, HostReplacement* replacement);

// Puts the bytes of a replacement begun by begin_image_replacement in the image: copied under
// the temporary name, then put in place of the old file. On failure the old file stays.
bool finish_image_replacement(HostReplacement* replacement);

// Creates the empty file `levels` (its directory exists, no entry has its name).
bool create_empty_image_file(int drive, const std::vector<std::string>& levels);

// Removes the file (or, with `directory`, the empty directory) `levels`, which exists, as a
// command of its own or within the command under way; its attributes are cleared first.
bool remove_image_entry(int drive, const std::vector<std::string>& levels, bool directory);

// The names of the entries of the directory `levels`; false when it cannot be listed.
bool list_image_directory(int drive, const std::vector<std::string>& levels,
                          std::vector<std::string>* names);

// The reason of the last refusal of an image that left `error_number` in errno (an image that
// another process holds, what mtools said); false when that refusal was none of the image's.
bool image_refusal_reason(int error_number, std::string* reason);

}  // namespace razadaruz
