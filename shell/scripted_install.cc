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
#include "shell/main_menu.h"
#include "shell/run_report.h"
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

std::string boot_file(const char* name) {
  return boot_drive_file(settings, name);
}

std::string host_path_or_none(const std::string& dos_path) {
  std::string host_path;
  host_path_of(dos_path.c_str(), &host_path);
  return host_path;
}

// `diff` (unified_diff's lines) as it may be printed: each line's control bytes shown
// escaped, so that no line of a file can move the cursor or forge a line of the report.
std::string diff_for_people(const std::string& diff) {
  std::string shown;
  size_t start = 0;
  while (start < diff.size()) {
    const size_t end = diff.find('\n', start);
    const size_t stop = end == std::string::npos ? diff.size() : end;
    shown += text_for_people(diff.substr(start, stop - start));
    if (end == std::string::npos) break;
    shown += '\n';
    start = end + 1;
  }
  return shown;
}

// What --dry-run shows for one file: the difference between what it holds and `contents`.
void show_difference(const std::string& dos_path, const std::string* old_contents,
                     const std::string& contents, std::string* output) {
  const std::string label =
      text_for_people(diff_label(dos_path_in_short_form(dos_path), host_path_or_none(dos_path)));
  if (old_contents == nullptr) {
    *output += diff_for_people(unified_diff("", contents, absent_file_label, label));
    return;
  }
  // The old lines as the writers read them: a carriage return alone ends a line too, and an
  // end-of-file mark ends the text.
  const DosTextReader reader = dos_text_reader(*old_contents);
  std::string old_lines;
  append_dos_lines(old_lines, *old_contents, 0, reader.end);
  if (*old_contents == contents) return;
  if (text_lines(old_lines) == text_lines(contents)) {
    *output +=
        "Only the line ends of " + label +
        (reader.end < old_contents->size() ? ", and the bytes from its end-of-file mark on," : "") +
        " would change.\n";
  } else {
    *output += diff_for_people(unified_diff(old_lines, contents, label, label));
  }
}

// What a dry run prints, and whether the real run would fail a step.
struct DryRun {
  std::string output;
  bool fails = false;
};

// Tells that the real run would fail a step: "`what`: `reason`."
void would_fail(DryRun* dry, const std::string& what, const std::string& reason) {
  dry->output += text_for_people(what + ": " + reason) + ".\n";
  dry->fails = true;
}

// The old contents of `dos_path` for a dry run: null when there is none, a note when it
// could not be read (the run would fail the step and leave it alone).
const std::string* dry_old_contents(const std::string& dos_path, std::string* contents,
                                    bool* readable, DryRun* dry) {
  errno = 0;
  if (read_whole_dos_file(dos_path.c_str(), contents)) return contents;
  const int read_error = errno;
  // Absent: a new file. There but not readable: the writer would leave it alone.
  *readable = !dos_entry_exists(dos_path.c_str());
  if (!*readable) {
    would_fail(
        dry, dos_path + " cannot be read (" + unreadable_reason(dos_path.c_str(), read_error) + ")",
        "it would not be replaced");
  }
  return nullptr;
}

// What a dry run shows of a file a writer replaces with `contents` of its old ones, when
// nothing stands in the way of `target`.
void dry_written_file(const WriteTarget& target,
                      std::string (*contents)(const std::string*, const InstallSettings&),
                      DryRun* dry) {
  const std::string& path = target.dos_path;
  // A drive with no disk, or one that cannot be read, would fail the step.
  const std::string failure = drive_failure(path);
  if (!failure.empty()) return would_fail(dry, path + " would not be written", failure);
  std::string old;
  bool readable = true;
  const std::string* old_or_none = dry_old_contents(path, &old, &readable, dry);
  if (!readable) return;
  const std::string obstacle = write_obstacle(target);
  if (!obstacle.empty()) return would_fail(dry, path + " would not be written", obstacle);
  show_difference(path, old_or_none, contents(old_or_none, settings), &dry->output);
}

