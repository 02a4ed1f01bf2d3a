#include "shell/complete_installation.h"

#include <string>

#include "console/console.h"
#include "drives/dos_drives.h"
#include "files/directory_check.h"
#include "host/text_helpers.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "writers/cgi_cfg.h"
#include "writers/startup_files.h"

namespace razadaruz {

namespace {

bool completed = false;
bool files_left_unwritten = false;
// The first change of the Complete Installation under way, or none.
constexpr size_t none_under_way = static_cast<size_t>(-1);
size_t under_way_from = none_under_way;

// Keeps the result of one of the three files in the record of the run; a file not saved is
// told on the status line with `not_saved`, a beep and a pause.
void finish_step(const FileChange& change, const char* not_saved) {
  record_file_change(change);
  if (change.kind == ChangeKind::written || change.kind == ChangeKind::unchanged) return;
  files_left_unwritten = true;
  alert_status(not_saved);
  set_attribute(normal_attribute);
}

// CGI.CFG, written once the GSS files directory is known to exist (it may be made first).
FileChange cgi_cfg_change() {
  // A directory too long for the file's name is never checked: the writer refuses it.
  if (cgi_cfg_fits(settings.gss_dir)) {
    FileChange directory;
    if (!ensure_directory(settings.gss_dir, &directory)) {
      // A directory the user does not want made declines the file; any other refusal fails it.
      FileChange change{directory.kind, "CGI.CFG", join_dos_path(settings.gss_dir, "CGI.CFG"), "",
                        ""};
      if (directory.kind != ChangeKind::declined) {
        change.kind = ChangeKind::failed;
        change.reason = "the directory " + directory.dos_path + ": " + directory.reason;
      }
      host_path_of(change.dos_path.c_str(), &change.host_path);
      return change;
    }
  }
  return write_cgi_cfg(settings);
}

}  // namespace

void write_installation_files() {
  // Each file not saved is told; none stops the next.
  completed = true;
  files_left_unwritten = false;
  // The drives of the three files stay locked from the first to the last, questions included,
  // so that another run's installation comes wholly before or after this one.
  std::vector<std::string> targets;
  for (const StartupFileRow& row : startup_files) {
    targets.push_back(boot_drive_file(settings, row.name));
  }
  const std::string cgi_cfg = join_dos_path(settings.gss_dir, "CGI.CFG");
  targets.push_back(cgi_cfg);
  std::string lock_refusal;
  const ScopedCommandLocks locks(targets, &lock_refusal);
  if (!locks.locked()) {
    for (size_t step = 0; step < targets.size(); ++step) {
      const std::string name =
          step < std::size(startup_files) ? startup_files[step].name : std::string("CGI.CFG");
      FileChange change{ChangeKind::failed, name, targets[step], "", lock_refusal};
      host_path_of(change.dos_path.c_str(), &change.host_path);
      finish_step(change, (name + " file not saved. ").c_str());
    }
    return;
  }
  // On a disk image the three files are one change of the image, put in place at the end.
  const size_t first = recorded_file_changes().size();
  under_way_from = first;
  DriveCommand command;
  const LookupScope lookups;  // each folder listed once for the three files
  for (const StartupFileRow& row : startup_files) {
    finish_step(row.update(settings), (std::string(row.name) + " file not saved. ").c_str());
  }
  finish_step(cgi_cfg_change(), "CGI.CFG file not saved. ");
  const std::vector<DriveCommandFailure> failures = command.end();
  under_way_from = none_under_way;
  record_told();
  for (const DriveCommandFailure& failure : failures) {
    for (const std::string& step : fail_recorded_changes(
             first, failure.host_path, "the disk image could not be replaced: " + failure.reason)) {
      files_left_unwritten = true;
      alert_status((step + " file not saved. ").c_str());
      set_attribute(normal_attribute);
    }
  }
}

bool installation_completed() {
  return completed;
}

bool installation_left_files_unwritten() {
  return completed && files_left_unwritten;
}

void forget_completed_installation() {
  completed = false;
  files_left_unwritten = false;
}

size_t first_change_not_yet_in_place() {
  return under_way_from != none_under_way ? under_way_from : recorded_file_changes().size();
}

}  // namespace razadaruz
