// Several files through one run of an mtools program: copied out of an image into a folder of
// the run's own, or put into an image from one, so that a command costs one run for all of its
// files rather than one for each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace razadaruz {

// Copies the files `paths` ("::/CONFIG.SYS", no two with one last level) of the file system at
// byte `offset` of `image_fd` out in one run of mcopy. Gives for each an open host file of its
// bytes that no name reaches (-1 where that file could not be copied), with what mcopy said in
// `reason` when it failed; false, with why in `reason` and errno, when nothing copied can be
// trusted (the run could not be made, or was ended).
bool copy_out_files(int image_fd, uint64_t offset, const std::vector<std::string>& paths,
                    std::vector<int>* fds, std::string* reason);

// An entry to be made in a directory of an image.
struct StagedEntry {
  std::string name;                 // its DOS name, upper case
  bool directory = false;           // a directory (made when it is missing), else a file
  int bytes_fd = -1;                // a file's bytes, a host file; -1 for an empty file
  std::vector<StagedEntry> inside;  // a directory's entries, in the order they are made
};

// Puts `entries` into the directory `directory` ("::/", "::/LQ50") of the file system at byte
// `offset` of `image_fd`, in their order: files written over what has their names, directories
// made where they are missing and entered where they stand. Takes one run of mcopy, and one
// more for each directory that is to take more than one entry, so that the directories hold
// their entries in that order. False with why in `reason` at the first run that fails.
bool copy_in_entries(int image_fd, uint64_t offset, const std::string& directory,
                     const std::vector<StagedEntry>& entries, std::string* reason);

}  // namespace razadaruz
