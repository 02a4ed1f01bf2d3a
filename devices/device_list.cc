/*
 * Lets the user pick a device class and then a device from that class's paged list, and copies the
 * choice into the settings. The class menu runs one selection, which calls choose_device with the
 * class number; that function draws a page, reads a key and either goes on to the next page,
 * stores an entry or returns. The settings are touched by choose_entry alone, so leaving at any
 * point keeps the earlier device.
 */
#include "devices/device_list.h"

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "host/text_helpers.h"
#include "settings/device_catalogue.h"
#include "settings/install_settings.h"

namespace razadaruz {

namespace {

// The lines take rows 4 to 20, which keeps them clear of the row that offers the next page.
constexpr int lines_per_page = 17;
// The keys of a page's lines: 1 to 9, then A to H.
constexpr char line_keys[] = "123456789ABCDEFGH";
constexpr int more_row = 22;

// Identifier, name and driver are stored together so that they describe the same device.
void choose_entry(const DeviceEntry& entry) {
  settings.device_id = entry.id;
  copy_text(settings.device_name, sizeof settings.device_name, entry.name);
  copy_text(settings.driver_name, sizeof settings.driver_name, entry.driver);
}

}  // namespace

void choose_device_class() {
  static constexpr MenuItem items[] = {
      {"~P~rinters", [] { choose_device(1); }},
      {"P~l~otters", [] { choose_device(2); }},
      {"~F~ilm Recorders", [] { choose_device(3); }},
      {"~O~thers", [] { choose_device(4); }},
  };
  // One selection only: the menu is not shown again after a device list returns.
  run_menu_item({.title = "Device Class", .items = items, .prompt = device_selection_prompt});
  // A device list returns with its last page still on the screen, so the clearing is done here.
  set_attribute(normal_attribute);
  clear_screen();
}

void choose_device(int class_number) {
  const DeviceClass& devices = device_class(class_number);
  // The entries are counted from 1, so the first page begins with entry 1.
  int next_row = 1;
  int remaining = device_count(devices);
  for (;;) {
    set_attribute(highlight_attribute);
    clear_screen();
    put_text_at(1, 1, devices.title);
    const int lines = remaining < lines_per_page ? remaining : lines_per_page;
    // Exactly 17 remaining devices fill the page without offering another, so M cannot lead to an
    // empty page.
    const bool more = remaining > lines_per_page;
    for (int i = 0; i < lines; ++i) {
      move_cursor(5, i + 4);
      put_format("%c -", line_keys[i]);
    }
    if (more) put_text_at(5, more_row, "M - ");
    set_attribute(normal_attribute);
    if (more) put_text_at(9, more_row, devices.more_label);
    // Kept because next_row moves on before the key is read, and the key has to be matched to the
    // page on the screen.
    const int first_row = next_row;
    for (int i = 0; i < lines; ++i)
      put_text_at(9, i + 4, devices.entries[next_row + i].name);
    next_row += lines;
    remaining -= lines;

    // The accepted keys: leaving, the page's line keys, and M where a page follows.
    char accepted[32] = "0\r ";
    // The largest set is 3 leaving keys, 17 line keys and M, which with the closing zero takes 22
    // of the 32 bytes. M cannot clash with a line key, as those end at H.
    size_t count = std::strlen(accepted);
    for (int i = 0; i < lines; ++i)
      accepted[count++] = line_keys[i];
    if (more) accepted[count++] = 'M';
    accepted[count] = '\0';
    const uint8_t key = read_selection(device_selection_prompt, accepted);
    if (key == 'M') continue;
    const char* line = std::strchr(line_keys, key);
    // strchr would find the closing zero of line_keys for a key of 0, hence the first test. Keys
    // that leave are not in line_keys and store nothing. On the second page first_row is 18, so
    // key 3 has offset 2 and picks entry 20.
    if (key != 0 && line != nullptr) choose_entry(devices.entries[first_row + (line - line_keys)]);
    return;
  }
}

}  // namespace razadaruz
