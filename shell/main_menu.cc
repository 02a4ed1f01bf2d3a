#include "shell/main_menu.h"

#include <cstdio>

#include "console/console.h"
#include "devices/select_color_device.h"
#include "files/copy_files_menu.h"
#include "files/directory_check.h"
#include "drives/dos_drives.h"
#include "records/host_changes.h"
#include "host/text_helpers.h"
#include "settings/install_settings.h"
#include "shell/startup_backup.h"
#include "writers/autoexec_bat.h"
#include "writers/cgi_cfg.h"
#include "writers/config_sys.h"

namespace razadaruz {

const char* support_phone = RAZADARUZ_SUPPORT_PHONE;

namespace {

bool completed = false;
bool files_left_unwritten = false;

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

// Asks whether to complete the installation; on yes writes the three files.
void complete_installation() {
  set_attribute(highlight_attribute);
  // The question is longer than the selection prompt it is written over.
  move_cursor(1, status_row);
  put_text_in_row("Complete installation by modifiying CONFIG.SYS and AUTOEXEC.BAT? (Y/N) ");
  const bool yes = ask_yes_no();
  set_attribute(normal_attribute);
  if (!yes) return;
  write_installation_files();
}

// Gives true when the menu is to end: at once after a completed installation, otherwise when
// the user confirms.
bool confirm_exit() {
  if (completed) return true;
  set_attribute(highlight_attribute);
  move_cursor(1, status_row);
  put_text_in_row("Exit without completing the installation? (Y/N) ");
  const bool yes = ask_yes_no();
  set_attribute(normal_attribute);
  return yes;
}

void show_boot_root(char* text, size_t size) {
  std::snprintf(text, size, "%c:\\", settings.boot_drive);
}

void show_autoexec_path(char* text, size_t size) {
  std::snprintf(text, size, "%c:\\AUTOEXEC.BAT", settings.boot_drive);
}

void show_config_path(char* text, size_t size) {
  std::snprintf(text, size, "%c:\\CONFIG.SYS", settings.boot_drive);
}

// Unlike the other menus', these labels spell out their hotkey letters.
constexpr MenuItem main_menu_items[] = {
    {"Select Color ~D~evice", select_color_device, settings.device_name},
    {"System ~B~oot Drive", select_boot_drive, nullptr, show_boot_root},
    {"Backup Current ~A~UTOEXEC.BAT", [] { backup_startup_file(StartupFile::autoexec_bat); },
     nullptr, show_autoexec_path},
    {"Backup Current ~C~ONFIG.SYS", [] { backup_startup_file(StartupFile::config_sys); }, nullptr,
     show_config_path},
    {"Select ~G~SS Files Directory", select_gss_directory, settings.gss_dir},
    {"Copy GSS ~F~iles To Directory", run_copy_files_menu},
    {"Complete ~I~nstallation", complete_installation},
    {"~E~xit", nullptr},
};

}  // namespace

void run_main_menu() {
  completed = false;
  files_left_unwritten = false;
  load_settings();
  const MenuNote notes[] = {
      {55, 1, "GSS Installation Problems?"},
      {59, 2, support_phone},
  };
  run_menu({.title = "GSS Installation",
            .items = main_menu_items,
            .confirm_leave = confirm_exit,
            .notes = notes});
}

void select_boot_drive() {
  show_status("Enter CONFIG.SYS drive: ");
  const char current[2] = {settings.boot_drive, '\0'};
  const uint8_t key = read_choice(current, "0\r ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (key >= 'A' && key <= 'Z') settings.boot_drive = static_cast<char>(key);
  set_attribute(normal_attribute);
}

void select_gss_directory() {
  edit_directory("Enter GSS drivers path: ", settings.gss_dir, sizeof settings.gss_dir);
}

void write_installation_files() {
  // Each file not saved is told; none stops the next.
  completed = true;
  files_left_unwritten = false;
  // On a disk image the three files are one change of the image, put in place at the end.
  const size_t first = recorded_file_changes().size();
  DriveCommand command;
  finish_step(update_config_sys(settings), "CONFIG.SYS file not saved. ");
  finish_step(update_autoexec(settings), "AUTOEXEC.BAT file not saved. ");
  finish_step(cgi_cfg_change(), "CGI.CFG file not saved. ");
  for (const ImageCommandFailure& failure : command.end()) {
    for (const std::string& step : fail_recorded_changes(
             first, failure.image, "the disk image could not be replaced: " + failure.reason)) {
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

}  // namespace razadaruz
