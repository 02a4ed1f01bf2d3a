// What a command wrote on the copy of a disk image, kept as it is written and read back before
// the copy is put in place of the image: each file through mtools, compared byte for byte with
// what was meant, each directory seen in its parent's listing, and the file system checked
// again by fsck.fat. An exit status of mtools' own is never taken for a file written.
#pragma once

#include <string>
#include <vector>

#include "drives/image_drive_state.h"

namespace razadaruz {

// Keeps the file `levels` of `drive` as written with the bytes of the host file `bytes_fd`
// (taken over: closed with the record), or as an empty file when `bytes_fd` is -1.
void note_written_file(int drive, const std::vector<std::string>& levels, int bytes_fd);

// Keeps the directory `levels` of `drive` as made.
void note_made_directory(int drive, const std::vector<std::string>& levels);

// Forgets the entry `levels` of `drive` as written, and what was written below it.
void forget_written_entry(int drive, const std::vector<std::string>& levels);

// Forgets what `written` holds, closing its host files.
void forget_written(std::vector<WrittenEntry>* written);

// Whether the copy `work_fd`, beside the image in `folder`, holds every entry of `written` as
// it was written and checks sound in the file system at `layout` and in each of theirs; else
// false with why, in words.
bool work_copy_verified(int work_fd, const std::string& folder, const DiskImageLayout& layout,
                        const std::vector<WrittenEntry>& written, std::string* reason);

}  // namespace razadaruz
