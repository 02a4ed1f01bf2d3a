// A machine for the benchmarks: no person and no clock. Every key wait is answered at once
// with a Y (yes to "overwrite it?", any key to "Press a key to continue."), pauses and beeps
// take no time.
#include "terminal/machine.h"

namespace razadaruz {

uint8_t machine_read_key_byte() {
  return 'Y';
}

void machine_pause_ms(int) {}

void machine_beep_ms(int) {}

uint8_t machine_start_attribute() {
  return 0x07;
}

}  // namespace razadaruz
