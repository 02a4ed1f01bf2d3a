// Where the emulators keep their set-ups for this user, and one line of --list-setups.
#pragma once

#include <string>
#include <vector>

#include "setups/emulator_setup.h"

namespace razadaruz {

// The user's folders, as the emulators find them: HOME and the XDG base folders (their
// defaults filled in when the variables are unset or not absolute), and the working directory.
struct SetupPlaces {
  std::string home;                        // empty when HOME is unset
  std::string xdg_config_home;             // $XDG_CONFIG_HOME, else HOME/.config
  std::string xdg_data_home;               // $XDG_DATA_HOME, else HOME/.local/share
  std::vector<std::string> xdg_data_dirs;  // $XDG_DATA_DIRS, else /usr/local/share, /usr/share
  std::string working_directory;           // absolute
};

// The places from the environment's values (each may be null).
SetupPlaces setup_places(const char* home, const char* xdg_config_home, const char* xdg_data_home,
                         const char* xdg_data_dirs, const std::string& working_directory);

// One set-up found in an emulator's usual place.
struct SetupListing {
  Emulator emulator;
  std::string name;  // the machine's name, or the configuration file's
  std::string file;  // the configuration file
  std::string c;     // the host path of its C: as found, empty when it gives none
  std::string a;     // likewise of A:
};

// What a format's lister found: the set-ups, and every place it looked, for people.
struct SetupSearch {
  std::vector<SetupListing> found;
  std::vector<std::string> looked;
};

// The listing of `setup`, read from `file`, named `name`.
SetupListing listing_of(const EmulatorSetup& setup, const std::string& name,
                        const std::string& file);

}  // namespace razadaruz
