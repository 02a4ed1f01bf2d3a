// What the installer read of an emulator's set-up: which emulator, the configuration files it
// read, the drives they give, and what the rest of the program needs to advise or edit it.
// Each format's reader (setup_formats.h) fills one of these; nothing here reads a file.
#pragma once

#include <string>
#include <vector>

#include "drives/dos_drive_map.h"

namespace razadaruz {

// The emulators whose set-ups the installer reads.
enum class Emulator {
  dosbox,          // DOSBox 0.74
  dosbox_staging,  // dosbox-staging
  dosbox_x,        // DOSBox-X
  box86,           // 86Box
  pcem,            // PCem
};

inline constexpr Emulator all_emulators[] = {Emulator::dosbox, Emulator::dosbox_staging,
                                             Emulator::dosbox_x, Emulator::box86, Emulator::pcem};

// The emulator's name on the command line (--emulator, --setup NAME, --list-setups):
// "dosbox", "dosbox-staging", "dosbox-x", "86box", "pcem".
const char* emulator_name(Emulator emulator);

// The emulator's name for people: "DOSBox 0.74", "dosbox-staging", "DOSBox-X", "86Box", "PCem".
const char* emulator_title(Emulator emulator);

// The emulator whose command-line name is `name` (in any case); false when none is.
bool emulator_named(const std::string& name, Emulator* emulator);

// Whether the emulator is one of the DOSBox family, whose [autoexec] section mounts drives.
bool is_dosbox_family(Emulator emulator);

// What a drive of the set-up is on the host.
enum class SetupDriveKind {
  folder,   // a host folder
  image,    // a disk image file
  overlay,  // a host folder (`path`) under an overlay folder (`overlay`): DOS reads the overlay
            // first, and every file written goes into the overlay
};

// One drive letter the set-up gives.
struct SetupDrive {
  char letter;           // 'A' to 'Z'
  SetupDriveKind kind;   //
  std::string path;      // the folder or image, absolute; of an overlay, the folder beneath it
  std::string overlay;   // of an overlay, its folder, absolute; empty for the other kinds
  bool write_protected;  // the set-up marks the disk write-protected (86Box's "wp://")
  std::string file;      // the configuration file that gives the drive
  int line_number;       // the line of `file` that gives it, from 1; 0 when no line does
                         // (DOSBox's automount folders)
  int autoexec_index;    // DOSBox family: the index in `autoexec` of the line that mounts it,
                         // -1 when the drive is there before [autoexec] runs (automount) or
                         // the emulator has no [autoexec] (86Box, PCem)
  std::string how;       // for people, what gives the drive: "mount", "imgmount", "automount",
                         // "hdd_01_fn", "hdc_fn"...
};

// One line of the [autoexec] section the emulator runs (the DOSBox family), in the order it
// runs them: the sections of all files read, joined or overwritten as the emulator does.
struct SetupLine {
  std::string text;  // the line, blanks at either end trimmed
  std::string file;  // the configuration file it is in
  int line_number;   // its line in that file, from 1
};

// A set-up as read.
struct EmulatorSetup {
  Emulator emulator = Emulator::dosbox;
  std::string name;                   // the set-up's name: the machine's (86Box, PCem), or the
                                      // file name of the last configuration read (DOSBox family)
  std::vector<std::string> files;     // every configuration file read, in the order read, as
                                      // the report names them; the last is the one that decides
                                      // (the one to edit)
  std::vector<SetupDrive> drives;     // the drives, in the order they were mounted, each letter
                                      // once (the first mount of a letter wins)
  std::vector<std::string> notes;     // for people: mounts skipped and why, "file:line: ..."
  std::vector<SetupLine> autoexec;    // the [autoexec] lines run (DOSBox family; empty for
                                      // 86Box and PCem)
  bool boots_dos_from_image = false;  // a real DOS boots from a disk image, so CONFIG.SYS is
                                      // read: 86Box and PCem always; the DOSBox family only
                                      // when [autoexec] boots an image (imgmount by number
                                      // and boot)
};

// The drive the set-up gives for `letter` ('A' to 'Z', either case), null when none.
const SetupDrive* setup_drive(const EmulatorSetup& setup, char letter);

// Adds the set-up's drives to the drives given, except for the letters --drive gave already,
// with an overlay's folder and the write protection of each. Gives false with a reason in
// `error` when a --partition names a letter that is a drive neither way.
bool apply_setup(const EmulatorSetup& setup, DriveSpecs* given, std::string* error);

// Whether the [autoexec] lines run the AUTOEXEC.BAT in the root of `drive` ('A' to 'Z'), once
// a line before has mounted it (DOSBox family; false for the others).
bool setup_autoexec_runs_batch(const EmulatorSetup& setup, char drive);

}  // namespace razadaruz
