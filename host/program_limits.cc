// The time limits of the programs the installer starts. This file holds nothing else, so that
// the test build can link limits of its own in its place.
#include "host/host_program.h"

namespace razadaruz {

extern const int program_no_progress_seconds = 60;

}  // namespace razadaruz
