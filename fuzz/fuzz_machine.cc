#include "fuzz_machine.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/machine.h"
#include "terminal/video.h"

namespace razadaruz {

namespace {

constexpr uint8_t extended_first_byte = 0xF0;
constexpr uint8_t scan_f1 = 0x3B;

const uint8_t* input_bytes = nullptr;
size_t input_size = 0;
size_t input_position = 0;
size_t budget = 0;
size_t keys_pressed = 0;
uint8_t start_attribute_of_run = 0x07;
int pending_scan = -1;        // the scan code an extended key gives at the next read
bool closing_f1_next = true;  // in the closing cycle: F1 next, or Y

// The characters of `row` without its trailing blanks.
std::string row_text(int row) {
  std::string text;
  for (int column = 1; column <= screen_columns; ++column) {
    text += static_cast<char>(video_cell(column, row).character);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

[[noreturn]] void caught() {
  std::fprintf(stderr,
               "\n== check failed: the installer asked for more than %zu key presses (input "
               "%zu bytes, %zu used); it cannot be left from the screen whose status line "
               "reads:\n[%s]\nThe screen:\n",
               budget, input_size, input_position, row_text(screen_rows).c_str());
  for (int row = 1; row <= screen_rows; ++row) {
    std::fprintf(stderr, "|%s\n", row_text(row).c_str());
  }
  std::fflush(stderr);
  std::abort();
}

// The next key press: a key's byte, or the scan code of an extended key in `scan` with 0.
uint8_t next_key(int* scan) {
  while (input_position < input_size) {
    const uint8_t byte = input_bytes[input_position++];
    if (byte == 0) continue;
    if (byte >= extended_first_byte) {
      *scan = fuzz_extended_scans[byte - extended_first_byte];
      return 0;
    }
    return byte;
  }
  const bool f1 = closing_f1_next;
  closing_f1_next = !closing_f1_next;
  if (f1) {
    *scan = scan_f1;
    return 0;
  }
  return 'Y';
}

}  // namespace

void start_fuzz_machine(const uint8_t* input, size_t size, size_t key_budget,
                        uint8_t start_attribute) {
  input_bytes = input;
  input_size = size;
  input_position = 0;
  budget = key_budget;
  keys_pressed = 0;
  start_attribute_of_run = start_attribute;
  pending_scan = -1;
  closing_f1_next = true;
}

// The machine's side, linked in place of the terminal.

uint8_t machine_read_key_byte() {
  if (pending_scan >= 0) {
    const auto scan = static_cast<uint8_t>(pending_scan);
    pending_scan = -1;
    return scan;
  }
  if (keys_pressed >= budget) caught();
  ++keys_pressed;
  int scan = -1;
  const uint8_t code = next_key(&scan);
  pending_scan = scan;
  return code;
}

void machine_pause_ms(int) {}

void machine_beep_ms(int) {}

uint8_t machine_start_attribute() {
  return start_attribute_of_run;
}

}  // namespace razadaruz
