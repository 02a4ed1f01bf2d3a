/*
 * Lets the user edit the line settings from a menu of five items. Each item's handler asks on one
 * choice line and writes the answer straight into the global `settings`. The item table points at
 * or formats those same fields, so no second copy has to be kept in step.
 */
#include "devices/serial_port_setup.h"

#include <cstdio>

#include "console/console.h"
#include "host/text_helpers.h"
#include "settings/install_settings.h"

namespace razadaruz {

namespace {

void choose_baud_rate() {
  static constexpr ChoiceLine line{
      "Baud:",
      " ~1~ 9600; ~2~ 4800; ~3~ 2400; ~4~ 1200; ~5~ 600; ~6~ 300; ~7~ 150; ~8~ 110; ~9~ 75:", 73};
  static constexpr int16_t rates[] = {9600, 4800, 2400, 1200, 600, 300, 150, 110, 75};
  const int option = run_choice_line(line);
  // Options count from 1, the array from 0: option 3 stores rates[2], which is 2400. Any other
  // result, such as 0, keeps the old rate.
  if (option >= 1 && option <= 9) settings.baud_rate = rates[option - 1];
}

void choose_parity() {
  static constexpr ChoiceLine line{"Parity:", " ~1 N~ONE; ~2 E~VEN; ~3 O~DD:", 32};
  static constexpr const char* names[] = {"NONE", "EVEN", "ODD"};
  // The letter is taken only after a name was stored: option 2 gives EVEN, then E. On 0 neither
  // field changes, so the two still agree.
  if (choose_option_text(line, names, settings.parity_name, sizeof settings.parity_name) != 0)
    settings.parity_letter = settings.parity_name[0];
}

// Stores the number chosen on a line whose two options are `first` and `second`.
void choose_number(const ChoiceLine& line, int16_t first, int16_t second, int16_t* field) {
  const int option = run_choice_line(line);
  if (option == 1) *field = first;
  if (option == 2) *field = second;
}

void choose_data_bits() {
  static constexpr ChoiceLine line{"Data Bits:", " ~1~ 7 bits; ~2~ 8 bits:", 32};
  choose_number(line, 7, 8, &settings.data_bits);
}

void choose_stop_bits() {
  static constexpr ChoiceLine line{"Stop Bits:", " ~1~ 1 bit; ~2~ 2 bits:", 31};
  choose_number(line, 1, 2, &settings.stop_bits);
}

void choose_xon_xoff() {
  // O already picks ON, so the marks in OFF stand around its first F.
  static constexpr ChoiceLine line{"XON/XOFF:", " ~1 O~N; ~2~ O~F~F:", 24};
  static constexpr const char* texts[] = {"ON", "OFF"};
  choose_option_text(line, texts, settings.xon_xoff, sizeof settings.xon_xoff);
}

void show_number(char* text, size_t size, int16_t number) {
  std::snprintf(text, size, "%d", number);
}

// The order matters: keys 1 to 5 pick the items from top to bottom.
constexpr MenuItem serial_port_items[] = {
    {"~B~aud Rate", choose_baud_rate, nullptr,
     [](char* text, size_t size) { show_number(text, size, settings.baud_rate); }},
    {"~P~arity", choose_parity, settings.parity_name},
    {"~D~ata Bits (7 or 8)", choose_data_bits, nullptr,
     [](char* text, size_t size) { show_number(text, size, settings.data_bits); }},
    {"~S~top Bits (1 or 2)", choose_stop_bits, nullptr,
     [](char* text, size_t size) { show_number(text, size, settings.stop_bits); }},
    {"~X~ON/XOFF", choose_xon_xoff, settings.xon_xoff},
};

}  // namespace

void setup_serial_port(int port) {
  char title[24];
  std::snprintf(title, sizeof title, "COM%d Port Setup", port);
  run_menu({.title = title, .items = serial_port_items});
}

}  // namespace razadaruz
