// What the run did to the files of the host, step by step, so that the user can be told
// plainly once the terminal is handed back.
#pragma once

#include <string>
#include <vector>

#include "drives/dos_files.h"

namespace razadaruz {

// How one step that writes a file ended.
enum class ChangeKind {
  written,    // the file now holds new bytes
  unchanged,  // the file was rewritten with the bytes it already had
  failed,     // the host refused or the drive failed: `reason` says why
  declined,   // the user said no at a question, or nothing could be done without one
  absent,     // there was nothing to work on: `dos_path`, the step's source, does not exist
  removed,    // the file or empty directory `dos_path` was removed
};

// The kind as a word: "written", "unchanged", "failed", "declined", "absent" or "removed".
const char* change_kind_name(ChangeKind kind);

// One step of the run that wrote, or tried to write, one file.
struct FileChange {
  ChangeKind kind = ChangeKind::failed;
  std::string step;            // what the step was, as the user knows it: "CONFIG.SYS", "backup of
                               // CONFIG.SYS", "copy of GSSCGI.SYS", "output file"
  std::string dos_path;        // the file as DOS names it, such as C:\CONFIG.SYS
  std::string host_path;       // the file on the host; for a file inside a disk image, the image
  std::string reason;          // for a failed step: the host's reason, such as "Permission denied"
  bool in_image = false;       // whether the file is inside a disk image, `host_path` the image;
                               // record_file_change tells it from the drive of `dos_path`
  std::string image_format{};  // that image's format ("VHD dynamic"), told the same way
};

// Adds `change` to the record of this run, its host path the one written_host_path gives.
void record_file_change(const FileChange& change);

// The host path where a step that writes the DOS file `dos_path`, found at `host_path`, puts
// its bytes: on a drive under an overlay, a file found in the folder beneath is written at the
// same place in the overlay; on every other drive, `host_path` itself.
std::string written_host_path(const std::string& dos_path, const std::string& host_path);

// Makes `hook` run after every change to the record of this run (null: nothing), so that what
// the run has done is known at once, should a signal end it.
void on_recorded_file_change(void (*hook)());

// Tells the record of the run that what it holds changed in meaning without a new change (a
// command whose copies of disk images were put in place): runs the hook, and forgets the
// commits the record now tells.
void record_told();

// Every change recorded since the start of the run (or the last clear), in order.
const std::vector<FileChange>& recorded_file_changes();

// Turns the changes recorded from the `first` on that wrote into the file `host_path` (the
// files inside a disk image that could not be put in place) into failures for `reason`.
// Gives the steps turned.
std::vector<std::string> fail_recorded_changes(size_t first, const std::string& host_path,
                                               const std::string& reason);

// The same on the changes `changes` (a copy of the record, say), telling no one.
std::vector<std::string> fail_changes(std::vector<FileChange>* changes, size_t first,
                                      const std::string& host_path, const std::string& reason);

// Forgets the recorded changes (a new run, or a test).
void clear_recorded_file_changes();

// Writes a file's new bytes into its replacement; false when the host refused.
using ReplacementWriter = bool (*)(DosFileReplacement* replacement, void* context);

// As replace_dos_file_as_step, the new bytes written by `write` (given `context`); the change
// is `written` when the file was replaced: its caller knows whether the bytes are the old ones.
FileChange replace_dos_file_as_step_by(const char* step, const std::string& dos_path,
                                       const char* temporary_path, ReplacementWriter write,
                                       void* context);

// Replaces (or creates) the DOS file `dos_path` with `contents` as replace_dos_file does,
// through `temporary_path` (null for a name beside the file), and tells how it went as the
// step `step`: written, unchanged when `old_contents` (null for no old file) were the same
// bytes, or failed with the host's reason. Records nothing.
FileChange replace_dos_file_as_step(const char* step, const std::string& dos_path,
                                    const std::string* old_contents, const std::string& contents,
                                    const char* temporary_path);

// Where drive `letter` ('A' to 'Z') is on the host, for a message about a path that names
// nothing there: "drive C: is the folder /u/c, which does not exist", "drive C: is the disk
// image /pc/hdd.img", "no host folder is drive C:".
std::string drive_place(char letter);

// Why the drive of the full DOS path `dos_path` cannot be used, with its place on the host:
// "the drive is not ready (drive B: is the folder /u/b, which does not exist)"; "" when the
// drive can be read, or `dos_path` names no drive. Without `with_place`, the reason alone.
std::string drive_failure(const std::string& dos_path, bool with_place = true);

// Why the DOS file `dos_path` could not be read, errno having been `error_number` after the
// attempt: its drive failed, there is none, it is no file (a directory, a device), or the
// host's reason.
std::string unreadable_reason(const char* dos_path, int error_number);

// The same for the source of a step, naming it with its host path where its drive has one:
// "A:\EPSONLQC.SYS (/u/a/EPSONLQC.SYS) cannot be read: there is no such file".
std::string unreadable_source(const char* dos_path, int error_number);

// The file of `change` for people: "C:\CONFIG.SYS (/home/u/dosbox/c/CONFIG.SYS)", with the step
// when the path alone does not say it ("C:\CONFIG.SAV (...), backup of CONFIG.SYS"), the image
// for a file inside a disk image ("(in the disk image /home/u/pc/hdd.img)"), and where the drive
// is for a path that names nothing on the host ("A:\GSS (drive A: is the folder /u/a, which
// does not exist)"). The DOS path is named in its 8.3 form.
std::string describe_file_change(const FileChange& change);

// The DOS path `dos_path` with its host path, as describe_file_change names a file.
std::string dos_path_with_host_path(const std::string& dos_path);

}  // namespace razadaruz
