// What stands in the way of a step that writes a file, seen before anything is written: a dry
// run promises only what the real run would do, and a real run that meets an obstacle names it
// in words ("a folder stands at C:\AUTOEXEC.SAV (/u/c/AUTOEXEC.SAV)") instead of a bare reason
// of the host's.
#pragma once

#include <string>

namespace razadaruz {

// A file a step writes: created, or replaced by a new one renamed over it.
struct WriteTarget {
  std::string dos_path;          // the file, a full DOS path
  std::string temporary;         // the DOS path of its temporary file; empty for one of the host's
  bool makes_directory = false;  // whether the step makes the file's directory when it is missing
};

// Why writing `target` would fail, in words; "" when nothing is seen in the way. In the order a
// run meets them: the drive (not ready, or unreadable), a file where a directory level stands
// or is to be made, a directory level that is missing and not to be made, something other than
// a file at the target's name or a directory at its temporary file's, and a folder or disk
// image that cannot be written (its access, or a process holding the image open for writing).
std::string write_obstacle(const WriteTarget& target);

// The same, "" for a drive that is not ready or cannot be read: for a step whose drive failure
// the drive itself tells (a critical error, which the screens answer), checked without one.
std::string write_obstacle_on_a_ready_drive(const WriteTarget& target);

}  // namespace razadaruz
