/*
 * Reads the current drive and its directory into one value and later puts both back, leaving out a
 * directory that could not be read.
 */
#include "files/current_place.h"

#include "drives/dos_drives.h"

namespace razadaruz {

CurrentPlace remember_current_place() {
  CurrentPlace place{};
  place.drive = current_drive();
  place.has_directory = get_current_directory(place.drive, place.directory, sizeof place.directory);
  return place;
}

void restore_current_place(const CurrentPlace& place) {
  set_current_drive(place.drive);
  if (place.has_directory) change_directory(place.directory);
}

}  // namespace razadaruz
