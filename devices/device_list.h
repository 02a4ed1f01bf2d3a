// The device class menu and the paged device list, which choose the output device from the
// catalogue.
#pragma once

namespace razadaruz {

// Asks for a class of devices and runs its device list; returns with the screen cleared in
// the normal attribute.
void choose_device_class();

// Lists the devices of class `class_number` (1 to 3; any other number is the other devices),
// 17 to a page, forwards only. A chosen device becomes the settings' device; leaving without
// a choice changes nothing.
void choose_device(int class_number);

}  // namespace razadaruz
