// A DOSBox configuration file as the map of the drives: the mount and imgmount lines of its
// [autoexec] section, read the way DOSBox itself reads them when it starts.
#pragma once

#include <string>
#include <vector>

#include "drives/dos_drive_map.h"
#include "setups/emulator_setup.h"

namespace razadaruz {

// What a mount line makes of its letter.
enum class DosboxDriveKind {
  folder,   // mount X PATH: a host folder
  image,    // imgmount X IMAGE -t floppy|hdd: a disk image
  overlay,  // mount X OVERLAY -t overlay over a folder mounted at X before
};

// One drive letter the configuration mounts.
struct DosboxMount {
  char letter;           // 'A' to 'Z'
  DosboxDriveKind kind;  //
  std::string path;      // the host path, "~" expanded and made absolute (of an overlay, the
                         // folder beneath it)
  int line_number;       // of the line in its file, from 1; 0 for an automount folder
  std::string file;      // the file of that line; empty for the one in `DosboxConf::file`
  std::string overlay;   // of an overlay, the overlay folder, absolute
};

// The drives of a configuration file and what the installer needs to say about it.
struct DosboxConf {
  std::string file;                         // the file as the user named it
  std::vector<DosboxMount> mounts;          // in the order of the lines, each letter once
  std::vector<std::string> notes;           // mounts that were skipped, and why
  std::vector<std::string> autoexec_lines;  // the [autoexec] lines, blanks trimmed
  std::vector<int> autoexec_line_numbers;   // the line of each of them in the file, from 1
  // The rules of the family member the lines are run for, and what they need. Only the
  // lines of several files read in layers fill `autoexec_files`.
  Emulator member = Emulator::dosbox;
  std::string config_folder;                // the folder of the last file loaded, for -pr
  std::vector<std::string> autoexec_files;  // the file of each line, when not `file`
  bool boots_image = false;                 // a boot line boots DOS from a disk image
};

// Reads the [autoexec] mounts out of `contents`, the bytes of the file `conf->file`. `home`
// (may be null) expands "~"; a relative path is taken from `working_directory`. Lines that
// DOSBox would refuse or that mount no drive for the installer (CD-ROMs, ISO images, disks
// by number) are skipped, most with a note.
void parse_dosbox_conf(const std::string& contents, const char* home,
                       const std::string& working_directory, DosboxConf* conf);

// Runs the mount and imgmount lines among `conf->autoexec_lines` (filled, with their line
// numbers and files) in order, under the rules of `conf->member`, adding to the mounts that
// are there already (automount folders). `home` and `working_directory` are as for
// parse_dosbox_conf.
void mount_dosbox_autoexec(const char* home, const std::string& working_directory,
                           DosboxConf* conf);

// The file of the [autoexec] line `index` of `conf`.
const std::string& dosbox_line_file(const DosboxConf& conf, size_t index);

// Reads the file `path` and parses it. Gives false with a reason in `error` when the file
// cannot be read or mounts no drive.
bool read_dosbox_conf(const std::string& path, const char* home,
                      const std::string& working_directory, DosboxConf* conf, std::string* error);

// Adds the configuration's drives (folders and disk images alike) to the drives given, except
// for the letters that --drive gave already. Gives false with a reason in `error` when a
// --partition names a letter that is a drive neither way.
bool apply_dosbox_conf(const DosboxConf& conf, DriveSpecs* given, std::string* error);

// Whether the [autoexec] lines run the AUTOEXEC.BAT in the root of `drive` ('A' to 'Z'), once
// a line before has mounted it.
bool dosbox_autoexec_runs_batch(const DosboxConf& conf, char drive);

// The configuration as the set-up of the DOSBox family member `member`: its file, drives,
// notes and [autoexec] lines.
void dosbox_conf_as_setup(const DosboxConf& conf, Emulator member, EmulatorSetup* setup);

// The [autoexec] line that runs the AUTOEXEC.BAT of `drive` and comes back.
std::string dosbox_autoexec_call_line(char drive);

}  // namespace razadaruz
