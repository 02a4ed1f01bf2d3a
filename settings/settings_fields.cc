/*
 * Turns FIELD=VALUE texts into changes of a settings record, and a record back into such texts.
 * Applying runs in passes: the assignments are split and matched to fields, the values are stored
 * in a copy, and then the fields that depend on one another are brought into line. The later
 * passes rely on the values having been accepted by store_chosen_value, and on knowing which
 * fields were given and which were merely held. The caller's record is replaced only after the
 * last check.
 */
#include "settings/settings_fields.h"

#include <cstring>

#include "host/text_helpers.h"
#include "settings/device_catalogue.h"

namespace razadaruz {

using namespace stored_field;

bool apply_settings_assignments(const std::vector<std::string>& assignments,
                                InstallSettings& record, bool* create_output_file,
                                std::string* error) {
  *create_output_file = false;
  // The value given for each field, the later one winning, and the assignment it came from.
  bool given[stored_field_count] = {};
  std::string values[stored_field_count];
  std::string origins[stored_field_count];
  for (const std::string& assignment : assignments) {
    // The first equals sign splits the text, so a value may contain more of them. The name before
    // it must match exactly, case included.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
      *error = "--set " + assignment + ": not of the form FIELD=VALUE";
      return false;
    }
    const std::string name = assignment.substr(0, equals);
    int field = -1;
    for (int i = 0; i < stored_field_count; ++i) {
      if (name == stored_field_names[i]) field = i;
    }
    if (field < 0) {
      std::vector<std::string> names(stored_field_names, stored_field_names + stored_field_count);
      *error = "--set " + assignment + ": no such field; the fields are " + list_of(names);
      return false;
    }
    // A repeated field overwrites its earlier value here, before values are checked, so
    // pen_count=12 followed by pen_count=3 is judged on the 3 alone.
    given[field] = true;
    values[field] = assignment.substr(equals + 1);
    origins[field] = assignment;
  }

  // Work goes on in a copy so that a refusal halfway leaves the caller's record untouched. Values
  // are stored in field order, not in the order given, which decides the refusal reported first.
  InstallSettings next = record;
  for (int field = 0; field < stored_field_count; ++field) {
    if (given[field] && !store_chosen_value(field, values[field], next)) {
      *error = "--set " + origins[field] + ": " + stored_field_names[field] + " must be " +
               allowed_values(field);
      return false;
    }
  }
  // The message takes the required value from next, so the corrected value must be stored there
  // before this is called. For port_name=COM1 with port_is_serial=0 it says that port_is_serial
  // must be 1 with port_name COM1.
  auto disagree = [&](int field, const std::string& partner) {
    *error = "--set " + origins[field] + ": " + stored_field_names[field] + " must be " +
             settings_field_text(next, field) + " with " + partner;
    return false;
  };

  // The port's kind follows its name; a flag given without a name must fit the name held.
  if (given[port_name]) {
    const PortKind kind = kind_of_port(next.port_name);
    const std::string partner = std::string("port_name ") + next.port_name;
    // The flags as given are kept aside because the next lines overwrite them with the kind of the
    // new name.
    const uint8_t file_given = next.port_is_file;
    const uint8_t serial_given = next.port_is_serial;
    next.port_is_file = kind.is_file;
    next.port_is_serial = kind.is_serial;
    if (given[port_is_file] && file_given != kind.is_file) return disagree(port_is_file, partner);
    if (given[port_is_serial] && serial_given != kind.is_serial) {
      return disagree(port_is_serial, partner);
    }
  } else {
    // Setting one flag to 1 clears the other only if that one was not given. When both are given
    // as 1, neither is cleared and the test below refuses them.
    if (given[port_is_file] && next.port_is_file == 1 && !given[port_is_serial]) {
      next.port_is_serial = 0;
    }
    if (given[port_is_serial] && next.port_is_serial == 1 && !given[port_is_file]) {
      next.port_is_file = 0;
    }
    if (next.port_is_file == 1 && next.port_is_serial == 1) {
      *error = "--set " + origins[port_is_file] + " and --set " + origins[port_is_serial] +
               ": a port is an output file or a COM port, never both";
      return false;
    }
    const PortKind kind = kind_of_port(next.port_name);
    for (const int flag : {port_is_file, port_is_serial}) {
      const bool file = flag == port_is_file;
      const uint8_t value = file ? next.port_is_file : next.port_is_serial;
      // Only a 1 has to suit the port name held; a flag given as 0 passes with any port. With LPT1
      // held, port_is_serial=1 is refused.
      if (given[flag] && value == 1 && (file ? kind.is_file : kind.is_serial) == 0) {
        *error = "--set " + origins[flag] + ": " + stored_field_names[flag] + " can be 1 only " +
                 (file ? "with an output file" : "with COM1, COM2, COM3 or COM4") +
                 " as port_name (it is " + next.port_name + ")";
        return false;
      }
    }
  }

  // The parity letter is the first letter of the parity name.
  if (given[parity_name] || given[parity_letter]) {
    // The name decides when it is given, otherwise the letter does: parity_name=EVEN alone sets
    // the letter E, and parity_letter=O alone sets the name ODD.
    const char letter = given[parity_name] ? next.parity_name[0] : next.parity_letter;
    const char* name = parity_for_letter(letter);
    if (given[parity_name] && given[parity_letter] && next.parity_letter != letter) {
      next.parity_letter = letter;
      return disagree(parity_letter, std::string("parity_name ") + name);
    }
    next.parity_letter = letter;
    copy_text(next.parity_name, sizeof next.parity_name, name);
  }

  // The pens text is the digit of the pen count, or N/A for none.
  if (given[pen_count] || given[pens_text]) {
    // The count decides when it is given, otherwise it is worked out from the text: "6" gives '6'
    // - '0' = 6, and "N/A" gives 0. The subtraction relies on the text having been accepted as a
    // single digit.
    const int16_t count = given[pen_count]
                              ? next.pen_count
                              : static_cast<int16_t>(std::strcmp(next.pens_text, "N/A") == 0
                                                         ? 0
                                                         : next.pens_text[0] - '0');
    const std::string text = pens_for_count(count);
    if (given[pen_count] && given[pens_text] && text != next.pens_text) {
      copy_text(next.pens_text, sizeof next.pens_text, text.c_str());
      return disagree(pens_text, "pen_count " + std::to_string(count));
    }
    next.pen_count = count;
    copy_text(next.pens_text, sizeof next.pens_text, text.c_str());
  }

  // The entry is used without a null test, so this depends on the value pass letting through only
  // ids that the catalogue holds.
  if (given[device_id]) {
    const DeviceEntry* entry = find_device_entry(next.device_id);
    copy_text(next.device_name, sizeof next.device_name, entry->name);
    copy_text(next.driver_name, sizeof next.driver_name, entry->driver);
  }

  *create_output_file = (given[port_name] || given[port_is_file]) && next.port_is_file == 1;
  record = next;
  return true;
}

// Values are printed as held, without a check. Flags come out as the digits 0 and 1, not as their
// raw bytes, and the device and driver names are left out because device_id brings them back.
std::string settings_as_assignments(const InstallSettings& record) {
  std::string lines;
  for (int field = 0; field < stored_field_count; ++field) {
    lines +=
        std::string(stored_field_names[field]) + "=" + settings_field_text(record, field) + "\n";
  }
  return lines;
}

}  // namespace razadaruz
