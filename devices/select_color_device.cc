#include "devices/select_color_device.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "devices/device_list.h"
#include "devices/serial_port_setup.h"
#include "files/directory_check.h"
#include "platform/dos_drives.h"
#include "platform/host_changes.h"
#include "platform/text_helpers.h"
#include "settings/install_settings.h"

namespace razadaruz {

namespace {

void choose_port() {
  static const Overprint overprints[] = {{"Port:", 1}, {"1", 7},  {"2", 16}, {"3", 25},  {"4", 34},
                                         {"5", 43},    {"6", 52}, {"7", 61}, {"8 O", 70}};
  static const ChoiceLine line{"        LPT 1;   LPT 2;   LPT 3;   COM 1;   COM 2;",
                               "   COM 3;   COM 4;    ther:",
                               overprints,
                               9,
                               79,
                               "12345678O\r 0"};
  const uint8_t key = run_choice_line(line);
  if (key >= '1' && key <= '3') {
    settings.port_is_serial = 0;
    settings.port_is_file = 0;
    std::snprintf(settings.port_name, sizeof settings.port_name, "LPT%c", key);
  } else if (key >= '4' && key <= '7') {
    const int port = key - '3';
    settings.port_is_serial = 1;
    settings.port_is_file = 0;
    setup_serial_port(port);
    std::snprintf(settings.port_name, sizeof settings.port_name, "COM%c", '0' + port);
  } else if (key == '8' || key == 'O') {
    choose_output_file();
  }
}

void choose_orientation() {
  static const Overprint overprints[] = {{"Orientation:", 1}, {"1 L", 14}, {"2 P", 27}};
  static const ChoiceLine line{
      "               LANDSCAPE;   PORTRAIT:", nullptr, overprints, 3, 39, "12LP\r 0"};
  const uint8_t key = run_choice_line(line);
  char* orientation = settings.orientation;
  if (key == '1' || key == 'L')
    std::snprintf(orientation, sizeof settings.orientation, "LANDSCAPE");
  if (key == '2' || key == 'P') std::snprintf(orientation, sizeof settings.orientation, "PORTRAIT");
}

void choose_paper_size() {
  static const Overprint overprints[] = {{"Paper Size:", 1}, {"1", 13}, {"2", 18}};
  static const ChoiceLine line{"              A;   A4:", nullptr, overprints, 3, 24, "12\r 0"};
  const uint8_t key = run_choice_line(line);
  if (key == '1') std::snprintf(settings.paper_size, sizeof settings.paper_size, "A");
  if (key == '2') std::snprintf(settings.paper_size, sizeof settings.paper_size, "A4");
}

void choose_pens() {
  static const Overprint overprints[] = {{"Pens:", 1}, {"1", 7},   {"2", 10}, {"3", 13},
                                         {"4", 16},    {"5", 19},  {"6", 22}, {"7", 25},
                                         {"8", 28},    {"9 N", 31}};
  static const ChoiceLine line{
      "       ;  ;  ;  ;  ;  ;  ;  ;    /A", nullptr, overprints, 10, 37, "123456789N\r 0"};
  const uint8_t key = run_choice_line(line);
  if (key >= '1' && key <= '8') {
    std::snprintf(settings.pens_text, sizeof settings.pens_text, "%c", key);
    settings.pen_count = static_cast<int16_t>(key - '0');
  } else if (key == '9' || key == 'N') {
    std::snprintf(settings.pens_text, sizeof settings.pens_text, "N/A");
    settings.pen_count = 0;
  }
}

void choose_form_feed() {
  static const Overprint overprints[] = {
      {"Form Feed:", 1}, {"1 O", 12}, {"2", 18}, {"F", 21}, {"3 N", 25}};
  static const ChoiceLine line{
      "              N;   O F;    /A:", nullptr, overprints, 5, 32, "123OFN\r 0"};
  const char* value = nullptr;
  switch (run_choice_line(line)) {
    case '1':
    case 'O':
      value = "ON";
      break;
    case '2':
    case 'F':
      value = "OFF";
      break;
    case '3':
    case 'N':
      value = "N/A";
      break;
    default:
      return;
  }
  copy_text(settings.form_feed, sizeof settings.form_feed, value);
}

void store_output_file(const char* path) {
  copy_text(settings.port_name, sizeof settings.port_name, path);
  settings.port_is_file = 1;
  settings.port_is_serial = 0;
}

}  // namespace

void describe_port(char* text, size_t size) {
  int length =
      std::snprintf(text, size, "%s%s", settings.port_name, settings.port_is_file != 0 ? "" : ":");
  if (settings.port_is_serial != 0 && length >= 0 && static_cast<size_t>(length) < size) {
    std::snprintf(text + length, size - static_cast<size_t>(length), "%d,%c,%d,%d",
                  settings.baud_rate, settings.parity_letter, settings.data_bits,
                  settings.stop_bits);
  }
}

FileChange choose_output_file() {
  FileChange change{ChangeKind::declined, "output file", "", "", ""};
  show_status("Enter file path and name: ");
  char path[text_buffer_size] = "";
  const InputEnd end = input_text(path);
  upper_case_ascii(path);
  if (path[0] == '\0') {
    // An empty path is refused aloud when it was entered, silently when cancelled.
    if (end == InputEnd::accepted) {
      change = FileChange{ChangeKind::failed, "output file", "", "", "no name was given"};
      alert_status("Invalid path. ");
    }
    set_attribute(normal_attribute);
    record_file_change(change);
    return change;
  }
  change.dos_path = path;
  char directory[text_buffer_size];
  directory_part(path, directory, sizeof directory);
  FileChange folder;
  if (!ensure_directory(directory, &folder)) {
    // A directory the user does not want made declines the file; any other refusal fails it.
    if (folder.kind != ChangeKind::declined) {
      change.kind = ChangeKind::failed;
      change.reason = "the directory " + folder.dos_path + ": " + folder.reason;
    }
  } else {
    host_path_of(path, &change.host_path);
    // The question and the message keep the attribute ensure_directory left in force.
    if (dos_file_exists(path)) {
      write_status("File exists.  Overwrite? (Y/N) ");
      // The file is chosen as it stands: the output of a plot replaces it later.
      if (ask_yes_no()) {
        change.kind = ChangeKind::unchanged;
        store_output_file(path);
      }
    } else {
      errno = 0;
      if (create_empty_dos_file(path)) {
        change.kind = ChangeKind::written;
        store_output_file(path);
      } else {
        change.kind = ChangeKind::failed;
        change.reason = host_reason(errno, "it cannot be created");
        alert_status("Invalid path. ");
      }
    }
  }
  set_attribute(normal_attribute);
  record_file_change(change);
  return change;
}

void select_color_device() {
  for (;;) {
    char port[text_buffer_size + 32];
    describe_port(port, sizeof port);
    const MenuItem items[] = {
        {"  -  ame", 'N', 9, settings.device_name},
        {"  -  ort", 'P', 9, port},
        {"  -  rientation", 'O', 9, settings.orientation},
        {"  - Paper  ize", 'S', 15, settings.paper_size},
        {"  - P ns", 'e', 10, settings.pens_text},
        {"  -  orm Feed", 'F', 9, settings.form_feed},
    };
    draw_menu("Select Color Device", items, 6);
    switch (read_selection(selection_prompt, "123456NPOSEF\r 0")) {
      case '1':
      case 'N':
        choose_device_class();
        break;
      case '2':
      case 'P':
        choose_port();
        break;
      case '3':
      case 'O':
        choose_orientation();
        break;
      case '4':
      case 'S':
        choose_paper_size();
        break;
      case '5':
      case 'E':
        choose_pens();
        break;
      case '6':
      case 'F':
        choose_form_feed();
        break;
      default:
        return;
    }
  }
}

}  // namespace razadaruz
