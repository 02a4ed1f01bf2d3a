// The built-in catalogue of the colour output devices the installer can set up.
#pragma once

#include <cstdint>

namespace razadaruz {

// One row of the catalogue: the name the menus show, the driver's base name (".SYS" is
// appended wherever a file is meant) and the device id, which is the device's identity.
struct DeviceEntry {
  const char* name;
  const char* driver;
  int16_t id;
};

// One class of devices. Row 0 of `entries` is a placeholder with an empty name and driver and
// the id `base_id`; row k has the id `base_id` + k.
struct DeviceClass {
  int number;              // 1 printers, 2 plotters, 3 film recorders, 4 other devices
  const char* title;       // heading of the class's device list
  const char* more_label;  // text beside the "M - " line of a list with a further page
  int16_t base_id;         // 100, 200, 300 or 400
  const DeviceEntry* entries;
  int row_count;  // rows of `entries`, the placeholder included
};

// The most characters a name and a driver may have: what the settings' buffers for them hold
// without their terminators.
inline constexpr int device_name_capacity = 39;
inline constexpr int driver_name_capacity = 9;

// The class with `number` 1 to 3; any other number gives class 4, the other devices.
const DeviceClass& device_class(int number);

// The number of devices of a class: its rows less the placeholder.
int device_count(const DeviceClass& device_class);

// The row of `id`: the class is chosen by the hundreds (100 to 199 printers, 200 to 299
// plotters, 300 to 399 film recorders, any other id the other devices) and the row by what
// remains. nullptr when the class has no such row.
const DeviceEntry* find_device_entry(int16_t id);

}  // namespace razadaruz
