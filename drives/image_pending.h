// The changes of a command on a disk image, held in the order they are made and shown in the
// image's listings while the command runs, then made in its copy together when it ends, in a
// few runs of mtools: the removals, every file and directory written, the attributes kept.
// For the files of the image drives (see image_drive_state.h).
#pragma once

#include <string>
#include <vector>

#include "drives/image_drive_state.h"

namespace razadaruz {

// Holds the file `levels` of `drive` as written with the bytes of the host file `bytes_fd`
// (taken over), or as an empty file when `bytes_fd` is -1. A file written over one of the
// image's keeps its attributes.
void hold_file(int drive, const std::vector<std::string>& levels, int bytes_fd);

// Holds the directory `levels` of `drive` as made.
void hold_directory(int drive, const std::vector<std::string>& levels);

// Holds the removal of the file (or, with `directory`, the empty directory) `levels`.
void hold_removal(int drive, const std::vector<std::string>& levels, bool directory);

// Shows the held changes of `state` that lie in the directory of `listing`, which was just read
// from the copy.
void show_pending(const ImageDrive& state, Listing* listing);

// Whether the directory `directory` ("::/LQ50") is one the command under way made, so that the
// copy has none to list yet.
bool made_by_command(const ImageDrive& state, const std::string& directory);

// Whether the command under way holds a change of the entry `levels`.
bool holds_change_of(const ImageDrive& state, const std::vector<std::string>& levels);

// The bytes that the command under way gave the file `levels`: a private host file of them, or
// -1 with errno when the command removed it. `held` says whether the command changed it at all.
int held_file_bytes(const ImageDrive& state, const std::vector<std::string>& levels, bool* held);

// Makes the held changes of `state` in its copy. False with why in `reason` (and refused so,
// errno ENOSPC for a full disk); the copy may then hold any part of them.
bool make_pending_changes(ImageDrive& state, std::string* reason);

// Forgets the held changes of `state`, closing their host files.
void drop_pending(ImageDrive& state);

}  // namespace razadaruz
