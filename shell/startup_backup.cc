#include "shell/startup_backup.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "files/directory_check.h"
#include "platform/dos_drives.h"
#include "platform/dos_text.h"
#include "settings/install_settings.h"

namespace razadaruz {

namespace {

// The text of `source` as it is copied: its lines with CR LF line ends, up to an end-of-file
// mark, a last line without a line end kept so.
std::string text_copy(const std::string& source) {
  std::string copy;
  append_dos_lines(copy, source, 0, dos_text_reader(source).end);
  return copy;
}

// Copies the startup file to the backup; a missing startup file copies nothing.
void copy_startup_file(const char* source, const char* backup) {
  // Opening the startup file itself for writing would destroy it.
  if (same_dos_file(source, backup)) {
    alert_status("File not saved. ");
    return;
  }
  std::string contents;
  if (!read_whole_dos_file(source, &contents)) {
    write_status("");
    return;
  }
  if (!replace_dos_file(backup, text_copy(contents), nullptr)) {
    alert_status("File not saved. ");
    return;
  }
  write_status("");
}

}  // namespace

void backup_startup_file(StartupFile kind) {
  const char* name = kind == StartupFile::autoexec_bat ? "AUTOEXEC" : "CONFIG";
  const char* extension = kind == StartupFile::autoexec_bat ? "BAT" : "SYS";
  char source[32];
  char backup[text_buffer_size];
  std::snprintf(source, sizeof source, "%c:\\%s.%s", settings.boot_drive, name, extension);
  std::snprintf(backup, sizeof backup, "%c:\\%s.SAV", settings.boot_drive, name);

  show_status("Enter path and name for backup file: ");
  const int cancelled = input_text(backup);
  upper_case(backup);
  if (backup[0] == '\0') {
    if (cancelled == 0) {
      show_status("Invalid path name.  File not saved. ");
      beep();
      pause_ms(message_pause_ms);
    }
    set_attribute(normal_attribute);
    return;
  }
  char directory[text_buffer_size];
  directory_part(backup, directory, sizeof directory);

  const bool usable = ensure_directory(directory) == 1;
  bool go_on = usable;
  if (usable && dos_file_exists(backup)) {
    write_status("File exists.  Overwrite? (Y/N) ");
    go_on = ask_yes_no();
  }
  if (go_on) {
    copy_startup_file(source, backup);
  } else {
    alert_status("File not saved. ");
  }
  set_attribute(normal_attribute);
}

}  // namespace razadaruz
