// The set-up of a PCem machine: its NAME.cfg (in ~/.pcem/configs), whose hard disk images
// hdc_fn (C:) and hdd_fn (D:) and floppy images disc_a (A:) and disc_b (B:) are the drives. PCem
// boots a real DOS from the image, so CONFIG.SYS is read.
#pragma once

#include <string>

#include "setups/emulator_setup.h"
#include "setups/setup_places.h"

namespace razadaruz {

// Whether the file `path` holding `contents` is a PCem machine's configuration.
bool is_pcem_config(const std::string& path, const std::string& contents);

// Reads the machine configuration `where`, or, with `where` empty, the machine named
// `machine` in ~/.pcem/configs. Gives false with a reason in `error` when it cannot be read or
// gives no drive.
bool read_pcem_setup(const std::string& where, const std::string& machine,
                     const SetupPlaces& places, EmulatorSetup* setup, std::string* error);

// The machines in ~/.pcem/configs.
void list_pcem_setups(const SetupPlaces& places, SetupSearch* search);

}  // namespace razadaruz
