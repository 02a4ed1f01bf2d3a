// The formats of the emulators' set-ups behind one table: a further emulator is one file of
// its own and one row here. --setup WHERE and --list-setups go through it.
#pragma once

#include <string>

#include "setups/emulator_setup.h"
#include "setups/setup_places.h"

namespace razadaruz {

// One format of set-up, read by one file of setups/.
struct SetupFormat {
  const char* prefix;  // "86box" of "86box:MACHINE", null for a format with no machines
  // Whether the format is that of `emulator`.
  bool (*serves)(Emulator emulator);
  // Whether the file `path` holding `contents` is of this format, and for which emulator;
  // `undecided` says why not when the file is of the format but its emulator cannot be told.
  bool (*claims)(const std::string& path, const std::string& contents, Emulator* emulator,
                 std::string* undecided);
  // Reads the set-up of `emulator` at `where` (a file or folder; empty: the one the emulator
  // loads with no arguments, or the machine `machine`).
  bool (*read)(Emulator emulator, const std::string& where, const std::string& machine,
               const SetupPlaces& places, EmulatorSetup* setup, std::string* error);
  // Adds the set-ups in the format's usual places.
  void (*list)(const SetupPlaces& places, SetupSearch* search);
};

// Reads the set-up `where` gives (--setup WHERE): a file or folder of any format, an
// emulator's name, or "86box:MACHINE" / "pcem:MACHINE"; `emulator` (empty, or a name as
// --emulator gives it) says whose set-up a file or folder is. Gives false with a reason in
// `error` when `where` names none, cannot be read, or gives no drive.
bool read_setup(const std::string& where, const std::string& emulator, const SetupPlaces& places,
                EmulatorSetup* setup, std::string* error);

// The text of --list-setups: a line for each set-up found in every format's usual places,
// tab-separated (emulator, name, configuration file, C: and A: as found, "-" for none); with
// none found, one line saying where it looked.
std::string list_setups(const SetupPlaces& places);

}  // namespace razadaruz
