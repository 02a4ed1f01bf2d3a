#include "shell/scripted_install.h"
#include "shell/complete_installation.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "dostext/dos_text.h"
#include "dostext/unified_diff.h"
#include "drives/dos_drives.h"
#include "drives/dos_paths.h"
#include "files/directory_check.h"
#include "files/file_copy.h"
#include "host/host_files.h"
#include "host/text_helpers.h"
#include "records/critical_error.h"
#include "records/host_changes.h"
#include "records/step_obstacles.h"
#include "settings/install_settings.h"
#include "settings/settings_fields.h"
#include "shell/installation_plan.h"
#include "shell/main_menu.h"
#include "shell/run_report.h"
#include "shell/setup_editing.h"
#include "shell/startup_backup.h"
#include "writers/cgi_cfg.h"
#include "writers/startup_file.h"
#include "writers/startup_files.h"

namespace razadaruz {

namespace {

// Whether the assignments made the port an output file that is to be created.
bool output_file_wanted = false;

ScriptedOutcome refusal(int status, std::string error) {
  ScriptedOutcome outcome;
  outcome.exit_status = status;
  outcome.error = std::move(error);
  return outcome;
}

// Creates the output file the port names when it is missing, its directory made first, as the
// screens do when such a port is chosen.
void create_output_file() {
  FileChange change{ChangeKind::failed, "output file", settings.port_name, "", ""};
  FileChange folder;
  // What stands in the way of a new file fails it before its directory is made.
  const std::string obstacle =
      write_obstacle_on_a_ready_drive(WriteTarget{settings.port_name, "", true});
  if (!obstacle.empty() && !dos_file_exists(settings.port_name)) {
    change.reason = obstacle;
  } else if (!ensure_directory(output_file_directory(settings.port_name).c_str(), &folder)) {
    change.reason = "the directory " + folder.dos_path + ": " + folder.reason;
  } else if (!dos_file_exists(settings.port_name)) {
    errno = 0;
    if (create_empty_dos_file(settings.port_name)) {
      change.kind = ChangeKind::written;
    } else {
      change.reason = host_reason(errno, "it cannot be created");
    }
  } else {
    change.kind = ChangeKind::unchanged;
  }
  host_path_of(settings.port_name, &change.host_path);
  record_file_change(change);
}

// The copies of GSSCGI.SYS and the device's driver from `source_dir`, which is never made,
// into the GSS files directory, which is made when missing.
void copy_drivers(const std::string& source_dir) {
  const std::string files[] = {settings.base_driver_file,
                               std::string(settings.driver_name) + ".SYS"};
  FileChange folder;
  const bool usable = ensure_directory(settings.gss_dir, &folder);
  for (const std::string& file : files) {
    const std::string destination = join_dos_path(settings.gss_dir, file);
    if (!usable) {
      FileChange change{ChangeKind::failed, "copy of " + file, destination, "",
                        "the directory " + folder.dos_path + ": " + folder.reason};
      record_file_change(change);
      continue;
    }
    copy_file(destination.c_str(), join_dos_path(source_dir, file).c_str());
  }
}

bool any_step_failed() {
  for (const FileChange& change : recorded_file_changes()) {
    if (change.kind == ChangeKind::failed || change.kind == ChangeKind::declined) return true;
  }
  return false;
}

}  // namespace

ScriptedOutcome prepare_scripted_install(const CommandLine& command_line) {
  output_file_wanted = false;
  struct stat status {};
  errno = 0;
  const bool present = stat(settings_file_path.c_str(), &status) == 0;
  const int stat_error = errno;
  // An absent settings file gives the defaults, as on the screens.
  if (present || stat_error != ENOENT) {
    std::string contents;
    const std::string cannot_read = "cannot read the settings file " + settings_file_path + ": ";
    if (!present) return refusal(1, cannot_read + host_reason(stat_error, "it cannot be reached"));
    if (!S_ISREG(status.st_mode)) return refusal(1, cannot_read + "it is not a regular file");
    errno = 0;
    if (!read_host_file(settings_file_path, &contents)) {
      return refusal(1, cannot_read + host_reason(errno, "read error"));
    }
    std::string error;
    if (!check_settings_file(contents, &error)) {
      return refusal(2, "the settings file " + settings_file_path + ": " + error);
    }
  }
  load_settings();
  copy_text(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
  std::string error;
  if (!apply_settings_assignments(command_line.assignments, settings, &output_file_wanted,
                                  &error)) {
    return refusal(2, error);
  }
  return ScriptedOutcome{};
}

ScriptedOutcome run_scripted_install(const CommandLine& command_line, const EmulatorSetup* setup) {
  install_critical_error_handler(on_critical_error);
  set_unattended(true);
  clear_recorded_file_changes();
  ScriptedOutcome outcome;
  if (command_line.dry_run) {
    InstallationPlan plan = plan_scripted_install(command_line, output_file_wanted);
    if (command_line.edit_setup && setup != nullptr) {
      for (PlannedStep& step : dry_edit_setup(*setup)) {
        plan.fails = plan.fails || step.outcome == PlannedOutcome::would_fail;
        plan.steps.push_back(std::move(step));
      }
    }
    // --json tells the differences in the report.
    if (!command_line.json) outcome.output = plan_for_people(plan);
    outcome.exit_status = plan.fails ? 3 : 0;
    // What the set-up needs once the files are written, as they would be.
    if (!command_line.quiet && !command_line.json) {
      outcome.output += run_report({}, setup);
      if (setup != nullptr) outcome.output += setup_advice(*setup);
    }
    outcome.plan = std::move(plan);
    set_unattended(false);
    return outcome;
  }
  // Each folder is listed once for every name the run looks up there.
  const LookupScope lookups;
  if (output_file_wanted) create_output_file();
  if (command_line.backup) {
    for (const StartupFileRow* row : startup_files_in_menu_order()) {
      const char* name = row->name;
      // A boot drive with no disk, or a directory at the startup file's name, is a failed
      // backup, not a file that is not there. The report names where the drive is.
      std::string failure = drive_failure(boot_file(name), false);
      if (failure.empty() && dos_entry_exists(boot_file(name).c_str()) &&
          !dos_file_exists(boot_file(name).c_str())) {
        failure = "it is not a file";
      }
      if (!failure.empty()) {
        const std::string backup = boot_file(row->backup_name);
        record_file_change(
            FileChange{ChangeKind::failed, std::string("backup of ") + name, backup, "", failure});
        continue;
      }
      FileChange change;
      back_up_under_default_name(row->kind, &change);
    }
  }
  if (!command_line.copy_from.empty()) copy_drivers(upper_case_ascii(command_line.copy_from));
  write_installation_files();
  if (command_line.edit_setup && setup != nullptr) {
    outcome.setup_edited = edit_setup(*setup, &outcome.edited_setup);
    if (outcome.setup_edited) setup = &outcome.edited_setup;  // what the set-up needs now
  }
  set_unattended(false);
  outcome.exit_status = any_step_failed() ? 3 : 0;
  if (!command_line.quiet && !command_line.json) {
    outcome.output = run_report(recorded_file_changes(), setup);
  }
  return outcome;
}

}  // namespace razadaruz
