#include "shell/uninstall.h"

#include <cerrno>
#include <string>
#include <vector>

#include "console/keys.h"
#include "dostext/dos_text.h"
#include "drives/command_locks.h"
#include "drives/critical_error_hook.h"
#include "drives/dos_drives.h"
#include "drives/dos_paths.h"
#include "drives/drive_command.h"
#include "host/text_helpers.h"
#include "records/critical_error.h"
#include "records/host_changes.h"
#include "records/step_obstacles.h"
#include "settings/install_settings.h"
#include "shell/installation_plan.h"
#include "shell/run_report.h"
#include "shell/startup_backup.h"
#include "writers/installed_lines.h"
#include "writers/startup_file.h"
#include "writers/startup_files.h"

namespace razadaruz {

namespace {

// A startup file as the uninstall finds it, and what it would become.
struct StartupEdit {
  const StartupFileRow* row = nullptr;
  std::string dos_path;
  bool present = false;  // it exists and was read
  std::string failure;   // why it cannot be read: its step fails
  std::string old_contents;
  std::string new_contents;

  bool changes() const { return present && new_contents != old_contents; }
};

// Everything the uninstall would do, found before anything is changed.
struct UninstallPlan {
  StartupEdit startup[2];                // CONFIG.SYS, then AUTOEXEC.BAT
  DriverLinesRemoval drivers;            // what the removed DEVICE lines named
  std::vector<std::string> files;        // the files to remove that are there
  std::vector<std::string> directories;  // the directory they are in and its parents, deepest
                                         // first, the root aside
};

StartupEdit read_startup_file(const StartupFileRow& row) {
  StartupEdit edit;
  edit.row = &row;
  edit.dos_path = boot_drive_file(settings, row.name);
  edit.failure = drive_failure(edit.dos_path);
  if (!edit.failure.empty()) return edit;
  errno = 0;
  if (read_whole_dos_file(edit.dos_path.c_str(), &edit.old_contents)) {
    edit.present = true;
    return edit;
  }
  const int read_error = errno;
  // A file that is not there has nothing to remove.
  if (dos_entry_exists(edit.dos_path.c_str())) {
    edit.failure = "it cannot be read: " + unreadable_reason(edit.dos_path.c_str(), read_error);
  }
  return edit;
}

UninstallPlan plan_uninstall() {
  UninstallPlan plan;
  plan.startup[0] = read_startup_file(startup_file_row(StartupFile::config_sys));
  plan.startup[1] = read_startup_file(startup_file_row(StartupFile::autoexec_bat));
  StartupEdit& config_sys = plan.startup[0];
  StartupEdit& autoexec_bat = plan.startup[1];
  if (config_sys.present) {
    plan.drivers =
        config_sys_without_driver_lines(config_sys.old_contents, settings.base_driver_file);
    config_sys.new_contents = plan.drivers.contents;
  }
  if (autoexec_bat.present) {
    autoexec_bat.new_contents = autoexec_without_cgipath(autoexec_bat.old_contents, nullptr);
  }
  if (!plan.drivers.removed) return plan;
  const std::string& directory = plan.drivers.directory;
  for (const std::string& name :
       {std::string("CGI.CFG"), plan.drivers.base_driver, plan.drivers.device_driver}) {
    if (name.empty()) continue;
    const std::string path = join_dos_path(directory, name);
    bool named = false;
    for (const std::string& file : plan.files)
      named = named || same_dos_path(file, path);
    if (!named && dos_entry_exists(path.c_str())) plan.files.push_back(path);
  }
  std::string level = directory;
  while (level.size() > 3 && level.back() == '\\')
    level.pop_back();
  while (level.size() > 3) {
    plan.directories.push_back(level);
    level.resize(level.find_last_of('\\'));
    if (level.size() == 2) break;  // "C:", the root
  }
  return plan;
}

std::string last_name(const std::string& dos_path) {
  return dos_path.substr(dos_path.find_last_of('\\') + 1);
}

// The step that removes `dos_path`: "removal of CGI.CFG".
std::string removal_step(const std::string& dos_path) {
  return "removal of " + last_name(dos_path);
}

// The lines of `contents` as a dry run shows them: with CR LF ends, up to an end-of-file mark.
std::string shown_lines(const std::string& contents) {
  std::string lines;
  append_dos_lines(lines, contents, 0, dos_text_reader(contents).end);
  return lines;
}

// The backup of --backup for `edit`, a file that changes: "" when it is to be made, else the
// note that an existing one is kept.
std::string kept_backup_note(const StartupEdit& edit) {
  const std::string backup = boot_drive_file(settings, edit.row->backup_name);
  if (!dos_entry_exists(backup.c_str())) return "";
  return dos_path_with_host_path(backup) + " is there already: it is kept, and " + edit.row->name +
         " is not backed up.\n";
}

// The reason the files are not removed when CONFIG.SYS is not changed first.
std::string still_loaded(const UninstallPlan& plan) {
  return plan.startup[0].dos_path + ", which loads it, is not changed";
}

// Plans the steps of a dry run one after the other.
struct DryPlanner {
  InstallationPlan plan;

