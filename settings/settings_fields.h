// The stored fields of the settings by the names of the settings file, changed one at a time
// from the command line as the screens would change them, and a check that a record holds
// only what the screens could have chosen.
#pragma once

#include <string>
#include <vector>

#include "settings/install_settings.h"

namespace razadaruz {

// The names of the stored fields, in the order of the settings file's lines.
inline constexpr int stored_field_count = 17;
extern const char* const stored_field_names[stored_field_count];

// Applies `assignments`, each "FIELD=VALUE" with a field name of the settings file, to
// `record` as the screens would set those fields. A value is taken only when the screens
// could choose it; words may be given in either case and are kept in upper case, as are DOS
// paths. The fields the screens set together follow one another: the port's kind
// (port_is_file, port_is_serial) follows port_name, parity_letter follows parity_name and
// pens_text pen_count, and each the other way round; a partner given as well must agree.
// For the same field given twice the later value wins. device_id brings its device's name
// and driver with it.
//
// `create_output_file` becomes true when the assignments make the port an output file: the
// caller must then make sure of its directory and create the file empty when it is missing,
// as the screens do when such a port is chosen (see output_file_directory).
//
// Gives false, with a message naming the assignment and the values allowed, and leaves
// `record` as it was, when any assignment is refused.
bool apply_settings_assignments(const std::vector<std::string>& assignments,
                                InstallSettings& record, bool* create_output_file,
                                std::string* error);

// Whether every stored field of `record` (as read from a settings file, before the device
// is resolved) holds a value the screens could have chosen, and the fields set together
// agree. Gives false with a message naming the first field that does not, what it holds and
// what it may hold.
bool check_chosen_settings(const InstallSettings& record, std::string* error);

// Reads the bytes of a settings file as load_settings would and checks them as
// check_chosen_settings does; an unknown device id is refused here, where loading would put
// the default device in its place.
bool check_settings_file(const std::string& contents, std::string* error);

// The directory the screens make sure of before they create the output file `port_path` (a
// full path, upper case): the path up to its last backslash, "C:" becoming "C:\".
std::string output_file_directory(const std::string& port_path);

}  // namespace razadaruz
