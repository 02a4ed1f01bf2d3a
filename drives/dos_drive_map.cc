#include "drives/dos_drive_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drives/critical_error_hook.h"
#include "drives/disk_image_drive.h"
#include "drives/disk_image_probe.h"
#include "drives/disk_image_probe_run.h"
#include "drives/drive_kinds.h"
#include "drives/image_fsck.h"
#include "drives/mtools.h"
#include "drives/overlay_folder_drive.h"
#include "host/host_files.h"

namespace razadaruz {

namespace {

constexpr int drive_c = 2;
constexpr int no_forced_error = -1;

// A drive letter of the machine.
struct Drive {
  std::string folder;                  // absolute host folder; empty when nothing is mapped
  int partition = 0;                   // the partition of an image put at `folder` later
  int forced_error = no_forced_error;  // the critical error every access raises, for tests
};

Drive drives[drive_count];
// Each drive's current directory: DOS levels below the root, upper case.
std::vector<std::string> directories[drive_count];
int the_current_drive = drive_c;
// The host folders the last set_up_drives made, in the order it made them.
std::vector<std::string> made_folders;

// Whether `drive` numbers one of the drive letters.
bool is_drive(int drive) {
  return drive >= 0 && drive < drive_count;
}

// Makes `folder` absolute against `base`, without trailing slashes.
std::string absolute_folder(const std::string& folder, const std::string& base) {
  if (folder.empty()) return folder;
  std::string absolute = folder[0] == '/' ? folder : host_join(base, folder);
  while (absolute.size() > 1 && absolute.back() == '/')
    absolute.pop_back();
  return absolute;
}

// The working directory of the host process, empty when it cannot be told.
std::string working_directory_now() {
  char* const name = ::getcwd(nullptr, 0);
  if (name == nullptr) return std::string();
  std::string result = name;
  std::free(name);
  return result;
}

// Reports the critical error `error_number` of a failing access. Whatever the handler
// decides, the access fails: nothing was done that could pass for success.
bool fail_access(int error_number, Report report = Report::raise) {
  if (report == Report::raise) raise_critical_error(static_cast<uint8_t>(error_number), 0);
  return false;
}

// A disk image that stands now at the path of a drive that had no disk when it was mapped (a
// floppy image put in place at the insert-disk prompt): the drive becomes that image when the
// image is one the drive map takes.
bool take_inserted_image(int drive) {
  std::string real;
  DiskImageLayout layout;
  std::string reason;
  if (!real_path_of(drives[drive].folder, &real) ||
      !probe_disk_image(real, drives[drive].partition, &layout, &reason) || !mtools_installed() ||
      !fsck_installed()) {
    return false;
  }
  map_image_drive(drive, real, layout);
  return true;
}

// Checks that `drive` holds a readable disk, raising the critical error of its state (unless
// `report` is silent) when it does not; gives the real path of its folder.
bool drive_ready(int drive, std::string* real_folder, Report report = Report::raise) {
  const Drive& state = drives[drive];
  if (state.forced_error != no_forced_error) return fail_access(state.forced_error, report);
  if (is_image_drive(drive)) {
    const int error_number = image_drive_error(drive);
    if (error_number != 0) return fail_access(error_number, report);
    *real_folder = image_drive_file(drive);
    return true;
  }
  if (state.folder.empty()) return fail_access(critical_error_drive_not_ready, report);
  struct stat status;
  if (::stat(state.folder.c_str(), &status) != 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    return fail_access(missing ? critical_error_drive_not_ready : critical_error_general_failure,
                       report);
  }
  if (S_ISREG(status.st_mode) && take_inserted_image(drive)) {
    return drive_ready(drive, real_folder, report);
  }
  if (!S_ISDIR(status.st_mode) || !can_list(state.folder) ||
      !real_path_of(state.folder, real_folder)) {
    return fail_access(critical_error_general_failure, report);
  }
  return true;
}

// The probes of drives' images that begin_drive_image_probes begins, their roots listed by one
// run of mdir (`shared_listing`), for probe_drive_images to end.
struct BegunProbe {
  int drive;
  int partition;
  std::string path;
  struct stat status;
  DiskImageProbeUnderWay probe;
};
std::vector<BegunProbe> begun_probes;
SharedListing shared_listing;

// Whether `probe` is of the file `path`, with `partition`, as `status` says it is now.
bool probe_holds(const DriveSpecs::Probe& probe, const std::string& path, int partition,
                 const struct stat& status) {
  return probe.done && probe.path == path && probe.partition == partition &&
         same_file_state(status, probe.status);
}

// Ends `under_way`, the probe of `path` (as `status` was then; null: unknown), into `probe`.
bool end_probe(const std::string& path, int partition, const struct stat* status,
               DiskImageProbeUnderWay* under_way, DriveSpecs::Probe* probe, DiskImageLayout* layout,
               std::string* error) {
  const bool image = end_disk_image_probe(under_way, layout, error);
  if (status != nullptr) {
    *probe = DriveSpecs::Probe{true, path, partition, *layout, image ? "" : *error, *status};
  }
  return image;
}

}  // namespace

bool resolve_dos_path(const char* path, ResolvedPath* resolved, Report report, LastLevel last) {
  DosPath parsed;
  if (!parse_dos_path(path, the_current_drive, directories, &parsed)) return false;
  std::string real_place;
  if (!drive_ready(parsed.drive, &real_place, report)) return false;
  const DriveKind& kind = kind_of_drive(parsed.drive);
  const std::string& place =
      &kind == &disk_image_kind ? image_drive_file(parsed.drive) : drives[parsed.drive].folder;
  bool outside = false;
  if (!kind.resolve(parsed, place, real_place, last, resolved, &outside)) {
    // A path that leads out of the drive names nothing; a lookup that failed is a disk failure.
    return outside ? false : fail_access(critical_error_general_failure, report);
  }
  resolved->kind = &kind;
  return true;
}

const std::string& drive_host_folder(int drive) {
  static const std::string none;
  return is_drive(drive) ? drives[drive].folder : none;
}

bool probe_drive_image(const std::string& path, int partition, DriveSpecs::Probe* probe,
                       DiskImageLayout* layout, std::string* error) {
  struct stat status {};
  const bool seen = ::stat(path.c_str(), &status) == 0;
  if (seen && probe_holds(*probe, path, partition, status)) {
    *layout = probe->layout;
    *error = probe->refusal;
    return probe->refusal.empty();
  }
  probe->done = false;
  DiskImageProbeUnderWay under_way;
  begin_disk_image_probe(path, partition, &under_way);
  return end_probe(path, partition, seen ? &status : nullptr, &under_way, probe, layout, error);
}

void begin_drive_image_probes(const DriveSpecs& given) {
  if (!begun_probes.empty()) return;
  // The shared listing holds the probes where they stand: the list never grows past its room.
  begun_probes.reserve(drive_count);
  for (int drive = 0; drive < drive_count; ++drive) {
    BegunProbe next{drive, given.partitions[drive], "", {}, {}};
    if (given.paths[drive].empty() || !is_host_regular_file(given.paths[drive]) ||
        !real_path_of(given.paths[drive], &next.path) ||
        ::stat(next.path.c_str(), &next.status) != 0 ||
        probe_holds(given.probes[drive], next.path, next.partition, next.status)) {
      continue;
    }
    begun_probes.push_back(std::move(next));
    BegunProbe& begun = begun_probes.back();
    begin_disk_image_probe(begun.path, begun.partition, &begun.probe, false);
  }
  std::vector<DiskImageProbeUnderWay*> probes(begun_probes.size());  // listed in one run, or each
  for (size_t i = 0; i < probes.size(); ++i)
    probes[i] = &begun_probes[i].probe;
  start_shared_listing(probes, &shared_listing);
  for (DiskImageProbeUnderWay* probe : probes)
    start_probe_listing(probe);
}

void probe_drive_images(DriveSpecs* given, bool check_ahead) {
  if (begun_probes.empty()) begin_drive_image_probes(*given);
  for (const BegunProbe& each : begun_probes) {
    if (check_ahead && each.probe.sound) begin_check_ahead(each.path, each.probe.found);
  }
  finish_shared_listing(&shared_listing);
  std::vector<BegunProbe> begun = std::exchange(begun_probes, {});
  for (BegunProbe& each : begun) {
    DiskImageLayout layout;
    std::string error;
    // A probe begun for drives given otherwise since is ended, and what it found left aside.
    std::string real;
    DriveSpecs::Probe unused;
    const bool same = given->partitions[each.drive] == each.partition &&
                      real_path_of(given->paths[each.drive], &real) && real == each.path;
    end_probe(each.path, each.partition, &each.status, &each.probe,
              same ? &given->probes[each.drive] : &unused, &layout, &error);
  }
}

bool set_up_drives(const DriveSpecs& given, const std::string& working_directory,
                   std::string* error) {
  for (Drive& drive : drives)
    drive.forced_error = no_forced_error;
  made_folders.clear();
  the_current_drive = drive_c;
  if (given.any) {
    for (int drive = 0; drive < drive_count; ++drive) {
      const std::string path = absolute_folder(given.paths[drive], working_directory);
      const std::string overlay = absolute_folder(given.overlays[drive], working_directory);
      map_drive(drive, overlay.empty() ? path : overlay);
      if (!overlay.empty()) set_overlay_base(drive, path);
      drives[drive].partition = given.partitions[drive];
      if (path.empty() || !is_host_regular_file(path)) continue;
      // A file is a disk image; the command line has been checked, but the file may have
      // changed since.
      DiskImageLayout layout;
      std::string real;
      std::string reason;
      DriveSpecs::Probe probe = given.probes[drive];
      if (!real_path_of(path, &real) ||
          !probe_drive_image(real, given.partitions[drive], &probe, &layout, &reason)) {
        reason = path + ": " + (reason.empty() ? "it cannot be read" : reason);
      } else if (!mtools_installed()) {
        reason =
            "is a disk image, and disk images are reached through mtools, which is not "
            "installed (mcopy, mdir, mmd, mdel, mren, mattrib and mrd must be on the PATH)";
      } else if (!fsck_installed()) {
        reason =
            "is a disk image, and a disk image is written only when fsck.fat of dosfstools, "
            "which is not installed, finds its file system sound";
      } else {
        map_image_drive(drive, real, layout);
        set_image_write_protected(drive, given.write_protected[drive]);
        continue;
      }
      if (error != nullptr)
        *error = "drive " + std::string(1, static_cast<char>('A' + drive)) + ": " + reason;
      for (int each = 0; each < drive_count; ++each)
        map_drive(each, "");
      return false;
    }
    return true;
  }
  const std::string dos = host_join(absolute_folder(working_directory, "/"), "dos");
  std::string folders[drive_count];
  for (int drive = 0; drive < drive_count; ++drive) {
    const std::string lower = host_join(dos, std::string(1, static_cast<char>('a' + drive)));
    const std::string upper = host_join(dos, std::string(1, static_cast<char>('A' + drive)));
    folders[drive] = !host_entry_exists(lower) && host_entry_exists(upper) ? upper : lower;
  }
  // A first run gets an empty C: drive.
  if (!host_entry_exists(folders[drive_c])) {
    bool made = ::mkdir(dos.c_str(), 0777) == 0;
    if (made) made_folders.push_back(dos);
    made = (made || errno == EEXIST) && ::mkdir(folders[drive_c].c_str(), 0777) == 0;
    if (made) made_folders.push_back(folders[drive_c]);
    if (!made) {
      if (error != nullptr) {
        *error =
            "cannot make the folder " + folders[drive_c] + " of drive C: " + std::strerror(errno);
      }
      for (int drive = 0; drive < drive_count; ++drive)
        map_drive(drive, "");
      return false;
    }
  }
  for (int drive = 0; drive < drive_count; ++drive)
    map_drive(drive, folders[drive]);
  return true;
}

const std::vector<std::string>& folders_made_for_drives() {
  return made_folders;
}

int map_spare_drive(const std::string& path, std::string* error) {
  int spare = -1;
  for (int drive = drive_count - 1; drive >= 2 && spare < 0; --drive) {
    if (drive_host_folder(drive).empty() && !is_image_drive(drive)) spare = drive;
  }
  if (spare < 0) {
    *error = "no drive letter is free for " + path;
    return -1;
  }
  if (!is_host_regular_file(path)) {
    map_drive(spare, path);
    return spare;
  }
  DriveSpecs::Probe probe;
  DiskImageLayout layout;
  std::string real;
  std::string reason;
  if (!real_path_of(path, &real) || !probe_drive_image(real, 0, &probe, &layout, &reason)) {
    *error =
        path + " is refused as a disk image: " + (reason.empty() ? "it cannot be read" : reason);
    return -1;
  }
  if (!mtools_installed()) {
    *error = path +
             " is a disk image, and disk images are reached through mtools, which is not installed";
    return -1;
  }
  map_image_drive(spare, real, layout);
  return spare;
}

void map_drive(int drive, const std::string& host_folder) {
  if (!is_drive(drive)) return;
  drives[drive].folder = absolute_folder(host_folder, working_directory_now());
  drives[drive].partition = 0;
  directories[drive].clear();
  set_overlay_base(drive, "");
  map_image_drive(drive, "", DiskImageLayout{});
}

void map_image_drive_for_tests(int drive, const std::string& image_path,
                               const DiskImageLayout& layout) {
  if (!is_drive(drive)) return;
  map_drive(drive, image_path);
  map_image_drive(drive, image_path, layout);
}

void fail_drive_for_tests(int drive, int error_number) {
  if (is_drive(drive)) drives[drive].forced_error = error_number;
}

int current_drive() {
  return the_current_drive;
}

void set_current_drive(int drive) {
  if (is_drive(drive)) the_current_drive = drive;
}

bool get_current_directory(int drive, char* path, size_t size) {
  if (!is_drive(drive) || path == nullptr) return false;
  std::string real_folder;
  if (!drive_ready(drive, &real_folder)) return false;
  std::string text = std::string(1, static_cast<char>('A' + drive)) + ":\\";
  for (size_t i = 0; i < directories[drive].size(); ++i) {
    if (i > 0) text += '\\';
    text += directories[drive][i];
  }
  if (text.size() + 1 > size) return false;
  std::memcpy(path, text.c_str(), text.size() + 1);
  return true;
}

bool change_directory(const char* path) {
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved) || !resolved.exists()) return false;
  if (!resolved.kind->is_directory(resolved)) return false;
  // A current directory that cannot be listed would fail every lookup made from it.
  if (!resolved.kind->can_enter(resolved)) return fail_access(critical_error_general_failure);
  std::vector<std::string>& directory = directories[resolved.drive];
  directory.clear();
  for (const std::string& level : resolved.levels)
    directory.push_back(dos_upper_case(level));
  return true;
}

bool make_directory(const char* path) {
  ResolvedPath resolved;
  if (!resolve_dos_path(path, &resolved) || !resolved.only_last_missing()) return false;
  return resolved.kind->make_directory(resolved);
}

}  // namespace razadaruz
