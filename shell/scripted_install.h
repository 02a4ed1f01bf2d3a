// Complete Installation without the screens, for scripts: the same writers in the same order,
// the settings of the settings file and the command line, nothing asked and nothing drawn.
#pragma once

#include <string>

#include "setups/emulator_setup.h"
#include "shell/command_line.h"
#include "shell/installation_plan.h"

namespace razadaruz {

// How a step of a scripted run ended: the exit status and what to print on standard output
// and on standard error.
struct ScriptedOutcome {
  int exit_status = 0;
  std::string output;
  std::string error;
  // For a dry run: its plan, for the report of --json.
  InstallationPlan plan;
  // After --edit-setup changed the emulator's configuration: the set-up as it reads now.
  bool setup_edited = false;
  EmulatorSetup edited_setup;
};

// Reads the settings file (settings_file_path) into the settings and applies the --set
// assignments of `command_line`, before any drive is set up. Status 1 when the settings file
// is there but cannot be read as a regular file, 2 when it or an assignment holds a value the
// screens could not have chosen; the settings file is never written.
ScriptedOutcome prepare_scripted_install(const CommandLine& command_line);

// With the drives set up and the settings prepared: the output file when the port became
// one, the backups of --backup, the copies of --copy-from, then CONFIG.SYS, AUTOEXEC.BAT and
// CGI.CFG; or, for --dry-run, the differences and the copies that would be made, changing
// nothing. Where the screens would ask, the answer is yes; a drive that is not ready fails
// its step at once. Status 3 when any step failed; the output holds the report unless
// --quiet. `setup` is the emulator's set-up the drives came from, null for none.
ScriptedOutcome run_scripted_install(const CommandLine& command_line, const EmulatorSetup* setup);

}  // namespace razadaruz
