#include "records/step_obstacles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/disk_image_drive.h"
#include "drives/dos_drives.h"
#include "drives/dos_paths.h"
#include "host/open_file_holders.h"
#include "host/text_helpers.h"
#include "records/host_changes.h"

namespace razadaruz {

namespace {

// Whether the DOS entry `dos_path` is a directory (it exists and is no file).
bool is_dos_directory(const std::string& dos_path) {
  if (!dos_entry_exists(dos_path.c_str()) || dos_file_exists(dos_path.c_str())) return false;
  if (is_image_drive(dos_path[0] - 'A')) return true;
  std::string host_path;
  return host_path_of(dos_path.c_str(), &host_path) && is_host_directory(host_path);
}

// What stands at the name of a file to be written, when it is not a file: "" when nothing does.
std::string not_a_file_at(const std::string& dos_path) {
  if (!dos_entry_exists(dos_path.c_str()) || dos_file_exists(dos_path.c_str())) return "";
  return (is_dos_directory(dos_path) ? "a directory stands at "
                                     : "something that is not a file stands at ") +
         dos_path_with_host_path(dos_path);
}

bool refused_access(int error_number) {
  return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// Why the directory `directory` (a DOS path that exists) cannot take a new file; "" when it can.
std::string unwritable(const std::string& directory) {
  const int drive = directory[0] - 'A';
  if (is_image_drive(drive)) {
    const std::string& image = image_drive_file(drive);
    FileHolder holder;
    if (find_writing_holder(image, &holder)) {
      return "the disk image is held open for writing by process " + std::to_string(holder.pid) +
             " (" + holder.command + ")";
    }
    if (::faccessat(AT_FDCWD, image.c_str(), W_OK, AT_EACCESS) != 0 && refused_access(errno)) {
      return "the disk image cannot be written: " + std::string(std::strerror(errno));
    }
    return "";
  }
  std::string folder;
  if (!host_path_of(directory.c_str(), &folder)) return "";
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
      refused_access(errno)) {
    return "the folder " + folder + " cannot be written: " + std::strerror(errno);
  }
  return "";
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
    if (dos_file_exists(level.c_str())) {
      return "the file " + dos_path_with_host_path(level) +
             " stands where its directory would be made";
    }
    if (!dos_entry_exists(level.c_str())) {
      if (!target.makes_directory) return "the directory " + level + " does not exist";
      break;
    }
    deepest = level;
  }
  std::string in_the_way = not_a_file_at(path);
  if (in_the_way.empty() && !target.temporary.empty() && is_dos_directory(target.temporary)) {
    in_the_way = "a directory stands at " + dos_path_with_host_path(target.temporary);
  }
  return in_the_way.empty() ? unwritable(deepest) : in_the_way;
}

std::string write_obstacle(const WriteTarget& target) {
  const std::string failure = drive_failure(target.dos_path);
  if (!failure.empty()) return failure;
  return write_obstacle_on_a_ready_drive(target);
}

}  // namespace razadaruz
