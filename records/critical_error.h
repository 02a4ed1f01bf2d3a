// The program's handler of critical device errors: a failing disk access does not stop the
// program; it returns as though nothing had happened and leaves its error number here.
#pragma once

#include <cstdint>

#include "drives/critical_error_hook.h"

namespace razadaruz {

// The last critical disk error: -1 none since it was last reset, 2 the drive was not ready,
// any other value the number of another disk failure (0Ch general failure and the like).
extern int16_t critical_error_code;

// A disk error (bit 15 of `device_status` clear) is stored in critical_error_code and
// ignored. Any other device error writes "device error" at the cursor and fails the
// operation, leaving critical_error_code as it was.
CriticalErrorAction on_critical_error(uint8_t error_number, uint16_t device_status);

}  // namespace razadaruz
