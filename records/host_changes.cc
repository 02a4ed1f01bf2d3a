#include "records/host_changes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drives/disk_image_drive.h"
#include "drives/dos_drives.h"
#include "drives/drive_kinds.h"
#include "drives/overlay_folder_drive.h"
#include "host/safe_replacement.h"
#include "host/text_helpers.h"
#include "records/critical_error.h"
#include "records/step_obstacles.h"

namespace razadaruz {

namespace {

// The last level of a DOS path ("CONFIG.SYS" of "C:\CONFIG.SYS") or of a host path.
// Whether the DOS path `dos_path` is on a drive that is a disk image: its container.
bool on_an_image_drive(const std::string& dos_path) {
  return dos_path.size() >= 2 && dos_path[1] == ':' && is_ascii_letter(dos_path[0]) &&
         is_image_drive(upper_case_ascii(dos_path[0]) - 'A');
}

// The format of the image `dos_path` lies in, when it lies in one.
std::string image_format_of(const std::string& dos_path) {
  return on_an_image_drive(dos_path) ? image_drive_format(upper_case_ascii(dos_path[0]) - 'A') : "";
}

std::string last_level(const std::string& path, char separator) {
  const size_t at = path.rfind(separator);
  return at == std::string::npos ? path : path.substr(at + 1);
}

// The reason a drive that raised the critical error `code` gives, or "" for none (-1).
std::string critical_reason(int16_t code) {
  if (code == -1) return "";
  if (code == critical_error_drive_not_ready) return "the drive is not ready";
  char text[48];
  std::snprintf(text, sizeof text, "the drive failed (disk error %02Xh)", code);
  return text;
}

std::vector<FileChange>& changes() {
  static std::vector<FileChange> list;
  return list;
}

}  // namespace

const char* change_kind_name(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::written:
      return "written";
    case ChangeKind::unchanged:
      return "unchanged";
    case ChangeKind::failed:
      return "failed";
    case ChangeKind::declined:
      return "declined";
    case ChangeKind::absent:
      return "absent";
    case ChangeKind::removed:
      return "removed";
  }
  return "unknown";
}

namespace {

void (*recorded_change_hook)() = nullptr;

}  // namespace

std::string written_host_path(const std::string& dos_path, const std::string& host_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':' || !is_ascii_letter(dos_path[0])) {
    return host_path;
  }
  const int drive = drive_number_of(dos_path[0]);
  if (!is_overlay_drive(drive)) return host_path;
  const std::string& beneath = overlay_base(drive);
  if (beneath.empty() || host_path.compare(0, beneath.size(), beneath) != 0 ||
      (host_path.size() > beneath.size() && host_path[beneath.size()] != '/')) {
    return host_path;
  }
  return drive_host_folder(drive) + host_path.substr(beneath.size());
}

void record_file_change(const FileChange& change) {
  changes().push_back(change);
  changes().back().host_path = written_host_path(change.dos_path, change.host_path);
  if (on_an_image_drive(change.dos_path)) {
    changes().back().in_image = true;
    changes().back().image_format = image_format_of(change.dos_path);
  }
  record_told();
}

void record_told() {
  // The record first holds the change, then the commits it tells are forgotten.
  if (recorded_change_hook != nullptr) recorded_change_hook();
  forget_commits();
}

void on_recorded_file_change(void (*hook)()) {
  recorded_change_hook = hook;
}

const std::vector<FileChange>& recorded_file_changes() {
  return changes();
}

std::vector<std::string> fail_changes(std::vector<FileChange>* changes, size_t first,
                                      const std::string& host_path, const std::string& reason) {
  std::vector<std::string> steps;
  for (size_t i = first; i < changes->size(); ++i) {
    FileChange& change = (*changes)[i];
    if (change.kind != ChangeKind::written || change.host_path != host_path) continue;
    change.kind = ChangeKind::failed;
    change.reason = reason;
    steps.push_back(change.step);
  }
  return steps;
}

std::vector<std::string> fail_recorded_changes(size_t first, const std::string& host_path,
                                               const std::string& reason) {
  std::vector<std::string> steps = fail_changes(&changes(), first, host_path, reason);
  if (!steps.empty()) record_told();
  return steps;
}

void clear_recorded_file_changes() {
  changes().clear();
}

std::string drive_place(char letter) {
  const char upper = upper_case_ascii(letter);
  const int drive = upper - 'A';
  const std::string name = std::string("drive ") + upper + ":";
  const bool image = is_image_drive(drive);
  const std::string& place = image ? image_drive_file(drive) : drive_host_folder(drive);
  if (place.empty()) return "no host folder is " + name;
  return name + (image ? " is the disk image " : " is the folder ") + place +
         (host_entry_exists(place) ? "" : ", which does not exist");
}

std::string drive_failure(const std::string& dos_path, bool with_place) {
  if (dos_path.size() < 2 || dos_path[1] != ':' || !is_ascii_letter(dos_path[0])) return "";
  const std::string root = dos_path.substr(0, 2) + "\\";
  // Only the critical error of this look tells how the drive failed; an earlier one stays.
  const int16_t earlier_critical_error = critical_error_code;
  critical_error_code = -1;
  ResolvedPath resolved;
  const bool ready = resolve_dos_path(root.c_str(), &resolved);
  const int16_t raised = critical_error_code;
  critical_error_code = earlier_critical_error;
  if (ready) return "";
  const std::string reason = raised == -1 ? "the drive cannot be read" : critical_reason(raised);
  return with_place ? reason + " (" + drive_place(dos_path[0]) + ")" : reason;
}

