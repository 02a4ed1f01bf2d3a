/*
 * Runs the installer's main menu from one table of items. run_main_menu clears the completed mark,
 * loads the settings and hands the table to run_menu, which carries out the chosen commands. The
 * rows read their values from the shared settings, so a command that changes the boot drive or the
 * GSS directory also changes what the rows show. Exit has no command of its own; confirm_exit
 * decides whether leaving needs a question.
 */
#include "shell/main_menu.h"

#include <cstdio>

#include "console/console.h"
#include "devices/select_color_device.h"
#include "drives/dos_drives.h"
#include "files/copy_files_menu.h"
#include "files/directory_check.h"
#include "host/text_helpers.h"
#include "settings/install_settings.h"
#include "shell/complete_installation.h"
#include "shell/startup_backup.h"

namespace razadaruz {

// The pointer itself is not const, so it can be aimed at another number; run_main_menu reads it on
// every call.
const char* support_phone = RAZADARUZ_SUPPORT_PHONE;

namespace {

// Asks whether to complete the installation; on yes writes the three files.
void complete_installation() {
  set_attribute(highlight_attribute);
  // The question is longer than the selection prompt it is written over.
  move_cursor(1, status_row);
  put_text_in_row("Complete installation by modifiying CONFIG.SYS and AUTOEXEC.BAT? (Y/N) ");
  const bool yes = ask_yes_no();
  set_attribute(normal_attribute);
  // A No returns before write_installation_files, so it leaves the three files as they were.
  if (!yes) return;
  write_installation_files();
}

// Gives true when the menu is to end: at once after a completed installation, otherwise when
// the user confirms.
bool confirm_exit() {
  if (installation_completed()) return true;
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
  // A completion from an earlier call must not count here, or confirm_exit would end this run
  // without its question.
  forget_completed_installation();
  load_settings();
  const MenuNote notes[] = {
      {55, 1, "GSS Installation Problems?"},
      {59, 2, support_phone},
  };
  run_menu({.title = "GSS Installation",
            .items = main_menu_items,
            .confirm_leave = confirm_exit,
            .notes = notes,
            .zero = "Exit"});
}

void select_boot_drive() {
  show_status("Enter CONFIG.SYS drive: ");
  const char current[2] = {settings.boot_drive, '\0'};
  // 0, Enter and Space are accepted as answers but lie outside A to Z, so the test below leaves
  // the drive as it was.
  const uint8_t key = read_choice(current, "0\r ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (key >= 'A' && key <= 'Z') settings.boot_drive = static_cast<char>(key);
  set_attribute(normal_attribute);
}

void select_gss_directory() {
  edit_directory("Enter GSS drivers path: ", settings.gss_dir, sizeof settings.gss_dir);
}

}  // namespace razadaruz
