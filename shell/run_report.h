// The few plain lines printed once the terminal is handed back: what the run changed on the
// host, what failed and why, and what the user still has to do for the drivers to load.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "records/host_changes.h"
#include "setups/emulator_setup.h"

namespace razadaruz {

// The report on `changes` for the current settings (boot drive, GSS files directory, device
// driver), the drivers it names looked up on the drives. `setup` is the emulator's set-up
// the drives came from, null when they did not come from one. Ends with a line feed.
std::string run_report(const std::vector<FileChange>& changes, const EmulatorSetup* setup);

// The report on what the run has done so far, for a run that ends now: the changes of a
// Complete Installation under way on a disk image that is not yet in place are failures, as
// the image stays as it was.
std::string report_of_the_run_so_far(const EmulatorSetup* setup);

// Keeps report_of_the_run_so_far up to date, from now on, in a buffer that
// write_kept_report writes; `setup` as for run_report, and it must outlive the run.
void keep_report_for_a_signal(const EmulatorSetup* setup);

// Writes the kept report to the descriptor `fd`. Safe in a signal handler: it only writes.
void write_kept_report(int fd);

// For a signal that comes after a file was put in place and before the record tells it: the
// run ends with 128 plus `signal_number` as soon as the record has told it, printing the kept
// report then. Safe in a signal handler.
void end_once_the_record_tells(int signal_number);

// The signal that end_once_the_record_tells was given, 0 when none.
int signal_waiting_for_the_record();

// Writes `text` (the report, the help) to `stream` and flushes it; false when the host
// refused the bytes.
bool print_all(const std::string& text, std::FILE* stream);

// The exit status of a run that ended with `status` (0 or 1): 3 instead of 0 when the last
// Complete Installation left a file not written, 1 instead of 0 when the report could not be
// printed.
int final_exit_status(int status, bool installation_incomplete, bool report_printed);

}  // namespace razadaruz
