#include "shell/startup_backup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "dostext/dos_text.h"
#include "drives/dos_drives.h"
#include "files/directory_check.h"
#include "host/text_helpers.h"
#include "settings/install_settings.h"

namespace razadaruz {

namespace {

// Copies the startup file to the backup as `change` tells; a missing startup file copies
// nothing.
void copy_startup_file(const char* source, const char* backup, FileChange* change) {
  // Opening the startup file itself for writing would destroy it.
  if (same_dos_file(source, backup)) {
    change->reason = std::string("it is ") + source + " itself";
    alert_status("File not saved. ");
    return;
  }
  std::string contents;
  errno = 0;
  if (!read_whole_dos_file(source, &contents)) {
    const int error_number = errno;
    if (!dos_entry_exists(source)) {
      // Nothing to back up is no failure.
      *change = FileChange{ChangeKind::absent, change->step, source, "", "it was not backed up"};
    } else {
      change->reason = unreadable_source(source, error_number);
    }
    write_status("");
    return;
  }
  std::string old_backup;
  const bool had_old = read_whole_dos_file(backup, &old_backup);
  *change = replace_dos_file_as_step(change->step.c_str(), backup, had_old ? &old_backup : nullptr,
                                     backup_text(contents), nullptr);
  if (change->kind == ChangeKind::failed) {
    alert_status("File not saved. ");
    return;
  }
  write_status("");
}

// The startup file and its backup's default name ("C:\CONFIG.SYS", "C:\CONFIG.SAV"), and
// the step's name.
struct BackupNames {
  char source[32];
  char backup[text_buffer_size];
  std::string step;
};

BackupNames backup_names(StartupFile kind) {
  const StartupFileRow& row = startup_file_row(kind);
  BackupNames names{};
  copy_text(names.source, sizeof names.source, boot_drive_file(settings, row.name).c_str());
  copy_text(names.backup, sizeof names.backup, boot_drive_file(settings, row.backup_name).c_str());
  names.step = std::string("backup of ") + row.name;
  return names;
}

// Makes sure of the backup's directory, asks before overwriting it and copies the startup
// file, telling how it went in `change`.
void back_up_to(const char* source, const char* backup, FileChange* change) {
  change->dos_path = backup;
  // The backup's drive stays locked from the overwrite question to the copy's end.
  std::string lock_refusal;
  const ScopedCommandLocks locks({backup}, &lock_refusal);
  if (!locks.locked()) {
    change->reason = lock_refusal;
    host_path_of(backup, &change->host_path);
    alert_status("File not saved. ");
    set_attribute(normal_attribute);
    return;
  }
  char directory[text_buffer_size];
  directory_part(backup, directory, sizeof directory);

  FileChange folder;
  const bool usable = ensure_directory(directory, &folder);
  bool go_on = usable;
  if (!usable) {
    // A directory the user does not want made declines the backup; any other refusal fails it.
    if (folder.kind == ChangeKind::declined) {
      change->kind = ChangeKind::declined;
    } else {
      change->reason = "the directory " + folder.dos_path + ": " + folder.reason;
    }
  } else {
    host_path_of(backup, &change->host_path);
    if (dos_file_exists(backup)) {
      write_status("File exists.  Overwrite? (Y/N) ");
      go_on = unattended() || ask_yes_no();
      if (!go_on) change->kind = ChangeKind::declined;
    }
  }
  if (go_on) {
    copy_startup_file(source, backup, change);
  } else {
    alert_status("File not saved. ");
  }
  set_attribute(normal_attribute);
}

// Asks for the backup's name and makes the backup, telling how it went in `change`.
void make_backup(StartupFile kind, FileChange* change) {
  BackupNames names = backup_names(kind);
  const char* source = names.source;
  char* backup = names.backup;
  change->step = names.step;

  show_status("Enter path and name for backup file: ");
  const InputEnd end = input_text(backup);
  upper_case_ascii(backup);
  if (backup[0] == '\0') {
    if (end == InputEnd::accepted) {
      change->reason = "no name was given";
      show_status("Invalid path name.  File not saved. ");
      beep();
      pause_ms(message_pause_ms);
    } else {
      change->kind = ChangeKind::declined;
    }
    set_attribute(normal_attribute);
    return;
  }
  back_up_to(source, backup, change);
}

}  // namespace

std::string backup_text(const std::string& contents) {
  std::string copy;
  append_dos_lines(copy, contents, 0, dos_text_reader(contents).end);
  return copy;
}

bool back_up_under_default_name(StartupFile kind, FileChange* change) {
  const BackupNames names = backup_names(kind);
  *change = FileChange{ChangeKind::failed, names.step, names.backup, "", ""};
  // Nothing to back up is no failure, and nothing is made for it.
  if (!dos_file_exists(names.source)) {
    *change = FileChange{ChangeKind::absent, names.step, names.source, "", "it was not backed up"};
    record_file_change(*change);
    return false;
  }
  back_up_to(names.source, names.backup, change);
  record_file_change(*change);
  return true;
}

FileChange backup_startup_file(StartupFile kind) {
  FileChange change{ChangeKind::failed, "", "", "", ""};
  make_backup(kind, &change);
  record_file_change(change);
  return change;
}

}  // namespace razadaruz
