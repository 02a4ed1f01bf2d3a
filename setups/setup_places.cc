/*
 * Works out the folders in which emulators' set-ups are looked for, from environment values the
 * caller passes in, and condenses a set-up already read into one listing row.
 */
#include "setups/setup_places.h"

#include "setups/setup_files.h"

namespace razadaruz {

namespace {

// The value of a base-folder variable: used only when it is an absolute path, as the XDG base
// folders are specified.
std::string absolute_or(const char* value, const std::string& fallback) {
  return value != nullptr && value[0] == '/' ? std::string(value) : fallback;
}

}  // namespace

SetupPlaces setup_places(const char* home, const char* xdg_config_home, const char* xdg_data_home,
                         const char* xdg_data_dirs, const std::string& working_directory) {
  SetupPlaces places;
  places.home = home != nullptr ? home : "";
  const std::string home_or_root = places.home.empty() ? "" : places.home;
  // With neither a usable variable nor a home, the folder stays empty instead of turning into
  // "/.config" at the root.
  places.xdg_config_home =
      absolute_or(xdg_config_home, home_or_root.empty() ? "" : home_or_root + "/.config");
  places.xdg_data_home =
      absolute_or(xdg_data_home, home_or_root.empty() ? "" : home_or_root + "/.local/share");
  const std::string dirs = xdg_data_dirs != nullptr && xdg_data_dirs[0] != '\0'
                               ? xdg_data_dirs
                               : "/usr/local/share:/usr/share";
  size_t start = 0;
  // Each turn takes one entry up to the next colon or the end. "/a::/b" gives "/a", an empty entry
  // that is skipped, then "/b"; start is then 7, past the size of 6, which ends the loop. Relative
  // entries are dropped too.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') places.xdg_data_dirs.push_back(dir);
    start = end + 1;
  }
  places.working_directory = working_directory;
  return places;
}

SetupListing listing_of(const EmulatorSetup& setup, const std::string& name,
                        const std::string& file) {
  SetupListing listing{setup.emulator, name, file, "", ""};
  if (const SetupDrive* c = setup_drive(setup, 'C')) listing.c = c->path;
  if (const SetupDrive* a = setup_drive(setup, 'A')) listing.a = a->path;
  return listing;
}

}  // namespace razadaruz
