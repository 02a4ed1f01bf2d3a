// What makes the DEVICE lines of CONFIG.SYS and the AUTOEXEC.BAT of the boot drive take effect
// in an emulator's set-up, and the change to its configuration file that does it: the lines
// put into [autoexec] right after the mount of the boot drive, every other byte kept.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "setups/emulator_setup.h"

namespace razadaruz {

// What the set-up needs for the drivers to load, and where in its configuration.
struct SetupEdit {
  bool boots_dos = false;  // a real DOS boots from a disk image: it reads CONFIG.SYS itself
  std::string file;        // the configuration file the lines go into: the one that mounts
                           // the boot drive; "" when no file does
  int mount_line = -1;     // the line of `file` (from 1) that makes the boot drive (its last
                           // overlay); 0 when the drive is there before [autoexec] runs, so
                           // that the lines open the section; -1 when no line mounts it
  std::vector<std::string> missing;  // the [autoexec] lines still to add, in their order
  // Each of `missing` with the line of `file` it goes after (0: the [autoexec] header).
  std::vector<std::pair<int, std::string>> insertions;
  // Sentences for people, each without a line end: what makes the lines take effect, and
  // what in the file is still missing for it.
  std::vector<std::string> advice;
};

// What `setup` needs for the drivers to load, for the boot drive `boot_drive` ('A' to 'Z')
// whose CONFIG.SYS loads `drivers`, each a DOS path with its parameters
// ("C:\\LQ50\\GSS\\GSSCGI.SYS /T"), in the order of CONFIG.SYS.
//
// A set-up that boots a real DOS from a disk image (86Box, PCem, a DOSBox `boot` line) needs
// nothing. DOSBox 0.74 and dosbox-staging need `call X:\\AUTOEXEC.BAT` and can load no DOS
// device driver; DOSBox-X also needs a DEVICE line for each driver (its [config] device= lines
// run before [autoexec] mounts a folder). The lines go right after the line that makes the
// boot drive (the last overlay on it), each after the one it follows when some are there
// already. A line that is there already is not asked for again.
SetupEdit plan_setup_edit(const EmulatorSetup& setup, char boot_drive,
                          const std::vector<std::string>& drivers);

// `contents`, the bytes of the file `edit.file`, with the insertions of `edit` put in place
// with the indent and line end of the mount line; every other byte kept. Without a place for
// them (`mount_line` -1), `contents` itself.
std::string edited_setup(const std::string& contents, const SetupEdit& edit);

// `setup` as it reads once `edit` is made: the lines added to its [autoexec] lines, the line
// numbers and indexes after them moved on.
EmulatorSetup setup_with_edit(const EmulatorSetup& setup, const SetupEdit& edit);

// The plan for the DOSBox family configuration `contents` of the file `file`, read by the
// rules of DOSBox 0.74 as `emulator`'s (86Box and PCem: a machine that boots DOS), and its
// bytes edited.
struct SetupFileEdit {
  SetupEdit edit;
  std::string edited;  // `contents` itself when nothing is to change or nothing can
};
SetupFileEdit plan_setup_file_edit(const std::string& contents, const std::string& file,
                                   Emulator emulator, char boot_drive,
                                   const std::vector<std::string>& drivers);

}  // namespace razadaruz
