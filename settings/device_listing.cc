/*
 * Walks the catalogue class by class and turns each device into one tab-separated line, with the
 * class name taken from the class number.
 */
#include "settings/device_listing.h"

#include "settings/device_catalogue.h"

namespace razadaruz {

const char* device_class_name(int number) {
  switch (number) {
    case 1:
      return "Printers";
    case 2:
      return "Plotters";
    case 3:
      return "Film Recorders";
    default:
      return "Others";
  }
}

std::string device_listing() {
  std::string listing;
  for (int number = 1; number <= 4; ++number) {
    const DeviceClass& devices = device_class(number);
    // Row 0 is the placeholder, so the classes start at the ids 101, 201, 301 and 401.
    for (int row = 1; row < devices.row_count; ++row) {
      const DeviceEntry& entry = devices.entries[row];
      listing += std::to_string(entry.id);
      listing += '\t';
      listing += device_class_name(number);
      listing += '\t';
      listing += entry.name;
      listing += '\t';
      listing += entry.driver;
      listing += ".SYS\n";
    }
  }
  return listing;
}

}  // namespace razadaruz
