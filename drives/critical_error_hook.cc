/*
 * Keeps one handler pointer for the whole process, so that a failing drive access asks whichever
 * handler was installed last.
 */
#include "drives/critical_error_hook.h"

namespace razadaruz {

namespace {

CriticalErrorHandler installed_handler = nullptr;

}  // namespace

void install_critical_error_handler(CriticalErrorHandler handler) {
  installed_handler = handler;
}

CriticalErrorAction raise_critical_error(uint8_t error_number, uint16_t device_status) {
  if (installed_handler == nullptr) return CriticalErrorAction::ignore;
  return installed_handler(error_number, device_status);
}

}  // namespace razadaruz