std::string unreadable_reason(const char* dos_path, int error_number) {
  std::string failure = drive_failure(dos_path);
  if (!failure.empty()) return failure;
  ResolvedPath resolved;
  if (!resolve_dos_path(dos_path, &resolved, Report::silent) || !resolved.exists()) {
    return "there is no such file";
  }
  // A directory, a device: on a folder drive and in a disk image alike.
  if (!resolved.kind->is_file(resolved)) return "it is not a file";
  return host_reason(error_number, "it cannot be read");
}

std::string unreadable_source(const char* dos_path, int error_number) {
  const std::string reason = unreadable_reason(dos_path, error_number);
  const std::string named =
      drive_failure(dos_path).empty() ? dos_path_with_host_path(dos_path) : dos_path;
  return named + " cannot be read: " + reason;
}

FileChange replace_dos_file_as_step_by(const char* step, const std::string& dos_path,
                                       const char* temporary_path, ReplacementWriter write,
                                       void* context) {
  FileChange change{ChangeKind::failed, step, dos_path, "", ""};
  host_path_of(dos_path.c_str(), &change.host_path);
  change.reason = write_obstacle_on_a_ready_drive(
      WriteTarget{dos_path, temporary_path != nullptr ? temporary_path : "", false});
  if (!change.reason.empty()) return change;
  // The critical error of this step alone tells a failing drive; an earlier one stays known.
  const int16_t earlier_critical_error = critical_error_code;
  critical_error_code = -1;
  errno = 0;
  bool replaced = false;
  {
    DosFileReplacement replacement;
    const ReplacementGuard guard(&replacement);
    replaced = begin_dos_file_replacement(dos_path.c_str(), temporary_path, &replacement) &&
               write(&replacement, context) && finish_dos_file_replacement(&replacement);
  }
  const int error_number = errno;
  const int16_t raised = critical_error_code;
  if (raised == -1) critical_error_code = earlier_critical_error;
  if (!replaced) {
    if (raised != -1) {
      change.reason = critical_reason(raised);
    } else if (dos_entry_exists(dos_path.c_str()) && !dos_file_exists(dos_path.c_str())) {
      // The drive refuses to put a file in place of a directory without a reason of the host's.
      change.reason = "something that is not a file stands at its name";
    } else {
      change.reason = host_reason(error_number, "the drive could not hold the file");
    }
    return change;
  }
  change.kind = ChangeKind::written;
  return change;
}

FileChange replace_dos_file_as_step(const char* step, const std::string& dos_path,
                                    const std::string* old_contents, const std::string& contents,
                                    const char* temporary_path) {
  FileChange change = replace_dos_file_as_step_by(
      step, dos_path, temporary_path,
      [](DosFileReplacement* replacement, void* bytes) {
        const auto* text = static_cast<const std::string*>(bytes);
        return write_dos_file_replacement(replacement, text->data(), text->size());
      },
      const_cast<std::string*>(&contents));
  if (change.kind == ChangeKind::written && old_contents != nullptr && *old_contents == contents) {
    change.kind = ChangeKind::unchanged;
  }
  return change;
}

// "C:\CONFIG.SYS (/home/u/dosbox/c/CONFIG.SYS)", with the step when the path alone does not
// say it, and the image for a file inside a disk image.
std::string describe_file_change(const FileChange& change) {
  // The name DOS gives the file, which is the one it has on the drive.
  const std::string dos_path = dos_path_in_short_form(change.dos_path);
  std::string text = dos_path;
  std::string host_path = change.host_path;
  // A step that failed before it reached the file names it now, or where its drive is.
  ResolvedPath resolved;
  // A link that leads out of the drive is named by its own host path.
  if (host_path.empty() && !dos_path.empty() &&
      resolve_dos_path(dos_path.c_str(), &resolved, Report::silent, LastLevel::as_name)) {
    host_path = resolved.host_path;
  }
  if (!host_path.empty()) {
    std::string where = change.in_image ? "in the disk image " + host_path : host_path;
    if (change.in_image && !change.image_format.empty()) where += ", " + change.image_format;
    text += text.empty() ? where : " (" + where + ")";
  } else if (dos_path.size() >= 2 && dos_path[1] == ':') {
    text += " (" + drive_place(dos_path[0]) + ")";
  }
  if (!change.step.empty() && !same_dos_path(change.step, last_level(dos_path, '\\'))) {
    text += ", " + change.step;
  }
  // Names from the host and the drives are shown, never obeyed, by the terminal.
  return text_for_people(text);
}

std::string dos_path_with_host_path(const std::string& dos_path) {
  return describe_file_change(FileChange{ChangeKind::unchanged, "", dos_path, "", "",
                                         on_an_image_drive(dos_path), image_format_of(dos_path)});
}

}  // namespace razadaruz
