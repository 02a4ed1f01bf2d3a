// The few plain lines printed once the terminal is handed back: what the run changed on the
// host, what failed and why, and what the user still has to do for the drivers to load.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "records/host_changes.h"
#include "setups/emulator_setup.h"
#include "shell/json_report.h"

namespace razadaruz {

// The report on `changes` for the current settings (boot drive, GSS files directory, device
// driver), the drivers it names looked up on the drives. `setup` is the emulator's set-up
// the drives came from, null when they did not come from one. Ends with a line feed.
std::string run_report(const std::vector<FileChange>& changes, const EmulatorSetup* setup);

// What the report tells beside the steps, each a text for people without its line end:
// warnings about the drivers CONFIG.SYS loads, notes on the emulator's set-up as it was read,
// and what the user still has to do for the DEVICE lines to take effect (a line of it may
// follow on a line of its own, indented).
struct ReportNotes {
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  std::vector<std::string> advice;
};

// The warnings, notes and advice of the report on `changes`, as run_report has them.
ReportNotes report_notes(const std::vector<FileChange>& changes, const EmulatorSetup* setup);

// Makes run_report tell an uninstall from now on: what changed and what failed, without the
// warnings on the drivers and the advice for the set-up that follow an installation.
void report_as_uninstall(bool uninstall);

// What makes the DEVICE lines take effect in `setup` once the files are written, as the
// advice of report_notes: for a dry run, which writes none. None for an uninstall.
std::vector<std::string> setup_advice_entries(const EmulatorSetup& setup);

// The report on what the run has done so far, for a run that ends now: the changes of a
// Complete Installation under way on a disk image that is not yet in place are failures, as
// the image stays as it was.
std::string report_of_the_run_so_far(const EmulatorSetup* setup);

// The changes of the run so far as report_of_the_run_so_far tells them.
std::vector<FileChange> changes_of_the_run_so_far();

// Keeps report_of_the_run_so_far up to date, from now on, in a buffer that
// write_kept_report writes; `setup` as for run_report, and it must outlive the run. With
// `json` (not null), the report kept is the JSON one of that run.
void keep_report_for_a_signal(const EmulatorSetup* setup, const JsonRun* json = nullptr);

// Writes the kept report to the descriptor `fd`, the JSON one ending with `exit_status`. Safe
// in a signal handler: it only writes.
void write_kept_report(int fd, int exit_status);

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
