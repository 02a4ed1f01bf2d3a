// The drive letters of the machine: each is a host folder or a disk image (see
// disk_image_drive.h), with a current directory of its own, and one of them is the current
// drive.
//
// Every access to a drive that is not ready (no folder mapped, or the folder missing) raises
// the critical error 2 (drive not ready) through critical_error_hook.h; an access to a folder
// that cannot be listed or entered raises 0Ch (general failure). The access then fails.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "drives/disk_image_probe.h"
#include "drives/dos_paths.h"

namespace razadaruz {

// Drives are numbered 0 (A:) to 25 (Z:).
inline constexpr int drive_count = 26;

// The drives the user gave (with --drive and --partition, or through an emulator's set-up):
// for each letter the host folder or disk image, empty when that letter was not given, and
// the MBR entry (1 to 4) of its hard-disk image, 0 for its first FAT partition. `any` is true
// when at least one letter was given.
struct DriveSpecs {
  std::string paths[drive_count];
  int partitions[drive_count] = {};
  // For a folder under an overlay (an emulator's set-up mounts one): the overlay folder,
  // read first and written into; empty for none.
  std::string overlays[drive_count];
  // Whether the emulator's set-up marks the letter's disk write-protected.
  bool write_protected[drive_count] = {};
  bool any = false;
  // What a probe of a letter's disk image found, so that it is probed once: its layout, for
  // the file it probed as it was then (the same path, device, inode, size and time).
  struct Probe {
    bool done = false;
    std::string path;
    int partition = 0;
    DiskImageLayout layout;
    std::string refusal;  // why the file is refused as an image; empty when it is one
    struct stat status {};  // of the file probed
  };
  Probe probes[drive_count];
};

// Probes `path` as the disk image of a letter (with `partition`), as probe_disk_image does,
// unless `probe` holds what a probe of that very file found already; keeps what it finds in
// `probe`.
bool probe_drive_image(const std::string& path, int partition, DriveSpecs::Probe* probe,
                       DiskImageLayout* layout, std::string* error);

// Probes, as probe_drive_image does, the file of every letter of `given` that is a regular
// file, the images side by side (their runs of mtools overlap), and keeps what each probe found
// in `given->probes`, a refusal as well, for probe_drive_image to give again. With
// `check_ahead`, the file systems of the images are checked meanwhile (begin_check_ahead), for
// a run that checks them next.
void probe_drive_images(DriveSpecs* given, bool check_ahead = false);

// Begins the probes of probe_drive_images and leaves their runs of mtools going, for the next
// call of probe_drive_images to end, so that the run can go on meanwhile with what does not
// hang on them.
void begin_drive_image_probes(const DriveSpecs& given);

// Sets up the drive map from the drives given: their folders and disk images (a file is an
// image, its partition the one given), or without any, the
// folders dos/x (or dos/X) of `working_directory` for each letter x, creating dos/c when
// neither exists. Every drive's current directory is its root; the current drive is C:.
// Gives false with a reason in `error` when dos/c cannot be made, or an image is no longer one.
bool set_up_drives(const DriveSpecs& given, const std::string& working_directory,
                   std::string* error);

// Maps the host folder or disk image `path` as a drive of its own, the last letter from Z down
// that is no drive yet; gives its number, or -1 with the reason in `error` when no letter is
// free or the image cannot be a drive.
int map_spare_drive(const std::string& path, std::string* error);

// The host folders the last set_up_drives made (dos, then dos/c, for a first run), in the
// order it made them; empty when it made none.
const std::vector<std::string>& folders_made_for_drives();

// Makes `host_folder` drive `drive` (an empty folder unmaps it), its current directory the
// root. For tests and set_up_drives.
void map_drive(int drive, const std::string& host_folder);

// Makes the disk image `image_path` drive `drive`, its file system where `layout` says, its
// current directory the root. For tests; set_up_drives maps the images of the command line.
void map_image_drive_for_tests(int drive, const std::string& image_path,
                               const DiskImageLayout& layout);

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
// when its name cannot be held, when another run holds the drive (see folder_lock.h), or when
// the host refuses.
bool make_directory(const char* path);

// Whether a failing access reports its critical error, or only fails.
enum class Report { raise, silent };

// Resolves `path` against the current drive and directories to the host entry it names
// (see resolve_on_host). Gives false for a path DOS cannot name, one that leaves the drive's
// folder, or a drive that fails (its critical error raised unless `report` is silent).
bool resolve_dos_path(const char* path, ResolvedPath* resolved, Report report = Report::raise,
                      LastLevel last = LastLevel::followed);

// The host folder mapped as `drive` (absolute), empty when none is.
const std::string& drive_host_folder(int drive);

}  // namespace razadaruz
