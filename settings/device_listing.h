// The device catalogue as a list for scripts.
#pragma once

#include <string>

namespace razadaruz {

// The class of devices as the device class menu names it: "Printers", "Plotters",
// "Film Recorders" or "Others" for the numbers 1 to 4 (any other number is the others).
const char* device_class_name(int number);

// Every device of the catalogue, class by class in the order of its ids, a line each ended by
// a line feed: the id, the class's name, the device's name and its driver file (the driver's
// base name with ".SYS"), parted by tabs. No header.
std::string device_listing();

}  // namespace razadaruz