  PlannedStep& add(const std::string& step, const std::string& dos_path,
                   const std::string& source = "") {
    plan.steps.emplace_back();
    PlannedStep& planned = plan.steps.back();
    planned.step = step;
    planned.dos_path = dos_path;
    planned.source = source;
    return planned;
  }

  // The step would fail: "`what`: `reason`."
  void fail(PlannedStep& step, const std::string& what, const std::string& reason) {
    step.outcome = PlannedOutcome::would_fail;
    step.reason = reason;
    step.difference = text_for_people(what + ": " + reason) + ".\n";
    plan.fails = true;
  }

  void remove(PlannedStep& step, const std::string& what) {
    step.outcome = PlannedOutcome::would_remove;
    step.difference = "Would remove " + what + dos_path_with_host_path(step.dos_path) + ".\n";
  }
};

// The backup of --backup of `edit`, a startup file that changes, as a dry run plans it.
void plan_backup(const StartupEdit& edit, DryPlanner* dry) {
  const std::string backup = boot_drive_file(settings, edit.row->backup_name);
  PlannedStep& step = dry->add(std::string("backup of ") + edit.row->name, backup, edit.dos_path);
  const std::string note = kept_backup_note(edit);
  const std::string obstacle = write_obstacle(WriteTarget{backup, "", false});
  if (!note.empty()) {
    step.outcome = PlannedOutcome::would_leave;
    step.reason = "it is there already";
    step.difference = note;
  } else if (!obstacle.empty()) {
    dry->fail(step, edit.dos_path + " would not be backed up", obstacle);
  } else {
    step.difference = "Would copy " + text_for_people(edit.dos_path) + " to " +
                      dos_path_with_host_path(backup) + ".\n";
  }
}

// What a dry run plans, changing nothing.
InstallationPlan dry_uninstall(const CommandLine& command_line, const UninstallPlan& plan) {
  DryPlanner dry;
  const std::string temporary = startup_temporary_file(settings.boot_drive);
  bool config_sys_written = false;
  for (const StartupEdit& edit : plan.startup) {
    if (!edit.failure.empty()) {
      dry.fail(dry.add(edit.row->name, edit.dos_path), edit.dos_path + " would not be changed",
               edit.failure);
      continue;
    }
    if (!edit.changes()) continue;
    if (command_line.backup) plan_backup(edit, &dry);
    PlannedStep& step = dry.add(edit.row->name, edit.dos_path);
    const std::string obstacle = write_obstacle(WriteTarget{edit.dos_path, temporary, false});
    if (!obstacle.empty()) {
      dry.fail(step, edit.dos_path + " would not be changed", obstacle);
      continue;
    }
    step.difference = planned_difference(edit.dos_path, &edit.old_contents,
                                         shown_lines(edit.new_contents), &step);
    if (edit.row->kind == StartupFile::config_sys) config_sys_written = true;
  }
  if (!plan.drivers.removed) return dry.plan;
  bool all_removed = config_sys_written;
  for (const std::string& file : plan.files) {
    PlannedStep& step = dry.add(removal_step(file), file);
    const std::string obstacle = write_obstacle(WriteTarget{file, "", false});
    if (!config_sys_written) {
      dry.fail(step, file + " would not be removed", still_loaded(plan));
    } else if (!obstacle.empty()) {
      dry.fail(step, file + " would not be removed", obstacle);
      all_removed = false;
    } else {
      dry.remove(step, "");
    }
  }
  if (!all_removed) return dry.plan;
  // A level is left empty when all it holds is what goes before it.
  size_t going = plan.files.size();
  for (const std::string& directory : plan.directories) {
    std::vector<std::string> names;
    if (!list_dos_directory(directory.c_str(), &names) || names.size() != going) break;
    dry.remove(dry.add(removal_step(directory), directory), "the directory ");
    going = 1;
  }
  return dry.plan;
}

// Removes the file or empty directory `dos_path` as a step of the record.
bool remove_as_step(const std::string& dos_path, bool directory) {
  FileChange change{ChangeKind::removed, removal_step(dos_path), dos_path, "", ""};
  host_path_of(dos_path.c_str(), &change.host_path);
  errno = 0;
  const bool removed =
      directory ? remove_empty_dos_directory(dos_path.c_str()) : remove_dos_file(dos_path.c_str());
  if (!removed) {
    change.kind = ChangeKind::failed;
    change.reason = "it cannot be removed: " + host_reason(errno, "the drive refused");
  }
  record_file_change(change);
  return removed;
}

// Every file the plan changes or removes, for the command's locks.
std::vector<std::string> plan_targets(const UninstallPlan& plan) {
  std::vector<std::string> targets;
  for (const StartupEdit& edit : plan.startup)
    targets.push_back(edit.dos_path);
  for (const std::string& file : plan.files)
    targets.push_back(file);
  return targets;
}

// Carries the plan out; gives the notes on backups kept.
std::string carry_out(const CommandLine& command_line, const UninstallPlan& plan) {
  std::string notes;
  // The drives stay locked from the first change to the last, so that another run's
  // installation comes wholly before or after this uninstall.
  std::string lock_refusal;
  const ScopedCommandLocks locks(plan_targets(plan), &lock_refusal);
  if (!locks.locked()) {
    for (const std::string& target : plan_targets(plan)) {
      const bool startup_file =
          target == plan.startup[0].dos_path || target == plan.startup[1].dos_path;
      FileChange change{ChangeKind::failed, startup_file ? last_name(target) : removal_step(target),
                        target, "", lock_refusal};
      host_path_of(target.c_str(), &change.host_path);
      record_file_change(change);
    }
    return notes;
  }
  const size_t first = recorded_file_changes().size();
  DriveCommand command;
  bool config_sys_written = false;
  for (const StartupEdit& edit : plan.startup) {
    if (!edit.failure.empty()) {
      std::string host_path;
      host_path_of(edit.dos_path.c_str(), &host_path);
      record_file_change(
          FileChange{ChangeKind::failed, edit.row->name, edit.dos_path, host_path, edit.failure});
      continue;
    }
    if (!edit.changes()) continue;
    if (command_line.backup) {
      const std::string note = kept_backup_note(edit);
      FileChange backup;
      if (note.empty()) {
        back_up_under_default_name(edit.row->kind, &backup);
      } else {
        notes += note;
        const std::string kept = boot_drive_file(settings, edit.row->backup_name);
        std::string host_path;
        host_path_of(kept.c_str(), &host_path);
        record_file_change(FileChange{ChangeKind::unchanged,
                                      std::string("backup of ") + edit.row->name, kept, host_path,
                                      "it is there already"});
      }
    }
    FileChange change = replace_dos_file_as_step(
        edit.row->name, edit.dos_path, &edit.old_contents, edit.new_contents,
        startup_temporary_file(settings.boot_drive).c_str());
    change.dos_path = upper_case_ascii(edit.dos_path);
    record_file_change(change);
    if (edit.row->kind == StartupFile::config_sys) {
      config_sys_written = change.kind == ChangeKind::written;
    }
  }
  for (const std::string& file : plan.files) {
    if (config_sys_written) {
      remove_as_step(file, false);
      continue;
    }
    std::string host_path;
    host_path_of(file.c_str(), &host_path);
    record_file_change(
        FileChange{ChangeKind::failed, removal_step(file), file, host_path, still_loaded(plan)});
  }
  for (const std::string& directory :
       config_sys_written ? plan.directories : std::vector<std::string>{}) {
    std::vector<std::string> names;
    if (!list_dos_directory(directory.c_str(), &names) || !names.empty()) break;
    if (!remove_as_step(directory, true)) break;
  }
  const std::vector<DriveCommandFailure> failures = command.end();
  record_told();
  for (const DriveCommandFailure& failure : failures) {
    fail_recorded_changes(first, failure.host_path,
                          "the disk image could not be replaced: " + failure.reason);
  }
  return notes;
}

bool any_step_failed() {
  for (const FileChange& change : recorded_file_changes()) {
    if (change.kind == ChangeKind::failed || change.kind == ChangeKind::declined) return true;
  }
  return false;
}

// Says that nothing of an installation was found, when nothing was.
std::string nothing_found(const UninstallPlan& plan) {
  for (const StartupEdit& edit : plan.startup) {
    if (!edit.failure.empty() || edit.changes()) return "";
  }
  return "No installation was found: " + text_for_people(plan.startup[0].dos_path) + " loads no " +
         settings.base_driver_file + " and " + text_for_people(plan.startup[1].dos_path) +
         " sets no CGIPATH.\n";
}

}  // namespace

ScriptedOutcome run_scripted_uninstall(const CommandLine& command_line,
                                       const EmulatorSetup* setup) {
  install_critical_error_handler(on_critical_error);
  set_unattended(true);
  clear_recorded_file_changes();
  report_as_uninstall(true);
  const UninstallPlan plan = plan_uninstall();
  ScriptedOutcome outcome;
  if (command_line.dry_run) {
    outcome.plan = dry_uninstall(command_line, plan);
    outcome.output = plan_for_people(outcome.plan);
    outcome.exit_status = outcome.plan.fails ? 3 : 0;
    if (!command_line.quiet) outcome.output += nothing_found(plan) + run_report({}, setup);
  } else {
    const std::string notes = carry_out(command_line, plan);
    outcome.exit_status = any_step_failed() ? 3 : 0;
    if (!command_line.quiet) {
      outcome.output = notes + nothing_found(plan) + run_report(recorded_file_changes(), setup);
    }
  }
  set_unattended(false);
  return outcome;
}

}  // namespace razadaruz
