// --uninstall: the installation taken back out of the drives without the screens. The lines
// the writers put in the startup files go, every other byte staying; then the files of the
// GSS files directory that the removed DEVICE lines name, and the directory levels that leaves
// empty.
#pragma once

#include "setups/emulator_setup.h"
#include "shell/command_line.h"
#include "shell/scripted_install.h"

namespace razadaruz {

// With the drives set up and the settings prepared (prepare_scripted_install): the backups of
// --backup for the startup files it changes (an existing backup is kept as it is), CONFIG.SYS
// and AUTOEXEC.BAT without the installation's lines, then CGI.CFG, the base driver and the
// device's driver out of the directory the removed lines name, and the levels of that
// directory left empty, all as one command on each disk image. A file is only removed once
// CONFIG.SYS no longer loads it. For --dry-run, the differences and the removals that would
// be made, changing nothing. Status 3 when a step failed (or would); the output holds the
// report unless --quiet.
ScriptedOutcome run_scripted_uninstall(const CommandLine& command_line, const EmulatorSetup* setup);

}  // namespace razadaruz
