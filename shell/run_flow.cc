#include "shell/run_flow.h"

#include <cstdio>

#include "console/console.h"
#include "platform/critical_error.h"
#include "platform/machine.h"
#include "settings/install_settings.h"
#include "shell/main_menu.h"
#include "shell/notice_screens.h"

namespace razadaruz {

namespace {

// How long the title banner stands before the warning.
constexpr int banner_ms = 2000;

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
    if (!save_settings(&error)) outcome = RunOutcome{1, "the settings were not saved: " + error};
  }
  set_attribute(start_attribute);
  clear_screen();
  return outcome;
}

}  // namespace razadaruz
