// The set-up of an 86Box machine: the folder holding its 86box.cfg, whose hard disk images
// ([Hard disks] hdd_NN_fn, the first one C:) and floppy images ([Floppy and CD-ROM drives]
// fdd_01_fn A:, fdd_02_fn B:) are the drives, a relative path taken from the machine folder.
// An image marked "wp://" (or write-protected by its own setting) is a write-protected disk.
// 86Box boots a real DOS from the image, so CONFIG.SYS is read.
#pragma once

#include <string>

#include "setups/emulator_setup.h"
#include "setups/setup_places.h"

namespace razadaruz {

// Whether the file `path` holding `contents` is an 86Box machine's configuration.
bool is_86box_config(const std::string& path, const std::string& contents);

// Reads the machine at `where` (its folder or its 86box.cfg), or, with `where` empty, the
// machine named `machine` in the folders 86Box's manager keeps machines in. Gives false with
// a reason in `error` when it cannot be read or gives no drive.
bool read_86box_setup(const std::string& where, const std::string& machine,
                      const SetupPlaces& places, EmulatorSetup* setup, std::string* error);

// The machines in the folders 86Box's manager keeps them in.
void list_86box_setups(const SetupPlaces& places, SetupSearch* search);

}  // namespace razadaruz
