#include "records/step_obstacles.h"

#include "drives/dos_drives.h"
#include "drives/dos_paths.h"
#include "drives/drive_kinds.h"
#include "host/text_helpers.h"
#include "records/host_changes.h"

namespace razadaruz {

namespace {

// The entry `dos_path` names, when it exists.
bool resolve_existing(const std::string& dos_path, ResolvedPath* resolved) {
  return resolve_dos_path(dos_path.c_str(), resolved, Report::silent) && resolved->exists();
}

// Whether the DOS entry `dos_path` is a directory.
bool is_dos_directory(const std::string& dos_path) {
  ResolvedPath resolved;
  return resolve_existing(dos_path, &resolved) && resolved.kind->is_directory(resolved);
}

// What stands at the name of a file to be written, when it is not a file: "" when nothing does.
std::string not_a_file_at(const std::string& dos_path) {
  ResolvedPath resolved;
  if (!resolve_existing(dos_path, &resolved) || resolved.kind->is_file(resolved)) return "";
  return (resolved.kind->is_directory(resolved) ? "a directory stands at "
                                                : "something that is not a file stands at ") +
         dos_path_with_host_path(dos_path);
}

// Why the directory `directory` (a DOS path that exists) cannot take a new file; "" when it can.
std::string unwritable(const std::string& directory) {
  ResolvedPath resolved;
  return resolve_existing(directory, &resolved) ? resolved.kind->write_refusal(resolved) : "";
}

}  // namespace

std::string write_obstacle_on_a_ready_drive(const WriteTarget& target) {
  const std::string& path = target.dos_path;
  DosPath parsed;
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\' ||
      !parse_dos_path(path.c_str(), 0, nullptr, &parsed) || parsed.levels.empty()) {
    return "DOS cannot hold the name " + path;
  }
  // A drive that is not ready is no obstacle here: the drive itself tells it.
  std::string deepest = path.substr(0, 3);
  ResolvedPath root;
  if (!resolve_dos_path(deepest.c_str(), &root, Report::silent)) return "";
  // The directory levels, from the root down: each a directory, or missing and to be made.
  std::string level = deepest;
  for (size_t index = 0; index + 1 < parsed.levels.size(); ++index) {
    level = join_dos_path(level, parsed.levels[index]);
    ResolvedPath at_level;
    if (!resolve_existing(level, &at_level)) {
      if (!target.makes_directory) return "the directory " + level + " does not exist";
      break;
    }
    if (at_level.kind->is_file(at_level)) {
      return "the file " + dos_path_with_host_path(level) +
             " stands where its directory would be made";
    }
    deepest = level;
  }
  // A link whose place is outside the drive is never written through.
  ResolvedPath as_name;
  ResolvedPath followed;
  if (resolve_dos_path(path.c_str(), &as_name, Report::silent, LastLevel::as_name) &&
      as_name.exists() && !resolve_dos_path(path.c_str(), &followed, Report::silent)) {
    return dos_upper_case(dos_path_in_short_form(path)) + " is a link to a place outside the drive";
  }
  std::string in_the_way = not_a_file_at(path);
  if (in_the_way.empty() && !target.temporary.empty() && is_dos_directory(target.temporary)) {
    in_the_way = "a directory stands at " + dos_path_with_host_path(target.temporary);
  }
  return in_the_way.empty() ? unwritable(deepest) : in_the_way;
}

std::string write_obstacle(const WriteTarget& target) {
  std::string failure = drive_failure(target.dos_path);
  if (!failure.empty()) return failure;
  return write_obstacle_on_a_ready_drive(target);
}

}  // namespace razadaruz
