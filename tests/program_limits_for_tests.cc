// The time limits of the programs the installer starts, shortened for the tests, which link
// this file in place of the program's own so that a program that never ends is ended soon.
#include "host/host_program.h"

namespace razadaruz {

extern const int program_no_progress_seconds = 2;

}  // namespace razadaruz
