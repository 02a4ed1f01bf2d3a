// The emulator's set-up the drives came from, after the installation: what makes the DEVICE
// lines and AUTOEXEC.BAT take effect there, and --edit-setup, which puts the lines it lacks
// into its configuration file, a backup of the file made first beside it.
#pragma once

#include <string>
#include <vector>

#include "setups/emulator_setup.h"
#include "setups/setup_edit.h"
#include "shell/installation_plan.h"

namespace razadaruz {

// What the set-up needs for the drivers of the current settings to load.
SetupEdit setup_edit_for_settings(const EmulatorSetup& setup);

// The advice for the report: what makes the drivers load in the set-up, and for DOSBox 0.74
// the imgmount lines that need a -size; each line ended by a line feed, shown escaped.
std::string setup_advice(const EmulatorSetup& setup);

// The backup beside the configuration file `path`: its name with ".sav" for its extension.
std::string setup_backup_path(const std::string& path);

// --edit-setup: under the lock of its folder, backs the configuration file that mounts the
// boot drive up as setup_backup_path and replaces it with the lines it lacks put in place,
// every other byte kept; a set-up that lacks nothing is left alone. Records the changes (the
// backup, then the file) or the failure. Gives whether the file was changed, and then the
// set-up as it reads now in `now`.
bool edit_setup(const EmulatorSetup& setup, EmulatorSetup* now);

// What --edit-setup would do, for --dry-run: the steps of the backup and of the file, the
// latter with its difference as `diff -u` shows it; or the file's step that would fail, and
// why; none when the set-up lacks nothing.
std::vector<PlannedStep> dry_edit_setup(const EmulatorSetup& setup);

}  // namespace razadaruz
