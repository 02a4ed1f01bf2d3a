#include "files/directory_check.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "files/current_place.h"
#include "platform/critical_error.h"
#include "platform/dos_drives.h"

namespace razadaruz {

namespace {

bool is_drive_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

int drive_of(char letter) {
  return (letter >= 'a' ? letter - 'a' : letter - 'A');
}

// Walks from the root of the drive of `path` (a full path "X:\...") along its levels,
// entering each level that exists and making each one that does not. Each level is named by
// the whole path up to it, so that a level is never read as a path of its own ("A:X" would
// name another drive). Gives false when a level cannot be made or entered; `made` counts the
// levels made.
bool make_levels(const char* path, int* made) {
  const char* level = path + 3;
  while (*level != '\0') {
    const char* end = std::strchr(level, '\\');
    const size_t length = end != nullptr ? static_cast<size_t>(end - level) : std::strlen(level);
    if (length > 0) {
      char up_to_level[text_buffer_size];
      std::snprintf(up_to_level, sizeof up_to_level, "%.*s",
                    static_cast<int>(level + length - path), path);
      if (!change_directory(up_to_level)) {
        if (!make_directory(up_to_level) || !change_directory(up_to_level)) return false;
        ++*made;
      }
    }
    level += length;
    if (*level == '\\') ++level;
  }
  return true;
}

}  // namespace

int check_drive(const char* path) {
  const int column = cursor_column();
  const int row = cursor_row();
  const CurrentPlace place = remember_current_place();
  int result = 0;
  for (;;) {
    critical_error_code = -1;
    change_directory(path);  // only the critical error tells
    if (critical_error_code == -1) {
      result = 1;
      break;
    }
    if (critical_error_code != critical_error_drive_not_ready) {
      show_status("Could not read %s.  Press a key to continue.", path);
      beep();
      while (read_key() == 0) {
      }
      set_attribute(normal_attribute);
      break;
    }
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

int ensure_directory(const char* path) {
  const CurrentPlace place = remember_current_place();
  int result = 0;
  // The drive must be a letter: another character would leave the current drive in use, and
  // its directories would be made there.
  if (std::strlen(path) < 3 || !is_drive_letter(path[0]) || path[1] != ':' || path[2] != '\\') {
    show_status("Invalid entry.  Must include full path name. ");
    set_attribute(normal_attribute);
    beep();
    pause_ms(message_pause_ms);
    restore_current_place(place);
    return 0;
  }
  set_current_drive(drive_of(path[0]));
  change_directory("\\");
  const char root[4] = {path[0], ':', '\\', '\0'};
  if (check_drive(root) == 1) {
    if (change_directory(path)) {
      result = 1;
    } else {
      const int column = cursor_column();
      const int row = cursor_row();
      show_status("%s does not exist.  Create? (Y/N) ", path);
      // Here F1, F7 and 0 answer yes as well: only N declines.
      const uint8_t key = read_choice("Yes", "\r YN0");
      set_attribute(normal_attribute);
      move_cursor(1, status_row);
      clear_to_end_of_row();
      move_cursor(column, row);
      if (key != 'N') {
        int made = 0;
        if (make_levels(path, &made) && made > 0) {
          result = 1;
        } else {
          show_status("Could not make %s", path);
          set_attribute(normal_attribute);
          pause_ms(message_pause_ms);
        }
      }
    }
  }
  restore_current_place(place);
  return result;
}

void directory_part(const char* path, char* directory, size_t size) {
  std::snprintf(directory, size, "%s", path);
  char* last_backslash = std::strrchr(directory, '\\');
  if (last_backslash != nullptr) *last_backslash = '\0';
  if (std::strlen(directory) == 2) std::snprintf(directory + 2, size - 2, "\\");
}

void edit_directory(const char* prompt, char* value, size_t size) {
  show_status("%s", prompt);
  char edit[text_buffer_size];
  std::snprintf(edit, sizeof edit, "%s", value);
  if (input_text(edit) == 0) {
    upper_case(edit);
    if (ensure_directory(edit) == 1) std::snprintf(value, size, "%s", edit);
  }
  set_attribute(normal_attribute);
}

}  // namespace razadaruz
