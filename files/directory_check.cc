#include "files/directory_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "console/console.h"
#include "files/current_place.h"
#include "records/critical_error.h"
#include "drives/dos_drives.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// A step on the directory `path` for the record of the run.
FileChange directory_change(ChangeKind kind, const std::string& path, std::string reason) {
  FileChange change{kind, "directory", path, "", std::move(reason)};
  host_path_of(path.c_str(), &change.host_path);
  return change;
}

// Walks from the root of the drive of `path` (a full path "X:\...") along its levels,
// entering each level that exists and making each one that does not, and records each level
// made or refused. Each level is named by the whole path up to it, so that a level is never
// read as a path of its own ("A:X" would name another drive). Gives false when a level cannot
// be made or entered; `made` counts the levels made, by this run or by another meanwhile.
bool make_levels(const char* path, int* made) {
  const char* level = path + 3;
  while (*level != '\0') {
    const char* end = std::strchr(level, '\\');
    const size_t length = end != nullptr ? static_cast<size_t>(end - level) : std::strlen(level);
    if (length > 0) {
      const std::string so_far(path, static_cast<size_t>(level - path) + length);
      if (!change_directory(so_far.c_str())) {
        errno = 0;
        const bool made_here = make_directory(so_far.c_str());
        const int error_number = errno;
        if (made_here) record_file_change(directory_change(ChangeKind::written, so_far, ""));
        // Another run may have made the level since it was looked for: it is then there to
        // enter, and counts as made for the caller, though not by this run.
        if (!change_directory(so_far.c_str())) {
          if (!made_here) {
            record_file_change(
                directory_change(ChangeKind::failed, so_far,
                                 dos_entry_exists(so_far.c_str())
                                     ? "a file stands at its name"
                                     : host_reason(error_number, "the name cannot be made")));
          }
          return false;
        }
        ++*made;
      }
    }
    level += length;
    if (*level == '\\') ++level;
  }
  return true;
}

}  // namespace

bool check_drive(const char* path) {
  const int column = cursor_column();
  const int row = cursor_row();
  const CurrentPlace place = remember_current_place();
  bool result = false;
  for (;;) {
    critical_error_code = -1;
    change_directory(path);  // only the critical error tells
    if (critical_error_code == -1) {
      result = true;
      break;
    }
    if (critical_error_code != critical_error_drive_not_ready) {
      show_status("Could not read %s.  Press a key to continue.", path);
      beep();
      wait_for_key();
      set_attribute(normal_attribute);
      break;
    }
    // With no one to insert a disk, a drive that is not ready fails at once.
    if (unattended()) break;
    show_status("Please insert a disk into %s.  Press 1 to Continue, 2 to Cancel ", path);
    beep();
    const uint8_t key = read_choice("1", "120\r");
    set_attribute(normal_attribute);
    move_cursor(1, status_row);
    clear_to_end_of_row();
    if (key != '1' && key != key_enter) break;
  }
  restore_current_place(place);
  move_cursor(column, row);
  return result;
}

bool ensure_directory(const char* path, FileChange* outcome) {
  const CurrentPlace place = remember_current_place();
  bool result = false;
  FileChange ending{ChangeKind::failed, "directory", path, "", ""};
  // The drive must be a letter: another character would leave the current drive in use, and
  // its directories would be made there.
  if (std::strlen(path) < 3 || !is_ascii_letter(path[0]) || path[1] != ':' || path[2] != '\\') {
    show_status("Invalid entry.  Must include full path name. ");
    set_attribute(normal_attribute);
    beep();
    pause_ms(message_pause_ms);
    restore_current_place(place);
    ending.reason = "not a full path";
    if (outcome != nullptr) *outcome = ending;
    return false;
  }
  set_current_drive(drive_number_of(path[0]));
  change_directory("\\");
  const char root[4] = {path[0], ':', '\\', '\0'};
  if (!check_drive(root)) {
    ending.reason = std::string("the drive ") + root + " could not be read";
  } else {
    if (change_directory(path)) {
      result = true;
      ending.kind = ChangeKind::unchanged;
    } else {
      const int column = cursor_column();
      const int row = cursor_row();
      show_status("%s does not exist.  Create? (Y/N) ", path);
      // Here F1, F7 and 0 answer yes as well: only N declines.
      const uint8_t key = unattended() ? 'Y' : read_choice("Yes", "\r YN0");
      set_attribute(normal_attribute);
      move_cursor(1, status_row);
      clear_to_end_of_row();
      move_cursor(column, row);
      if (key == 'N') {
        ending.kind = ChangeKind::declined;
        record_file_change(directory_change(ChangeKind::declined, path, ""));
      } else {
        int made = 0;
        const size_t recorded = recorded_file_changes().size();
        const bool walked = make_levels(path, &made);
        if (walked && made > 0) {
          result = true;
          ending.kind = ChangeKind::written;
        } else if (walked && change_directory(path)) {
          // Another run made the whole directory between the look and the walk: it is there,
          // and this run changed nothing.
          result = true;
          ending.kind = ChangeKind::unchanged;
        } else {
          // The reason is the host's for the level it refused, when it refused one.
          const auto& changes = recorded_file_changes();
          ending.reason = changes.size() > recorded && changes.back().kind == ChangeKind::failed
                              ? changes.back().reason
                              : "it could not be made";
          show_status("Could not make %s", path);
          set_attribute(normal_attribute);
          pause_ms(message_pause_ms);
        }
      }
    }
  }
  restore_current_place(place);
  if (outcome != nullptr) {
    host_path_of(path, &ending.host_path);
    *outcome = ending;
  }
  return result;
}

void directory_part(const char* path, char* directory, size_t size) {
  copy_text(directory, size, path);
  char* last_backslash = std::strrchr(directory, '\\');
  if (last_backslash != nullptr) *last_backslash = '\0';
  if (std::strlen(directory) == 2) std::snprintf(directory + 2, size - 2, "\\");
}

void edit_directory(const char* prompt, char* value, size_t size) {
  show_status("%s", prompt);
  char edit[text_buffer_size];
  copy_text(edit, sizeof edit, value);
  if (input_text(edit) == InputEnd::accepted) {
    upper_case_ascii(edit);
    if (ensure_directory(edit)) copy_text(value, size, edit);
  }
  set_attribute(normal_attribute);
}

}  // namespace razadaruz
