// The stored fields of the settings by the names that --set and --show-settings use, and what
// the screens can choose for each: the values one field may hold, and the partner values the
// screens set with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/install_settings.h"

namespace razadaruz {

// The names of the stored fields, in the order of the settings file's lines.
inline constexpr int stored_field_count = settings_field_count;
extern const char* const stored_field_names[stored_field_count];

// The stored fields by their line in the settings file, from 0: stored_field::port_name.
namespace stored_field {
enum Index : int {
  gss_dir,
  device_id,
  port_name,
  orientation,
  paper_size,
  pen_count,
  pens_text,
  form_feed,
  xon_xoff,
  parity_name,
  baud_rate,
  parity_letter,
  data_bits,
  stop_bits,
  boot_drive,
  port_is_file,
  port_is_serial,
};
}  // namespace stored_field

// The longest path the screens take: what their 200-byte buffers hold.
inline constexpr size_t path_capacity = sizeof InstallSettings::gss_dir - 1;

// Stores `given`, taken in upper case, in the stored field `field` of `record` when the screens
// could have chosen it for that field alone (a device id of the catalogue, a full path, a
// listed word); gives false and leaves `record` as it was otherwise. Only the field itself
// changes: no partner follows, and device_id brings no device name.
bool store_chosen_value(int field, const std::string& given, InstallSettings& record);

// What the stored field `field` may hold, for messages: "LANDSCAPE or PORTRAIT".
std::string allowed_values(int field);

// `words` as a list in words: "A, B or C".
std::string list_of(const std::vector<std::string>& words);

// The kind of port a name is, as the screens set the two flags when they choose it.
struct PortKind {
  uint8_t is_file;
  uint8_t is_serial;
};

// The kind of the port `name` (upper case): a COM port is serial, an LPT port neither, any
// other name an output file.
PortKind kind_of_port(const char* name);

// The pens text that goes with a pen count: "N/A" for 0, else its digit.
std::string pens_for_count(int16_t count);

// The parity name that goes with its letter: "EVEN" for E, "ODD" for O, else "NONE".
const char* parity_for_letter(char letter);

// The directory the screens make sure of before they create the output file `port_path` (a
// full path, upper case): the path up to its last backslash, "C:" becoming "C:\".
std::string output_file_directory(const std::string& port_path);

}  // namespace razadaruz
