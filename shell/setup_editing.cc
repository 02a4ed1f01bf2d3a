#include "shell/setup_editing.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "dostext/unified_diff.h"
#include "drives/dos_files.h"
#include "drives/dos_paths.h"
#include "host/folder_lock.h"
#include "host/host_files.h"
#include "host/text_helpers.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "setups/dosbox_image_size.h"
#include "setups/dosbox_line_words.h"
#include "writers/config_sys.h"

namespace razadaruz {

namespace {

std::string working_directory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

std::string step_name(const EmulatorSetup& setup) {
  return std::string(emulator_title(setup.emulator)) + " configuration";
}

// The configuration file as the host has it: through a link, the file it leads to, so that
// the link stays a link.
std::string file_itself(const std::string& path) {
  std::string real;
  return real_path_of(path, &real) ? real : path;
}

// Why the edit cannot be made though lines are missing, or "".
std::string no_place(const SetupEdit& edit) {
  if (edit.mount_line >= 0 || edit.missing.empty()) return "";
  return std::string("no line of its [autoexec] section mounts ") +
         upper_case_ascii(settings.boot_drive) + ":, after which the lines would go";
}

// Whether `contents` still hold the [autoexec] lines of `file` that the set-up was read with:
// a file changed since then is not edited by line numbers that no longer hold.
bool holds_lines_read(const EmulatorSetup& setup, const std::string& file,
                      const std::string& contents) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    lines.push_back(contents.substr(start, end - start));
    start = end + 1;
  }
  for (const SetupLine& line : setup.autoexec) {
    if (line.file != file) continue;
    const size_t index = static_cast<size_t>(line.line_number - 1);
    if (line.line_number < 1 || index >= lines.size() || trimmed(lines[index]) != line.text) {
      return false;
    }
  }
  return true;
}

// The edit of the set-up and of its file.
struct FileEdit {
  SetupEdit edit;
  std::string path;  // the file itself
  std::string contents;
  std::string edited;
};

// Plans the edit, and when it puts lines in, reads the file and edits its bytes; false with
// the reason in `reason` when the file cannot be read, has changed, or has no place for them.
bool plan_file_edit(const EmulatorSetup& setup, FileEdit* planned, std::string* reason) {
  planned->edit = setup_edit_for_settings(setup);
  *reason = no_place(planned->edit);
  if (!reason->empty() || planned->edit.insertions.empty()) return reason->empty();
  planned->path = file_itself(planned->edit.file);
  errno = 0;
  if (!read_host_file(planned->path, &planned->contents)) {
    *reason = "it cannot be read: " + host_reason(errno, "it is not a regular file");
    return false;
  }
  if (!holds_lines_read(setup, planned->edit.file, planned->contents)) {
    *reason = "it changed since it was read; run again";
    return false;
  }
  planned->edited = edited_setup(planned->contents, planned->edit);
  return true;
}

}  // namespace

SetupEdit setup_edit_for_settings(const EmulatorSetup& setup) {
  return plan_setup_edit(
      setup, settings.boot_drive,
      config_sys_drivers(settings.gss_dir, settings.driver_name, settings.base_driver_file));
}

std::string setup_advice(const EmulatorSetup& setup) {
  std::string advice;
  for (const std::string& sentence : setup_edit_for_settings(setup).advice)
    advice += lines_for_people(sentence) + "\n";
  if (setup.emulator == Emulator::dosbox) {
    for (const std::string& sentence :
         dosbox074_image_advice(setup, std::getenv("HOME"), working_directory()))
      advice += lines_for_people(sentence) + "\n";
  }
  return advice;
}

std::string setup_backup_path(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot <= name) return path + ".sav";
  // A file whose extension is the backup's keeps it, so that the backup never is the file.
  if (lower(path.substr(dot)) == ".sav") return path + ".sav";
  return path.substr(0, dot) + ".sav";
}

bool edit_setup(const EmulatorSetup& setup, EmulatorSetup* now) {
  *now = setup;
  const std::string step = step_name(setup);
  const SetupEdit edit = setup_edit_for_settings(setup);
  const std::string file =
      edit.file.empty() ? (setup.files.empty() ? "" : setup.files.back()) : file_itself(edit.file);
  FileChange change{ChangeKind::failed, step, "", file, ""};
  std::string error;
  // Held from the reading of the file to its replacement, so that no other run comes between.
  const ScopedFolderLock lock(folder_of(file), &error);
  FileEdit planned;
  if (!lock.locked()) {
    change.reason = error;
  } else if (plan_file_edit(setup, &planned, &change.reason) && planned.edit.insertions.empty()) {
    change.kind = ChangeKind::unchanged;
  } else if (change.reason.empty()) {
    const std::string backup = setup_backup_path(planned.path);
    FileChange saved{ChangeKind::failed, "backup of the " + step, "", backup, ""};
    // The backup first: once the file is replaced, its old bytes are there to go back to.
    if (!replace_host_file(backup, planned.contents, backup + ".razadaruz-tmp", &error)) {
      saved.reason = error;
      change.reason = "it was not backed up";
      record_file_change(saved);
    } else {
      saved.kind = ChangeKind::written;
      record_file_change(saved);
      std::string read_back;
      if (!replace_host_file(planned.path, planned.edited, planned.path + ".razadaruz-tmp",
                             &error)) {
        change.reason = error;
      } else if (!read_host_file(planned.path, &read_back) || read_back != planned.edited) {
        // Another program changed it at once: it does not hold what was planned.
        change.reason = "it does not hold what was written";
      } else {
        change.kind = ChangeKind::written;
        *now = setup_with_edit(setup, planned.edit);
      }
    }
  }
  record_file_change(change);
  return change.kind == ChangeKind::written;
}

std::vector<PlannedStep> dry_edit_setup(const EmulatorSetup& setup) {
  FileEdit planned;
  std::string reason;
  const bool planned_well = plan_file_edit(setup, &planned, &reason);
  if (planned_well && planned.edit.insertions.empty()) return {};
  const std::string path =
      !planned.path.empty()
          ? planned.path
          : (!planned.edit.file.empty() ? planned.edit.file
                                        : (setup.files.empty() ? "" : setup.files.back()));
  errno = 0;
  if (planned_well && ::access(folder_of(path).c_str(), W_OK) != 0) {
    reason = "its folder cannot be written: " + host_reason(errno, "access refused");
  }
  PlannedStep file;
  file.step = step_name(setup);
  file.host_path = path;
  if (!reason.empty()) {
    file.outcome = PlannedOutcome::would_fail;
    file.reason = reason;
    file.difference =
        text_for_people("The " + file.step + " " + path + " would not be edited: " + reason) +
        ".\n";
    return {file};
  }
  PlannedStep backup;
  backup.step = "backup of the " + file.step;
  backup.host_path = setup_backup_path(path);
  file.diff = unified_diff(planned.contents, planned.edited, path, path);
  file.difference = lines_for_people(file.diff) +
                    text_for_people("Would back " + path + " up as " + backup.host_path) + ".\n";
  return {backup, file};
}

}  // namespace razadaruz
