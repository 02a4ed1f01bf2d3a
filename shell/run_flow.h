// One run of the installer, from the title banner to the cleared screen at its end.
#pragma once

#include <string>

namespace razadaruz {

// How a run ended: the program's exit status and, when it is not 0, the reason to print once
// the terminal is handed back.
struct RunOutcome {
  int exit_status;
  std::string error;
};

// Runs the installer: the critical-error handler, the banner, the warning and, when the user
// goes on, the main menu and the saving of the settings; ends with the screen cleared in the
// attribute found at the start.
RunOutcome run_installation();

}  // namespace razadaruz
