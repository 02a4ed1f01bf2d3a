// The few plain lines printed once the terminal is handed back: what the run changed on the
// host, what failed and why, and what the user still has to do for the drivers to load.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "setups/dosbox_conf.h"
#include "records/host_changes.h"

namespace razadaruz {

// The report on `changes` for the current settings (boot drive, GSS files directory, device
// driver), the drivers it names looked up on the drives. `dosbox` is the configuration the
// drives came from, null when they did not come from one. Ends with a line feed.
std::string run_report(const std::vector<FileChange>& changes, const DosboxConf* dosbox);

// Writes `text` (the report, the help) to `stream` and flushes it; false when the host
// refused the bytes.
bool print_all(const std::string& text, std::FILE* stream);

// The exit status of a run that ended with `status` (0 or 1): 3 instead of 0 when the last
// Complete Installation left a file not written, 1 instead of 0 when the report could not be
// printed.
int final_exit_status(int status, bool installation_incomplete, bool report_printed);

}  // namespace razadaruz
