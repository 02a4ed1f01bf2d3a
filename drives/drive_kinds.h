// The kinds of drive: a host folder, or a disk image whose file system mtools reaches. Each
// drive letter is of one kind, chosen when it is mapped, and every operation on its entries
// goes through its kind's functions; a new kind is one file with its functions and one row
// here.
#pragma once

#include <string>
#include <vector>

#include "drives/dos_files.h"
#include "drives/dos_paths.h"
#include "drives/drive_command.h"

namespace razadaruz {

struct DriveKind {
  const char* name;  // for people: "host folder", "disk image"
  // Resolves `parsed` on its ready drive, whose host folder or image is `place` (its real
  // path `real_place`): the levels that exist and the host path of the entry. False when a
  // level cannot be looked up (a disk failure) or leads out of the drive; `outside` says which.
  bool (*resolve)(const DosPath& parsed, const std::string& place, const std::string& real_place,
                  LastLevel last, ResolvedPath* resolved, bool* outside);
  // Whether the entry `resolved` names (it exists) is a directory; a plain file.
  bool (*is_directory)(const ResolvedPath& resolved);
  bool (*is_file)(const ResolvedPath& resolved);
  // Whether a directory that exists can be entered and listed.
  bool (*can_enter)(const ResolvedPath& resolved);
  // Opens the plain file `resolved` names for reading: a descriptor, or -1 with errno.
  int (*open_file)(const ResolvedPath& resolved);
  // Makes the directory `resolved` names, its folder existing.
  bool (*make_directory)(const ResolvedPath& resolved);
  // Makes an empty file where `resolved` names none, its folder existing.
  bool (*create_empty_file)(const ResolvedPath& resolved);
  // Begins replacing the plain file (or the name, its folder existing) `target`, through the
  // DOS temporary file `temporary_path` (null for one of the kind's own); ends the replacement.
  bool (*begin_replacement)(const ResolvedPath& target, const char* temporary_path,
                            DosFileReplacement* replacement);
  bool (*finish_replacement)(DosFileReplacement* replacement);
  // Whether two entries that exist are one file.
  bool (*same_file)(const ResolvedPath& first, const ResolvedPath& second);
  // Why no file can be written into the directory `directory` (it exists), in words: a folder
  // the user may not write, a disk image another process holds open for writing; "" when
  // nothing is seen in the way.
  std::string (*write_refusal)(const ResolvedPath& directory);
  // The host folder whose lock a run holds while it changes the drive of `any` (an entry of
  // it, existing or not): the drive's folder, or the folder that holds the disk image.
  std::string (*lock_folder)(const ResolvedPath& any);
  // Begins a command on the drive `drive` of this kind: its changes until end_command are one
  // (see drive_command.h).
  void (*begin_command)(int drive);
  // Ends the command on `drive`: its changes are put in place. False, with the drive's host
  // path and why in `failure`, when they could not be.
  bool (*end_command)(int drive, DriveCommandFailure* failure);
  // Removes the plain file `resolved` names, its last level taken as a name.
  bool (*remove_file)(const ResolvedPath& resolved);
  // Removes the directory `resolved` names, which holds no entry.
  bool (*remove_directory)(const ResolvedPath& resolved);
  // The names of the entries of the directory `resolved` names, "." and ".." aside; false
  // when it cannot be listed.
  bool (*list_names)(const ResolvedPath& resolved, std::vector<std::string>* names);
};

// The kind of a host folder mapped as a drive.
extern const DriveKind host_folder_kind;

// The kind of a FAT disk image mapped as a drive.
extern const DriveKind disk_image_kind;

// The kind of a host folder under an overlay folder (overlay_folder_drive.h).
extern const DriveKind overlay_folder_kind;

// The kind of drive `drive` as it is mapped now.
const DriveKind& kind_of_drive(int drive);

}  // namespace razadaruz
