// A host folder seen through an overlay folder, as DOSBox's "mount -t overlay" shows it: DOS
// reads an entry from the overlay when it is there, else from the folder beneath, and every
// directory or file written goes into the overlay (the folders on its way made there as they
// are beneath), so that the folder beneath is never changed.
#pragma once

#include <string>

namespace razadaruz {

// Makes drive `drive`, whose host folder (dos_drive_map.h) is the overlay, read `base` beneath
// it; an empty `base` makes it a plain host folder again.
void set_overlay_base(int drive, const std::string& base);

// Whether `drive` is a folder under an overlay.
bool is_overlay_drive(int drive);

// The folder beneath the overlay of `drive`, empty for a drive that is none.
const std::string& overlay_base(int drive);

}  // namespace razadaruz
