// The stored fields of the settings changed one at a time from the command line (--set), by
// the names of field_choices.h, as the screens would change them.
#pragma once

#include <string>
#include <vector>

#include "settings/field_choices.h"
#include "settings/install_settings.h"
// --complete checks the settings file (settings_check.h) before it applies the --set.
#include "settings/settings_check.h"

namespace razadaruz {

// Applies `assignments`, each "FIELD=VALUE" with a field name of stored_field_names, to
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

// The stored fields of `record` as --set takes them back: one "FIELD=VALUE" line a field, in
// the order of the settings file's lines, each ended by a line feed.
std::string settings_as_assignments(const InstallSettings& record);

}  // namespace razadaruz
