// The check of a disk image's FAT file system, by dosfstools' fsck.fat -n (which changes
// nothing), before a command's first change and again before its copy is put in place. The
// check is fsck.fat's: what it printed and its status are read here, and what it found is put
// in words. A differing volume label, the dirty bit, a stale free-cluster count and lost
// clusters (in use in the FAT, in no file) are no fault: writing the image cannot harm data
// for them.
#pragma once

#include <sys/stat.h>

#include <string>

#include "drives/disk_image_probe.h"
#include "host/host_program.h"

namespace razadaruz {

// Whether fsck.fat can be found on the PATH.
bool fsck_installed();

// Checks the file system at `layout` of the open image file `image_fd`, whose folder is
// `folder` (a partition is copied there, as a reflink where the host offers one, for fsck.fat
// takes no offset). True when it is sound; else false with, in `found`, what follows "its file
// system" in words: "is damaged: its FATs differ", "cannot be checked: ...".
// With `kept_copy`, a partition copy made beside the image for a sound check is not removed but
// given there, for a command to change.
bool check_file_system(int image_fd, const std::string& folder, const DiskImageLayout& layout,
                       std::string* found, int* kept_copy = nullptr);

// check_file_system in two halves, so that the check goes on while other work is done: the
// begin copies the partition where one is needed and starts fsck.fat, the end waits for it and
// gives what check_file_system gives. Each check begun must be ended.
struct FileSystemCheckUnderWay {
  StartedProgram run;
  bool running = false;    // whether fsck.fat was started; else `found` says why not
  std::string found;
  int part_fd = -1;        // the partition copy it reads, when the file system has an offset
  bool copy_kept = false;  // whether that copy, made beside the image, may be given on
};
void begin_file_system_check(int image_fd, const std::string& folder,
                             const DiskImageLayout& layout, bool keep_copy,
                             FileSystemCheckUnderWay* check);
bool end_file_system_check(FileSystemCheckUnderWay* check, std::string* found,
                           int* kept_copy = nullptr);

// check_file_system for the image at the host path `path` as it is now: a verdict already
// given for this very file (its device, inode, size and time unchanged) is given again.
bool image_file_system_sound(const std::string& path, const DiskImageLayout& layout,
                             std::string* found);

// image_file_system_sound for the image at `path` open as `image_fd`, its raw disk `disk_fd`
// (the image itself when it is raw).
bool image_file_system_sound_at(int image_fd, int disk_fd, const std::string& path,
                                const DiskImageLayout& layout, std::string* found);

// Begins the check of the raw image at `path`, its file system where `layout` says, ahead of
// image_file_system_sound, which ends it and gives its verdict when it is asked for the image
// as it was then: the check runs while the run does what comes before. A check no one asks for
// is ended when the program ends.
void begin_check_ahead(const std::string& path, const DiskImageLayout& layout);

// Whether the partition copies that the checks of raw images make beside them are kept, each
// for a command to change (take_checked_copy): for a run without the screens, whose command
// follows its checks at once; a run on the screens keeps none, for they would take the room
// of their partitions for as long as it runs.
void keep_checked_copies(bool keep);

// The copy of the partition at `layout` of the image `path` that a sound check made and kept,
// when the image is still as `status` says it was then, taken over by the caller; -1 when
// there is none.
int take_checked_copy(const std::string& path, const DiskImageLayout& layout,
                      const struct stat& status);

// Keeps the image at `path`, as it is now, as checked sound at `layout`: the copy of a command
// checked before it was renamed there.
void note_file_system_sound(const std::string& path, const DiskImageLayout& layout);

// What fsck.fat -n printed (`output`, standard output and error together) with the status
// `status`, in words: "" for a sound file system, else each fault found, "; " between them.
std::string fsck_findings(const std::string& output, int status);

}  // namespace razadaruz
