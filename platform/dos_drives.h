// The DOS drives of the host: each drive letter is a host folder, with a current directory
// of its own; DOS paths name directories and files on them.
//
// A DOS path is an optional drive ("C:"), then either a full path from the root ("\LQ50\GSS")
// or a path relative to that drive's current directory ("GSS"), levels separated by "\". "."
// stays and ".." climbs, never above the root. Each level is looked up among the host entries
// of its folder without regard to case (an exact match first); new entries get the level's
// upper-case name. A level that DOS could not hold (control characters, blanks and
// " * + , / : ; < = > ? [ \ ] |) is never found and cannot be made, and host entries whose
// names DOS could not hold are not seen. No DOS path reaches a host path outside its drive's
// folder.
//
// Every access to a drive that is not ready (no folder mapped, or the folder missing) raises
// the critical error 2 (drive not ready) through critical_error_hook.h; an access to a folder
// that cannot be listed or entered raises 0Ch (general failure). The access then fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace razadaruz {

struct CommandLine;

// Drives are numbered 0 (A:) to 25 (Z:).
inline constexpr int drive_count = 26;

// Sets up the drive map from the command line: the --drive folders, or without any, the
// folders dos/x (or dos/X) of `working_directory` for each letter x, creating dos/c when
// neither exists. Every drive's current directory is its root; the current drive is C:.
// Gives false with a reason in `error` when dos/c cannot be made.
bool set_up_drives(const CommandLine& command_line, const std::string& working_directory,
                   std::string* error);

// Makes `host_folder` drive `drive` (an empty folder unmaps it), its current directory the
// root. For tests and set_up_drives.
void map_drive(int drive, const std::string& host_folder);

// Makes every access to `drive` raise the critical error `error_number` and fail, as a drive
// with a broken disk would; -1 ends it. Tests use this where permissions would not stop root.
void fail_drive_for_tests(int drive, int error_number);

// The current drive, 0 for A:.
int current_drive();

// Makes `drive` the current drive (no disk is touched).
void set_current_drive(int drive);

// Writes the current directory of `drive` as a full path ("C:\LQ50") into `path` of `size`
// bytes. Gives false when the drive is not ready or the path does not fit.
bool get_current_directory(int drive, char* path, size_t size);

// Makes `path` the current directory of its drive (the current drive stays). Gives false
// when the directory does not exist or the drive fails.
bool change_directory(const char* path);

// Makes the directory `path`; its parent must exist. Gives false when it exists already,
// when its name cannot be held, or when the host refuses.
bool make_directory(const char* path);

// A file opened for reading as bytes.
struct DosFileReader {
  int fd;
};

// Opens the existing file `path` for reading. Gives false when there is none (a directory is
// not a file) or it cannot be opened.
bool open_dos_file(const char* path, DosFileReader* reader);

// Reads up to `size` bytes; gives how many (0 at the end), or -1 on a read error.
long read_dos_file(DosFileReader* reader, void* buffer, size_t size);

// Closes a reader.
void close_dos_file(DosFileReader* reader);

// Reads the whole file `path` into `contents`; false when it cannot be opened or read.
bool read_whole_dos_file(const char* path, std::string* contents);

// Whether `path` names an existing host entry of any kind (a file that may not be readable,
// a directory). Raises no critical error.
bool dos_entry_exists(const char* path);

// Whether `path` names an existing file that can be opened for reading.
bool dos_file_exists(const char* path);

// Whether the two paths name one and the same host file (however they are spelled).
bool same_dos_file(const char* first, const char* second);

// A file being written in place of `path`: its bytes go to a temporary file in the same
// folder, which takes the place of the file only when finished, so that at every moment the
// old file or the new one is whole.
struct DosFileReplacement {
  int fd;
  std::string host_path;
  std::string temporary_host_path;
};

// Starts replacing (or creating) the file `path`, through the temporary file
// `temporary_path` (a DOS path in the same folder; null for a name of the layer's own
// choosing beside the file). Gives false when the file's folder does not exist, its name
// cannot be held, the drive fails or the host refuses to create the temporary file.
bool begin_dos_file_replacement(const char* path, const char* temporary_path,
                                DosFileReplacement* replacement);

// Writes bytes to a replacement; false when the host refuses (a full disk).
bool write_dos_file_replacement(DosFileReplacement* replacement, const void* data, size_t size);

// Flushes the temporary file to the disk and renames it over the file. On failure the
// temporary file is removed and the old file is left as it was.
bool finish_dos_file_replacement(DosFileReplacement* replacement);

// Gives up a replacement: the temporary file is removed, the old file left as it was.
void abandon_dos_file_replacement(DosFileReplacement* replacement);

// Replaces (or creates) the file `path` with `contents` in one go, as above.
bool replace_dos_file(const char* path, const std::string& contents, const char* temporary_path);

// Creates `path` as an empty file when no file of that name exists; gives whether the file
// exists afterwards.
bool create_empty_dos_file(const char* path);

// The host path that `path` names (its last levels in upper case where they do not exist),
// or false when it names nothing a DOS path can name. For tests and messages.
bool host_path_of(const char* path, std::string* host_path);

}  // namespace razadaruz
