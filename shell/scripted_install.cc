#include "shell/scripted_install.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "files/directory_check.h"
#include "files/file_copy.h"
#include "records/critical_error.h"
#include "drives/dos_drives.h"
#include "drives/dos_paths.h"
#include "dostext/dos_text.h"
#include "records/host_changes.h"
#include "host/host_files.h"
#include "host/text_helpers.h"
#include "dostext/unified_diff.h"
#include "settings/install_settings.h"
#include "settings/settings_fields.h"
#include "shell/main_menu.h"
#include "shell/run_report.h"
#include "shell/startup_backup.h"
#include "writers/autoexec_bat.h"
#include "writers/cgi_cfg.h"
#include "writers/config_sys.h"
#include "writers/startup_file.h"

namespace razadaruz {

namespace {

// Whether the assignments made the port an output file that is to be created.
bool output_file_wanted = false;

// Why a file cannot be made where a directory (or another entry) already has its name.
constexpr const char not_a_file[] = "something that is not a file stands at its name";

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

// What --dry-run shows for one file: the difference between what it holds and `contents`.
void show_difference(const std::string& dos_path, const std::string* old_contents,
                     const std::string& contents, std::string* output) {
  const std::string label =
      diff_label(dos_path_in_short_form(dos_path), host_path_or_none(dos_path));
  if (old_contents == nullptr) {
    *output += unified_diff("", contents, absent_file_label, label);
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
    *output += unified_diff(old_lines, contents, label, label);
  }
}

// The old contents of `dos_path` for a dry run: null when there is none, a note when it
// could not be read (the run would leave it alone).
const std::string* dry_old_contents(const std::string& dos_path, std::string* contents,
                                    bool* readable, std::string* output) {
  // A drive with no disk, or one that cannot be read, would fail the step.
  const std::string failure = drive_failure(dos_path);
  if (!failure.empty()) {
    *readable = false;
    *output += dos_path + " would not be written: " + failure + ".\n";
    return nullptr;
  }
  errno = 0;
  if (read_whole_dos_file(dos_path.c_str(), contents)) return contents;
  const int read_error = errno;
  // Absent: a new file. There but not readable: the writer would leave it alone.
  *readable = !dos_entry_exists(dos_path.c_str());
  if (!*readable) {
    *output += dos_path + " cannot be read (" + unreadable_reason(dos_path.c_str(), read_error) +
               "): it would not be replaced.\n";
  }
  return nullptr;
}

void dry_startup_file(const char* name, bool config_sys, std::string* output) {
  const std::string path = boot_file(name);
  std::string old;
  bool readable = true;
  const std::string* old_or_none = dry_old_contents(path, &old, &readable, output);
  if (!readable) return;
  const std::string contents =
      config_sys ? updated_config_sys(old_or_none, settings.gss_dir, settings.driver_name,
                                      settings.base_driver_file)
                 : updated_autoexec(old_or_none, settings.gss_dir);
  show_difference(path, old_or_none, contents, output);
}

// The first level of the directory `path` (a full path) that is a file, where the directory
// cannot be made; "" when there is none.
std::string file_in_the_way(const std::string& path) {
  for (size_t end = path.find('\\', 3);; end = path.find('\\', end + 1)) {
    std::string level = path.substr(0, end);
    if (level.size() > 3 && dos_file_exists(level.c_str())) return level;
    if (end == std::string::npos) return "";
  }
}

// The copies of --backup and --copy-from that a run would make.
void dry_copies(const CommandLine& command_line, std::string* output) {
  if (command_line.backup) {
    for (const char* name : {"AUTOEXEC", "CONFIG"}) {
      const std::string source =
          boot_file((std::string(name) + (name[0] == 'A' ? ".BAT" : ".SYS")).c_str());
      const std::string backup = boot_file((std::string(name) + ".SAV").c_str());
      const std::string failure = drive_failure(source);
      if (!failure.empty()) {
        *output += source + " would not be backed up: " + failure + ".\n";
      } else if (dos_entry_exists(source.c_str()) && !dos_file_exists(source.c_str())) {
        *output += source + " would not be backed up: it is not a file.\n";
      } else {
        *output += dos_file_exists(source.c_str())
                       ? "Would copy " + source + " to " + dos_path_with_host_path(backup) + ".\n"
                       : source + " does not exist: it would not be backed up.\n";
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
        *output += source + " cannot be read (" + unreadable_reason(source.c_str(), errno) +
                   "): it would not be copied.\n";
        continue;
      }
      close_dos_file(&reader);
      const std::string blocked = file_in_the_way(settings.gss_dir);
      if (!blocked.empty()) {
        *output += source + " would not be copied: the file " + dos_path_with_host_path(blocked) +
                   " stands where the GSS files directory would be made.\n";
      } else if (same_dos_file(source.c_str(), destination.c_str())) {
        *output += source + " would not be copied: it is the destination itself.\n";
      } else {
        *output += "Would copy " + source + " to " + dos_path_with_host_path(destination) + ".\n";
      }
    }
  }
}

std::string dry_run(const CommandLine& command_line) {
  std::string output;
  if (output_file_wanted && !dos_file_exists(settings.port_name)) {
    const std::string failure = drive_failure(settings.port_name);
    if (!failure.empty()) {
      output += std::string("The output file ") + settings.port_name +
                " would not be created: " + failure + ".\n";
    } else if (dos_entry_exists(settings.port_name)) {
      output += "The output file " + dos_path_with_host_path(settings.port_name) +
                " would not be created: " + not_a_file + ".\n";
    } else {
      output +=
          "Would create the output file " + dos_path_with_host_path(settings.port_name) + ".\n";
    }
  }
  dry_startup_file("CONFIG.SYS", true, &output);
  dry_startup_file("AUTOEXEC.BAT", false, &output);
  const std::string cgi_cfg = join_dos_path(settings.gss_dir, "CGI.CFG");
  const std::string blocked = file_in_the_way(settings.gss_dir);
  if (!cgi_cfg_fits(settings.gss_dir)) {
    output += cgi_cfg + " would not be written: the directory's name leaves no room for CGI.CFG.\n";
  } else if (!blocked.empty()) {
    output += cgi_cfg + " would not be written: the file " + dos_path_with_host_path(blocked) +
              " stands where its directory would be made.\n";
  } else {
    std::string old;
    bool readable = true;
    const std::string* old_or_none = dry_old_contents(cgi_cfg, &old, &readable, &output);
    if (readable) show_difference(cgi_cfg, old_or_none, cgi_cfg_contents(settings), &output);
  }
  dry_copies(command_line, &output);
  return output;
}

// Creates the output file the port names when it is missing, its directory made first, as the
// screens do when such a port is chosen.
void create_output_file() {
  FileChange change{ChangeKind::failed, "output file", settings.port_name, "", ""};
  FileChange folder;
  if (!ensure_directory(output_file_directory(settings.port_name).c_str(), &folder)) {
    change.reason = "the directory " + folder.dos_path + ": " + folder.reason;
  } else if (!dos_file_exists(settings.port_name)) {
    errno = 0;
    if (create_empty_dos_file(settings.port_name)) {
      change.kind = ChangeKind::written;
    } else if (dos_entry_exists(settings.port_name)) {
      change.reason = not_a_file;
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

ScriptedOutcome run_scripted_install(const CommandLine& command_line, const DosboxConf* dosbox) {
  install_critical_error_handler(on_critical_error);
  set_unattended(true);
  clear_recorded_file_changes();
  ScriptedOutcome outcome;
  if (command_line.dry_run) {
    outcome.output = dry_run(command_line);
    if (!command_line.quiet) outcome.output += run_report({}, dosbox);
    set_unattended(false);
    return outcome;
  }
  std::string notes;
  if (output_file_wanted) create_output_file();
  if (command_line.backup) {
    for (const StartupFile kind : {StartupFile::autoexec_bat, StartupFile::config_sys}) {
      const char* name = kind == StartupFile::autoexec_bat ? "AUTOEXEC.BAT" : "CONFIG.SYS";
      // A boot drive with no disk, or a directory at the startup file's name, is a failed
      // backup, not a file that is not there. The report names where the drive is.
      std::string failure = drive_failure(boot_file(name), false);
      if (failure.empty() && dos_entry_exists(boot_file(name).c_str()) &&
          !dos_file_exists(boot_file(name).c_str())) {
        failure = "it is not a file";
      }
      if (!failure.empty()) {
        const std::string backup =
            boot_file(kind == StartupFile::autoexec_bat ? "AUTOEXEC.SAV" : "CONFIG.SAV");
        record_file_change(
            FileChange{ChangeKind::failed, std::string("backup of ") + name, backup, "", failure});
        continue;
      }
      FileChange change;
      if (!back_up_under_default_name(kind, &change)) {
        notes += boot_file(name) + std::string(" does not exist: it was not backed up.\n");
      }
    }
  }
  if (!command_line.copy_from.empty()) copy_drivers(upper_case_ascii(command_line.copy_from));
  write_installation_files();
  set_unattended(false);
  outcome.exit_status = any_step_failed() ? 3 : 0;
  if (!command_line.quiet) outcome.output = run_report(recorded_file_changes(), dosbox) + notes;
  return outcome;
}

}  // namespace razadaruz
