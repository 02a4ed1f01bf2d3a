// DOS paths and their lookup among host entries.
//
// A DOS path is an optional drive ("C:"), then either a full path from the root ("\LQ50\GSS")
// or a path relative to that drive's current directory ("GSS"), levels separated by "\". "."
// stays and ".." climbs, never above the root. A level that DOS could not hold (control
// characters, blanks and " * + , / : ; < = > ? [ \ ] |, two dots, an empty base name) makes
// the whole path unusable, so a colon stands only as the second character of a path. Each
// level is taken in DOS's 8.3 form, as DOS cuts a longer name, then upper-cased and looked
// up among the host entries of its folder without regard to case, so that every operation
// finds the same entry however the path is spelled; host entries whose names DOS could not
// hold are not seen. No path is resolved to a host entry outside its drive's folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace razadaruz {

// `text` with its ASCII letters in upper case.
std::string dos_upper_case(std::string text);

// Whether two DOS paths (or names) are spelled alike without regard to case.
bool same_dos_path(const std::string& first, const std::string& second);

// The levels `levels` with their ASCII letters in upper case, as a drive names them.
std::vector<std::string> dos_upper_case_levels(const std::vector<std::string>& levels);

// Whether DOS could hold `name` as one level: not empty, not starting with a dot (so neither
// "." nor ".." nor a hidden host name), and made of printable ASCII other than the blank,
// separators and wildcards.
bool is_dos_name(const std::string& name);

// Whether DOS could hold `level` as one level of a path: a DOS name with at most one dot.
bool is_dos_level(const std::string& level);

// The level `level` (one DOS could hold) as DOS takes it, in its 8.3 form: the base name cut
// to 8 characters and the extension to 3 ("LEDGERQUILL" is "LEDGERQU", "GSS.DRIVERS" is
// "GSS.DRI", "GSS." is "GSS").
std::string dos_short_name(const std::string& level);

// `path` with each of its levels that DOS could hold in its 8.3 form, the rest as it stands:
// the name a run gives the file or directory `path` names ("C:\LEDGERQU\GSS").
std::string dos_path_in_short_form(const std::string& path);

// A DOS path taken apart: its drive (0 for A:) and its levels below the root, "." and ".."
// applied, each level as it was written but in its 8.3 form, as DOS takes it.
struct DosPath {
  int drive;
  std::vector<std::string> levels;
};

// Takes `path` apart; a path without a drive is on `current_drive`, and a path that does not
// start at the root starts at `current_directories[drive]` (the levels of each drive's current
// directory). Gives false for an empty path, a drive that is not a letter, or a level DOS
// could not hold (is_dos_level).
bool parse_dos_path(const char* path, int current_drive,
                    const std::vector<std::string>* current_directories, DosPath* parsed);

// Joins a host folder and a name in it.
std::string host_join(const std::string& folder, const std::string& name);

// The real host path (symbolic links resolved) of `path`; false when it cannot be resolved.
bool real_path_of(const std::string& path, std::string* real);

// Whether the host entry `path` is (or links to) a folder.
bool is_host_directory(const std::string& path);

// Whether the host entry `path` is (or links to) a plain file.
bool is_host_regular_file(const std::string& path);

// Whether two host paths lead to the same file or folder (device and inode).
bool same_host_entry(const std::string& first, const std::string& second);

// Whether a host entry of that name exists (a dangling link counts).
bool host_entry_exists(const std::string& path);

// Whether `folder` can be listed.
bool can_list(const std::string& folder);

struct DriveKind;

// A DOS path resolved on its drive's host folder.
struct ResolvedPath {
  int drive;
  std::vector<std::string> levels;  // below the root, as written
  std::string host_path;            // the host entry the path names
  std::string folder_host_path;     // the host folder holding it (the drive folder at the root)
  size_t existing;                  // how many levels, from the root down, exist on the host
  // The kind of the drive (drive_kinds.h), whose functions reach the entry. On a drive that is
  // a disk image, `host_path` and `folder_host_path` are the image, and `directory` tells
  // whether the last level that exists is a directory.
  const DriveKind* kind = nullptr;
  bool directory = false;

  bool exists() const { return existing == levels.size(); }
  bool only_last_missing() const { return existing + 1 == levels.size(); }
};

// How resolving levels on the host went.
enum class HostLookup {
  resolved,    // every level found or named in upper case below the first missing one
  outside,     // a level leads out of the drive's folder
  unlistable,  // a folder on the way cannot be listed: a disk failure
};

// Whether the entry at the last level of a path is followed where it leads (and must stay on
// the drive), or taken as a name only, for a name that is removed and made anew.
enum class LastLevel { followed, as_name };

// Resolves `path` level by level from `drive_folder` (whose real path is `real_root`): each
// level is looked up in upper case, the entry spelled exactly so winning, else the first in
// byte order that matches without regard to case; levels from the first missing one on take
// their upper-case names.
HostLookup resolve_on_host(const DosPath& path, const std::string& drive_folder,
                           const std::string& real_root, LastLevel last, ResolvedPath* resolved);

// While a LookupScope is open, the listing of each folder that had to be listed is kept
// (folder_listings.h), so that a run or an operation lists each folder once for every name it
// looks up there, however often it resolves its paths, while the folder changes only by its
// own hand. A name listed as found must still be there to count; one made meanwhile in upper
// case is found as such. Scopes nest; the listings are dropped when the outermost one closes.
class LookupScope {
 public:
  LookupScope();
  ~LookupScope();
  LookupScope(const LookupScope&) = delete;
  LookupScope& operator=(const LookupScope&) = delete;
};

// How many times folders have been listed to look a name up, since the start of the run.
unsigned long host_folder_listings();

}  // namespace razadaruz
