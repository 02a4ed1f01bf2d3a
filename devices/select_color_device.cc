/*
 * Runs the menu of the output device and stores the choices in the global settings. Most items
 * open a choice line in the status row and translate the option number into a text, with 0 meaning
 * that the user left and nothing changes. The port is more involved: a parallel port is stored
 * directly, a serial port also runs its line setup, and a file goes through choose_output_file,
 * which stores it only once it exists. The two port flags are set together, so at most one of them
 * is on.
 */
#include "devices/select_color_device.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "devices/device_list.h"
#include "devices/serial_port_setup.h"
#include "files/directory_check.h"
#include "drives/dos_drives.h"
#include "records/host_changes.h"
#include "host/text_helpers.h"
#include "settings/install_settings.h"

namespace razadaruz {

namespace {

void choose_port() {
  static constexpr ChoiceLine line{
      "Port:",
      " ~1~ LPT 1; ~2~ LPT 2; ~3~ LPT 3; ~4~ COM 1; ~5~ COM 2; ~6~ COM 3; ~7~ COM 4; ~8 O~ther:",
      79};
  // Options 1 to 3 are parallel ports, 4 to 7 serial ports and 8 a file; 0 matches no branch and
  // keeps the port.
  const int option = run_choice_line(line);
  if (option >= 1 && option <= 3) {
    settings.port_is_serial = 0;
    settings.port_is_file = 0;
    std::snprintf(settings.port_name, sizeof settings.port_name, "LPT%c", '0' + option);
  } else if (option >= 4 && option <= 7) {
    // Serial options follow the three parallel ones, so option 5 is port 2 and is stored as COM2.
    // The name carries no colon; describe_port adds it.
    const int port = option - 3;
    settings.port_is_serial = 1;
    settings.port_is_file = 0;
    setup_serial_port(port);
    std::snprintf(settings.port_name, sizeof settings.port_name, "COM%c", '0' + port);
  } else if (option == 8) {
    choose_output_file();
  }
}

void choose_orientation() {
  static constexpr ChoiceLine line{"Orientation:", " ~1 L~ANDSCAPE; ~2 P~ORTRAIT:", 39};
  // The texts stand in the order of the option numbers, so a change to the line needs the same
  // change here.
  static constexpr const char* texts[] = {"LANDSCAPE", "PORTRAIT"};
  choose_option_text(line, texts, settings.orientation, sizeof settings.orientation);
}

void choose_paper_size() {
  static constexpr ChoiceLine line{"Paper Size:", " ~1~ A; ~2~ A4:", 24};
  static constexpr const char* texts[] = {"A", "A4"};
  choose_option_text(line, texts, settings.paper_size, sizeof settings.paper_size);
}

// The choice is kept twice, as the text the menu shows and as a number. Both must change together,
// with N/A standing beside a count of 0.
void choose_pens() {
  static constexpr ChoiceLine line{"Pens:", " ~1~; ~2~; ~3~; ~4~; ~5~; ~6~; ~7~; ~8~; ~9 N~/A", 37};
  const int option = run_choice_line(line);
  if (option >= 1 && option <= 8) {
    std::snprintf(settings.pens_text, sizeof settings.pens_text, "%d", option);
    settings.pen_count = static_cast<int16_t>(option);
  } else if (option == 9) {
    std::snprintf(settings.pens_text, sizeof settings.pens_text, "N/A");
    settings.pen_count = 0;
  }
}

void choose_form_feed() {
  static constexpr ChoiceLine line{"Form Feed:", " ~1 O~N; ~2~ O~F~F; ~3 N~/A:", 32};
  static constexpr const char* texts[] = {"ON", "OFF", "N/A"};
  choose_option_text(line, texts, settings.form_feed, sizeof settings.form_feed);
}

// The flag that marks a file also makes describe_port leave out the colon it puts after a port
// name.
void store_output_file(const char* path) {
  copy_text(settings.port_name, sizeof settings.port_name, path);
  settings.port_is_file = 1;
  settings.port_is_serial = 0;
}

}  // namespace

// The port row shows a full output file path.
static_assert(menu_value_capacity > text_buffer_size);

void describe_port(char* text, size_t size) {
  int length =
      std::snprintf(text, size, "%s%s", settings.port_name, settings.port_is_file != 0 ? "" : ":");
  // snprintf returns the length the whole text needs, even when it was cut. Appending is allowed
  // only if that length fits, or the offset would pass the end of the buffer and the remaining
  // size would wrap round. For COM2 the length is 5, and the line settings follow the colon.
  if (settings.port_is_serial != 0 && length >= 0 && static_cast<size_t>(length) < size) {
    std::snprintf(text + length, size - static_cast<size_t>(length), "%d,%c,%d,%d",
                  settings.baud_rate, settings.parity_letter, settings.data_bits,
                  settings.stop_bits);
  }
}

FileChange choose_output_file() {
  // The result starts as declined, so any way out that sets no other kind, such as a No to
  // overwriting, reports a refusal.
  FileChange change{ChangeKind::declined, "output file", "", "", ""};
  show_status("Enter file path and name: ");
  char path[text_buffer_size] = "";
  const InputEnd end = input_text(path);
  // Done before the path is checked, stored or reported, so all of them see the same capitals.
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
  // Receives what became of the directory, whose path and reason are built into the reason for the
  // file.
  FileChange folder;
  if (!ensure_directory(directory, &folder)) {
    // A directory the user does not want made declines the file; any other refusal fails it.
    if (folder.kind != ChangeKind::declined) {
      change.kind = ChangeKind::failed;
      change.reason = "the directory " + folder.dos_path + ": " + folder.reason;
    }
  } else {
    // Filled in once the directory is there, so a result that ended earlier has an empty host
    // path, while a declined overwrite still names the file.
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
      // Cleared so that a failure that sets no error number falls back on the general reason and
      // does not report an older error.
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
  // The normal exit repeats the two steps of the early one: restore the attribute for the menu,
  // then record the result, whichever kind it is.
  set_attribute(normal_attribute);
  record_file_change(change);
  return change;
}

void select_color_device() {
  // The items hold the addresses of the settings' own buffers, so a redrawn menu shows a new
  // choice without being told. The port is put together from several fields and therefore needs a
  // function.
  static constexpr MenuItem items[] = {
      {"~N~ame", choose_device_class, settings.device_name},
      {"~P~ort", choose_port, nullptr, describe_port},
      {"~O~rientation", choose_orientation, settings.orientation},
      {"Paper ~S~ize", choose_paper_size, settings.paper_size},
      {"P~e~ns", choose_pens, settings.pens_text},
      {"~F~orm Feed", choose_form_feed, settings.form_feed},
  };
  run_menu({.title = "Select Color Device", .items = items});
}

}  // namespace razadaruz
