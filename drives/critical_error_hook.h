// The hook through which a failing drive access reports a critical device error to the
// program, which decides whether the access returns as though it had worked or fails.
#pragma once

#include <cstdint>

namespace razadaruz {

// What the failing operation does after the handler has run.
enum class CriticalErrorAction {
  ignore,  // the operation returns as though it had worked
  fail,    // the operation fails with the error code -1
};

// Bit 15 of a device status: the failing device is not a disk.
inline constexpr uint16_t device_status_not_a_disk = 0x8000;

// Critical error numbers of disk failures.
inline constexpr uint8_t critical_error_drive_not_ready = 0x02;
inline constexpr uint8_t critical_error_general_failure = 0x0C;

// A handler, given the error number and the device status of the failing access.
using CriticalErrorHandler = CriticalErrorAction (*)(uint8_t error_number, uint16_t device_status);

// Makes `handler` the one called when an access fails (null: failures are ignored unrecorded).
void install_critical_error_handler(CriticalErrorHandler handler);

// Called by the drives when an access fails; gives what the installed handler decided.
CriticalErrorAction raise_critical_error(uint8_t error_number, uint16_t device_status);

}  // namespace razadaruz
