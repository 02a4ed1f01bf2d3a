#include "devices/serial_port_setup.h"

#include <cstdio>

#include "console/console.h"
#include "platform/text_helpers.h"
#include "settings/install_settings.h"

namespace razadaruz {

namespace {

void choose_baud_rate() {
  static const Overprint overprints[] = {{"Baud:", 1}, {"1", 7},  {"2", 15}, {"3", 23}, {"4", 31},
                                         {"5", 39},    {"6", 46}, {"7", 53}, {"8", 60}, {"9", 67}};
  static const ChoiceLine line{"        9600;   4800;   2400;   1200;   600; ",
                               "  300;   150;   110;   75:",
                               overprints,
                               10,
                               73,
                               "123456789\r 0"};
  static const int16_t rates[] = {9600, 4800, 2400, 1200, 600, 300, 150, 110, 75};
  const uint8_t key = run_choice_line(line);
  if (key >= '1' && key <= '9') settings.baud_rate = rates[key - '1'];
}

void choose_parity() {
  static const Overprint overprints[] = {{"Parity:", 1}, {"1 N", 9}, {"2 E", 17}, {"3 O", 25}};
  static const ChoiceLine line{
      "          NONE;   EVEN;   ODD:", nullptr, overprints, 4, 32, "123NEO\r 0"};
  const char* name = nullptr;
  switch (run_choice_line(line)) {
    case '1':
    case 'N':
      name = "NONE";
      break;
    case '2':
    case 'E':
      name = "EVEN";
      break;
    case '3':
    case 'O':
      name = "ODD";
      break;
    default:
      return;
  }
  copy_text(settings.parity_name, sizeof settings.parity_name, name);
  settings.parity_letter = name[0];
}

void choose_data_bits() {
  static const Overprint overprints[] = {{"Data Bits:", 1}, {"1", 12}, {"2", 22}};
  static const ChoiceLine line{
      "Data Bits: 1 7 bits; 2 8 bits:", nullptr, overprints, 3, 32, "12\r 0"};
  const uint8_t key = run_choice_line(line);
  if (key == '1') settings.data_bits = 7;
  if (key == '2') settings.data_bits = 8;
}

void choose_stop_bits() {
  static const Overprint overprints[] = {{"Stop Bits:", 1}, {"1", 12}, {"2", 21}};
  static const ChoiceLine line{
      "Stop Bits: 1 1 bit; 2 2 bits:", nullptr, overprints, 3, 31, "12\r 0"};
  const uint8_t key = run_choice_line(line);
  if (key == '1') settings.stop_bits = 1;
  if (key == '2') settings.stop_bits = 2;
}

void choose_xon_xoff() {
  static const Overprint overprints[] = {{"XON/XOFF:", 1}, {"1 O", 11}, {"2", 17}, {"F", 20}};
  static const ChoiceLine line{"XON/XOFF: 1 ON; 2 O F:", nullptr, overprints, 4, 24, "12OF\r 0"};
  const uint8_t key = run_choice_line(line);
  if (key == '1' || key == 'O') std::snprintf(settings.xon_xoff, sizeof settings.xon_xoff, "ON");
  if (key == '2' || key == 'F') std::snprintf(settings.xon_xoff, sizeof settings.xon_xoff, "OFF");
}

}  // namespace

void setup_serial_port(int port) {
  for (;;) {
    char title[24];
    char baud[8];
    char data_bits[8];
    char stop_bits[8];
    std::snprintf(title, sizeof title, "COM%d Port Setup", port);
    std::snprintf(baud, sizeof baud, "%d", settings.baud_rate);
    std::snprintf(data_bits, sizeof data_bits, "%d", settings.data_bits);
    std::snprintf(stop_bits, sizeof stop_bits, "%d", settings.stop_bits);
    const MenuItem items[] = {
        {"  -  aud Rate", 'B', 9, baud},
        {"  -  arity", 'P', 9, settings.parity_name},
        {"  -  ata Bits (7 or 8)", 'D', 9, data_bits},
        {"  -  top Bits (1 or 2)", 'S', 9, stop_bits},
        {"  -  ON/XOFF", 'X', 9, settings.xon_xoff},
    };
    draw_menu(title, items, 5);
    switch (read_selection(selection_prompt, "12345BPDSX\r 0")) {
      case '1':
      case 'B':
        choose_baud_rate();
        break;
      case '2':
      case 'P':
        choose_parity();
        break;
      case '3':
      case 'D':
        choose_data_bits();
        break;
      case '4':
      case 'S':
        choose_stop_bits();
        break;
      case '5':
      case 'X':
        choose_xon_xoff();
        break;
      default:
        return;
    }
  }
}

}  // namespace razadaruz
