/*
 * Turns raw key bytes into the answers prompts work with, and writes the status line. Bytes come
 * in through read_key_press, read_key folds each press into one value, and the prompts loop on
 * read_key until a value suits them. One flag shared by the whole file marks an unattended run, in
 * which waits are skipped but reading a key aborts.
 */
#include "console/keys.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/key_hints.h"
#include "console/screen.h"
#include "host/text_helpers.h"
#include "terminal/machine.h"

namespace razadaruz {

namespace {

constexpr int beep_ms = 500;

bool no_one_at_the_keyboard = false;

}  // namespace

void set_unattended(bool on) {
  no_one_at_the_keyboard = on;
}

bool unattended() {
  return no_one_at_the_keyboard;
}

KeyPress read_key_press() {
  if (no_one_at_the_keyboard) {
    std::fputs("razadaruz: a key was asked for where no one can answer\n", stderr);
    std::abort();
  }
  KeyPress key{};
  key.code = machine_read_key_byte();
  // The second byte exists only after a 0. Reading it after an ordinary key would swallow the next
  // key press.
  if (key.code == 0) key.scan = machine_read_key_byte();
  return key;
}

uint8_t read_key() {
  const KeyPress key = read_key_press();
  if (key.code == 0) return (key.scan == scan_f1 || key.scan == scan_f7) ? '0' : 0;
  return static_cast<uint8_t>(upper_case_ascii(static_cast<char>(key.code)));
}

uint8_t read_choice(const char* default_text, const char* accepted, const char* zero) {
  // The default, then as many backspaces, so the cursor rests on its first character.
  char shown[16];
  size_t length = 0;
  // At most 7 characters are taken: 7, their 7 backspaces and the terminator make 15 of the 16
  // bytes.
  for (const char* c = default_text; *c != '\0' && length < sizeof shown / 2 - 1; ++c) {
    shown[length++] = *c;
  }
  // The count is fixed beforehand because length grows inside the loop. "Yes" becomes Y, e, s and
  // three backspaces.
  for (size_t i = 0, count = length; i < count; ++i)
    shown[length++] = '\b';
  shown[length] = '\0';
  const KeyHint hint(choice_hint(default_text, accepted, zero));
  for (;;) {
    put_text_in_row(shown);
    const uint8_t key = read_key();
    // strchr also finds the terminator, so without the test for 0 an ignored extended key would
    // count as accepted.
    if (key != 0 && std::strchr(accepted, key) != nullptr) return key;
  }
}

void wait_for_key() {
  if (unattended()) return;
  const KeyHint hint("Any key: continue");
  while (read_key() == 0) {
  }
}

bool ask_yes_no() {
  const uint8_t key = read_choice("Yes", "YN\r 0");
  return key == 'Y' || key == key_enter || key == ' ';
}

void beep() {
  if (no_one_at_the_keyboard) return;
  machine_beep_ms(beep_ms);
}

void pause_ms(int ms) {
  if (no_one_at_the_keyboard) return;
  machine_pause_ms(ms);
}

void show_status(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  format_into(text, sizeof text, format, arguments);
  va_end(arguments);
  move_cursor(1, status_row);
  clear_to_end_of_row();
  // Set after the clearing, so the blanks behind the text are not highlighted.
  set_attribute(highlight_attribute);
  put_text_in_row(text);
}

void write_status(const char* text) {
  move_cursor(1, status_row);
  clear_to_end_of_row();
  put_text_in_row(text);
}

void alert_status(const char* text) {
  write_status(text);
  beep();
  pause_ms(message_pause_ms);
}

}  // namespace razadaruz
