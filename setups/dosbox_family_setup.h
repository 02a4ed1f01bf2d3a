// The set-up of a DOSBox family member (DOSBox 0.74, dosbox-staging, DOSBox-X): its
// configuration files read in layers as the member reads them, the drives its automount
// folders and [autoexec] mount lines give, and the files found in its usual places.
#pragma once

#include <string>
#include <vector>

#include "setups/emulator_setup.h"
#include "setups/setup_places.h"

namespace razadaruz {

// Reads the set-up of `member` from `files`, in the order the member loads them: their
// settings (the last file's value of each wins), their [autoexec] sections joined (or, for
// dosbox-staging with "autoexec_section = overwrite", the last file's alone), dosbox-staging's
// automount folders first, then each mount line under the member's rules. Gives false with a
// reason in `error` when a file cannot be read, or when no drive is given.
bool read_dosbox_family(Emulator member, const std::vector<std::string>& files,
                        const SetupPlaces& places, EmulatorSetup* setup, std::string* error);

// Reads the configuration `where` (a file; empty for the files the member loads with no
// arguments), for `member`, with the files the member layers with it.
bool read_dosbox_member_setup(Emulator member, const std::string& where, const SetupPlaces& places,
                              EmulatorSetup* setup, std::string* error);

// The configuration files in the usual places of every member, each read as its member
// reads it alone.
void list_dosbox_setups(const SetupPlaces& places, SetupSearch* search);

}  // namespace razadaruz
