// Copies of a disk image file, whole or one stretch of it, made as reflinks where the host's
// file system offers them and else keeping the holes of a sparse image: for the working copy of
// a command (image_work_copy.h) and for the partition the file system check reads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace razadaruz {

// Copies the whole of `from` (`size` bytes) into the new, empty file `to`; false with errno.
bool copy_whole_file(int from, int to, off_t size);

// Copies `length` bytes from `offset` of `from` to the start of the new, empty file `to`;
// false with errno. A copy `written_out` (one that is to become an image) is set going to the
// disk piece by piece as it is made, so that its flush finds little left to write.
bool copy_file_part(int from, off_t offset, off_t length, int to, bool written_out = false);

// Copies `length` bytes from `offset` of `from` to `at` of `to`, keeping holes, so that `to`
// spans at least `at + length` bytes; false with errno.
bool copy_file_part_to(int from, off_t offset, off_t length, int to, off_t at);

// Whether copy_whole_file can give `to` the bytes of `from` as a reflink, which takes no room;
// made so when it can.
bool reflink_whole_file(int from, int to);

// The room, in bytes, that a copy of the file `fd` takes where no reflink can be made: the
// blocks it has, its holes left out.
uint64_t room_for_copy_of(int fd);

// The room, in bytes, that the file system of `folder` has for this user; false with errno.
bool room_in_folder(const std::string& folder, uint64_t* bytes);

// An unnamed new file in `folder` for reading and writing (O_TMPFILE), or -1 with errno.
int unnamed_file_in(const std::string& folder);

// The folder for temporary files: $TMPDIR where it names one by an absolute path, else /tmp.
std::string temporary_folder();

// An unnamed host file in `folder` where its file system makes one (so that a copy of it can
// share its blocks), else in the folder for temporary files. -1 with errno when none can be
// made.
int unnamed_file_near(const std::string& folder);

}  // namespace razadaruz
