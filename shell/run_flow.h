// One run of the installer, from the title banner to the cleared screen at its end.
#pragma once

namespace razadaruz {

// Runs the installer: the critical-error handler, the banner, the warning and, when the user
// goes on, the rest of the installation; ends with the screen cleared in the attribute found
// at the start. Gives the program's exit status.
int run_installation();

}  // namespace razadaruz