// The copies of --backup and --copy-from that a run would make.
void dry_copies(const CommandLine& command_line, DryRun* dry) {
  if (command_line.backup) {
    for (const StartupFileRow* row : startup_files_in_menu_order()) {
      const std::string source = boot_file(row->name);
      const std::string backup = boot_file(row->backup_name);
      const std::string failure = drive_failure(source);
      if (!failure.empty()) {
        would_fail(dry, source + " would not be backed up", failure);
      } else if (dos_entry_exists(source.c_str()) && !dos_file_exists(source.c_str())) {
        would_fail(dry, source + " would not be backed up", "it is not a file");
      } else if (!dos_file_exists(source.c_str())) {
        dry->output += source + " does not exist: it would not be backed up.\n";
      } else if (const std::string obstacle = write_obstacle(WriteTarget{backup, "", false});
                 !obstacle.empty()) {
        would_fail(dry, source + " would not be backed up", obstacle);
      } else {
        dry->output += "Would copy " + text_for_people(source) + " to " +
                       dos_path_with_host_path(backup) + ".\n";
      }
    }
  }
  if (!command_line.copy_from.empty()) {
    const std::string source_dir = upper_case_ascii(command_line.copy_from);
    for (const std::string& file :
         {std::string(settings.base_driver_file), std::string(settings.driver_name) + ".SYS"}) {
      const std::string source = join_dos_path(source_dir, file);
      const std::string destination = join_dos_path(settings.gss_dir, file);
      // A source that cannot be read would fail the copy.
      DosFileReader reader{};
      errno = 0;
      if (!open_dos_file(source.c_str(), &reader)) {
        would_fail(dry,
                   source + " cannot be read (" + unreadable_reason(source.c_str(), errno) + ")",
                   "it would not be copied");
        continue;
      }
      close_dos_file(&reader);
      const std::string obstacle = write_obstacle(WriteTarget{destination, "", true});
      if (!obstacle.empty()) {
        would_fail(dry, source + " would not be copied", obstacle);
      } else if (same_dos_file(source.c_str(), destination.c_str())) {
        would_fail(dry, source + " would not be copied", "it is the destination itself");
      } else {
        dry->output += "Would copy " + text_for_people(source) + " to " +
                       dos_path_with_host_path(destination) + ".\n";
      }
    }
  }
}

DryRun dry_run(const CommandLine& command_line) {
  DryRun dry;
  if (output_file_wanted && !dos_file_exists(settings.port_name)) {
    const std::string obstacle = write_obstacle(WriteTarget{settings.port_name, "", true});
    if (!obstacle.empty()) {
      would_fail(&dry,
                 std::string("The output file ") + settings.port_name + " would not be created",
                 obstacle);
    } else {
      dry.output +=
          "Would create the output file " + dos_path_with_host_path(settings.port_name) + ".\n";
    }
  }
  const std::string temporary = startup_temporary_file(settings.boot_drive);
  for (const StartupFileRow& row : startup_files) {
    dry_written_file(WriteTarget{boot_file(row.name), temporary, false}, row.updated, &dry);
  }
  const std::string cgi_cfg = join_dos_path(settings.gss_dir, "CGI.CFG");
  if (!cgi_cfg_fits(settings.gss_dir)) {
    would_fail(&dry, cgi_cfg + " would not be written",
               "the directory's name leaves no room for CGI.CFG");
  } else {
    dry_written_file(
        WriteTarget{cgi_cfg, "", true},
        [](const std::string*, const InstallSettings& install) {
          return cgi_cfg_contents(install);
        },
        &dry);
  }
  dry_copies(command_line, &dry);
  return dry;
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
    const DryRun dry = dry_run(command_line);
    outcome.output = dry.output;
    outcome.exit_status = dry.fails ? 3 : 0;
    if (!command_line.quiet) outcome.output += run_report({}, setup);
    set_unattended(false);
    return outcome;
  }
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
  set_unattended(false);
  outcome.exit_status = any_step_failed() ? 3 : 0;
  if (!command_line.quiet) outcome.output = run_report(recorded_file_changes(), setup);
  return outcome;
}

}  // namespace razadaruz
