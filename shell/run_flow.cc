#include "shell/run_flow.h"

#include "console/console.h"
#include "platform/machine.h"
#include "shell/critical_error.h"
#include "shell/notice_screens.h"

namespace razadaruz {

namespace {

// How long the title banner stands before the warning.
constexpr int banner_ms = 2000;

}  // namespace

int run_installation() {
  install_critical_error_handler(on_critical_error);
  const uint8_t start_attribute = machine_start_attribute();
  set_attribute(normal_attribute);
  clear_screen();
  show_title_banner();
  pause_ms(banner_ms);
  // Until the main menu is there, going on ends the run as stopping does.
  (void)ask_continue_installation();
  set_attribute(start_attribute);
  clear_screen();
  return 0;
}

}  // namespace razadaruz
