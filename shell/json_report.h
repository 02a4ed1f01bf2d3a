// The report after the run as one JSON object, for programs: the same facts as the text
// report (the set-up read, each step with its file, container and end, the warnings and the
// advice), its names in UTF-8. The manual page gives its schema, doc/report.schema.json too.
#pragma once

#include <string>
#include <vector>

#include "records/host_changes.h"
#include "setups/emulator_setup.h"
#include "shell/installation_plan.h"

namespace razadaruz {

// The version of the report's form, raised when a member changes its meaning or goes.
inline constexpr int json_report_format = 1;

// What run the report tells.
struct JsonRun {
  const char* run = "complete";  // "screens", "complete" or "uninstall"
  bool dry_run = false;
  const EmulatorSetup* setup = nullptr;  // the set-up the drives came from, or null
  // The host folders the run made for its drives (a dry run: that it would make).
  std::vector<std::string> made_folders;
};

// The report of a run that recorded `changes`, or for a dry run (`plan` not null) the steps it
// plans, without its exit status: json_report_end closes it.
std::string json_report_start(const JsonRun& run, const std::vector<FileChange>& changes,
                              const InstallationPlan* plan);

// The end of the report begun by json_report_start: the exit status, the closing brace and a
// line feed. Writes into `buffer` (at least 16 bytes) and gives its length; safe in a signal
// handler.
size_t json_report_end(int exit_status, char* buffer);

// The whole report: json_report_start, then json_report_end.
std::string json_report(const JsonRun& run, const std::vector<FileChange>& changes,
                        const InstallationPlan* plan, int exit_status);

}  // namespace razadaruz
