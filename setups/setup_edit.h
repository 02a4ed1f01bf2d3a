// What makes the DEVICE lines of CONFIG.SYS and the AUTOEXEC.BAT of the boot drive take effect
// in an emulator's set-up, and the change to its configuration file that does it: the lines
// put into [autoexec] right after the mount of the boot drive, every other byte kept.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "setups/dosbox_conf.h"

namespace razadaruz {

// The emulator a set-up belongs to.
enum class SetupEmulator {
  dosbox,          // DOSBox 0.74
  dosbox_staging,  // dosbox-staging
  dosbox_x,        // DOSBox-X
  box86,           // 86Box
  pcem,            // PCem
};

// The emulator's name for people: "DOSBox 0.74", "dosbox-staging", "DOSBox-X", "86Box", "PCem".
const char* setup_emulator_name(SetupEmulator emulator);

// Whether the emulator is one of the DOSBox family, whose [autoexec] section mounts the drives.
bool is_dosbox_family(SetupEmulator emulator);

// What the set-up needs for the drivers to load, and where in its configuration.
struct SetupEdit {
  bool boots_dos = false;  // a real DOS boots from a disk image: it reads CONFIG.SYS itself
  int mount_line = 0;      // the line (from 1) that makes the boot drive; 0 when none does
  std::vector<std::string> missing;  // the [autoexec] lines still to add, in their order
  // Each of `missing` with the line of the file it goes after, in order.
  std::vector<std::pair<int, std::string>> insertions;
  // Sentences for people, each without a line end: what makes the lines take effect, and
  // what in the file is still missing for it.
  std::vector<std::string> advice;
};

// What the set-up read into `conf` (from the file `conf.file`, named in the advice) needs for
// the drivers to load in `emulator`, for the boot drive `boot_drive` ('A' to 'Z') whose
// CONFIG.SYS loads `drivers`, each a DOS path with its parameters
// ("C:\\LQ50\\GSS\\GSSCGI.SYS /T"), in the order of CONFIG.SYS.
//
// A DOSBox family member that boots a real DOS (a `boot` line in [autoexec]), 86Box and PCem
// need nothing. DOSBox 0.74 and dosbox-staging need `call X:\\AUTOEXEC.BAT` and can load no
// DOS device driver; DOSBox-X also needs a DEVICE line for each driver (its [config] device=
// lines run before [autoexec] mounts a folder). The lines go right after the line that makes
// the boot drive (the last overlay on it), each after the one it follows when some are there
// already. A line that is there already is not asked for again; without a mount of the boot
// drive there is no place for the lines.
SetupEdit plan_setup_edit(const DosboxConf& conf, SetupEmulator emulator, char boot_drive,
                          const std::vector<std::string>& drivers);

// `contents`, the bytes of the configuration planned, with the insertions of `edit` put in
// place with the indent and line end of the mount line; every other byte kept.
std::string edited_setup(const std::string& contents, const SetupEdit& edit);

// The plan for the configuration `contents` of the file `file`, and its bytes edited.
struct SetupFileEdit {
  SetupEdit edit;
  std::string edited;  // `contents` itself when nothing is to change or nothing can
};
SetupFileEdit plan_setup_file_edit(const std::string& contents, const std::string& file,
                                   SetupEmulator emulator, char boot_drive,
                                   const std::vector<std::string>& drivers);

}  // namespace razadaruz
