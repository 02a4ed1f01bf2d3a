#include "shell/run_flow.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "host/host_files.h"
#include "records/critical_error.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "shell/main_menu.h"
#include "shell/notice_screens.h"
#include "terminal/machine.h"

namespace razadaruz {

namespace {

// How long the title banner stands before the warning.
constexpr int banner_ms = 2000;

// The settings file as the user finds it on the host: its full path.
std::string settings_host_path() {
  if (settings_file_path[0] == '/') return settings_file_path;
  char folder[PATH_MAX];
  if (getcwd(folder, sizeof folder) == nullptr) return settings_file_path;
  return std::string(folder) + "/" + settings_file_path;
}

// Saves the settings and keeps in the record of the run what that did to the file: written,
// unchanged (the same choices as before) or failed with the reason.
bool save_and_record_settings(std::string* error) {
  std::string before;
  const bool existed = read_host_file(settings_file_path, &before);
  const bool saved = save_settings(error);
  FileChange change{ChangeKind::failed, "settings file", "", settings_host_path(), ""};
  if (!saved) {
    change.reason = *error;
  } else {
    change.kind =
        existed && before == settings_file_contents() ? ChangeKind::unchanged : ChangeKind::written;
  }
  record_file_change(change);
  return saved;
}

}  // namespace

RunOutcome run_installation() {
  RunOutcome outcome{0, ""};
  install_critical_error_handler(on_critical_error);
  const uint8_t start_attribute = machine_start_attribute();
  set_attribute(normal_attribute);
  clear_screen();
  show_title_banner();
  pause_ms(banner_ms);
  if (ask_continue_installation()) {
    std::snprintf(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
    run_main_menu();
    // The user's choices would be lost without a word: say so once the terminal is back.
    std::string error;
    if (!save_and_record_settings(&error))
      outcome = RunOutcome{1, "the settings were not saved: " + error};
  }
  set_attribute(start_attribute);
  clear_screen();
  return outcome;
}

}  // namespace razadaruz
