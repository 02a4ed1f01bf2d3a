#include "settings/settings_fields.h"

#include <cstdio>
#include <cstring>

#include "drives/dos_paths.h"
#include "host/text_helpers.h"
#include "settings/device_catalogue.h"

namespace razadaruz {

const char* const stored_field_names[stored_field_count] = {
    "gss_dir",   "device_id", "port_name",  "orientation",  "paper_size",     "pen_count",
    "pens_text", "form_feed", "xon_xoff",   "parity_name",  "baud_rate",      "parity_letter",
    "data_bits", "stop_bits", "boot_drive", "port_is_file", "port_is_serial",
};

namespace {

// The stored fields by their line in the settings file, from 0.
enum Field {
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

// The longest path the screens take: what their 200-byte buffers hold.
constexpr size_t path_capacity = 199;

// Whether `path` (upper case) is a full directory path the drives can enter or make: a drive
// letter, ":" and "\", then levels DOS can name. Empty levels are passed over and "." and
// ".." are understood, as on the drives.
bool is_full_directory_path(const std::string& path) {
  if (path.size() < 3 || path.size() > path_capacity) return false;
  if (path[0] < 'A' || path[0] > 'Z' || path[1] != ':' || path[2] != '\\') return false;
  size_t start = 3;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string level = path.substr(start, end - start);
    if (!level.empty() && level != "." && level != ".." && !is_dos_name(level)) return false;
    start = end + 1;
  }
  return true;
}

// Whether `path` (upper case) names an output file the screens could create: its directory
// a full directory path and its last level a name.
bool is_output_file_path(const std::string& path) {
  if (path.size() > path_capacity) return false;
  const size_t last = path.rfind('\\');
  if (last == std::string::npos) return false;
  return is_full_directory_path(output_file_directory(path)) && is_dos_name(path.substr(last + 1));
}

bool is_parallel_port(const std::string& name) {
  return name.size() == 4 && name.compare(0, 3, "LPT") == 0 && name[3] >= '1' && name[3] <= '3';
}

bool is_serial_port(const std::string& name) {
  return name.size() == 4 && name.compare(0, 3, "COM") == 0 && name[3] >= '1' && name[3] <= '4';
}

// The texts the screens store in one of the enumerated fields; null for the other fields.
const std::vector<std::string>* word_choices(int field) {
  static const std::vector<std::string> orientations = {"LANDSCAPE", "PORTRAIT"};
  static const std::vector<std::string> paper_sizes = {"A", "A4"};
  static const std::vector<std::string> pen_counts = {"0", "1", "2", "3", "4", "5", "6", "7", "8"};
  static const std::vector<std::string> pens = {"1", "2", "3", "4", "5", "6", "7", "8", "N/A"};
  static const std::vector<std::string> form_feeds = {"ON", "OFF", "N/A"};
  static const std::vector<std::string> switches = {"ON", "OFF"};
  static const std::vector<std::string> parities = {"NONE", "EVEN", "ODD"};
  static const std::vector<std::string> bauds = {"9600", "4800", "2400", "1200", "600",
                                                 "300",  "150",  "110",  "75"};
  static const std::vector<std::string> letters = {"N", "E", "O"};
  static const std::vector<std::string> data = {"7", "8"};
  static const std::vector<std::string> stops = {"1", "2"};
  static const std::vector<std::string> flags = {"0", "1"};
  switch (field) {
    case orientation:
      return &orientations;
    case paper_size:
      return &paper_sizes;
    case pen_count:
      return &pen_counts;
    case pens_text:
      return &pens;
    case form_feed:
      return &form_feeds;
    case xon_xoff:
      return &switches;
    case parity_name:
      return &parities;
    case baud_rate:
      return &bauds;
    case parity_letter:
      return &letters;
    case data_bits:
      return &data;
    case stop_bits:
      return &stops;
    case port_is_file:
    case port_is_serial:
      return &flags;
    default:
      return nullptr;
  }
}

// "A, B or C".
std::string list_of(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// The ids of the catalogue's devices, class by class: "101 to 120, 201 to 264, ...".
std::string device_id_ranges() {
  std::vector<std::string> ranges;
  for (int number = 1; number <= 4; ++number) {
    const DeviceClass& devices = device_class(number);
    const int first = devices.base_id + 1;
    const int last = devices.base_id + device_count(devices);
    ranges.push_back(first == last ? std::to_string(first)
                                   : std::to_string(first) + " to " + std::to_string(last));
  }
  return list_of(ranges);
}

// What `field` may hold, for messages.
std::string allowed_values(int field) {
  if (const std::vector<std::string>* words = word_choices(field)) return list_of(*words);
  switch (field) {
    case gss_dir:
      return "a full directory path: a drive letter, \":\\\" and names DOS can hold, at most "
             "199 characters";
    case device_id:
      return "the id of a device of the catalogue (--list-devices): " + device_id_ranges();
    case port_name:
      return "LPT1, LPT2, LPT3, COM1, COM2, COM3, COM4 or the full path of an output file: a "
             "drive letter, \":\\\", names DOS can hold and the file's name, at most 199 "
             "characters";
    case boot_drive:
      return "a drive letter A to Z";
    default:
      return "";
  }
}

// The device id that `text` spells in plain decimal, when it names a device of the catalogue.
bool parse_device_id(const std::string& text, int16_t* id) {
  if (text.empty() || text.size() > 5 || text[0] < '1' || text[0] > '9') return false;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT16_MAX) return false;
  const DeviceEntry* entry = find_device_entry(static_cast<int16_t>(value));
  if (entry == nullptr || entry->name[0] == '\0') return false;
  *id = static_cast<int16_t>(value);
  return true;
}

// The number a listed value spells, its digits already checked.
int16_t listed_number(const std::string& digits) {
  int value = 0;
  for (const char c : digits)
    value = value * 10 + (c - '0');
  return static_cast<int16_t>(value);
}

// Whether `value` (upper case) is one the screens could store in `field`.
bool choosable(int field, const std::string& value) {
  if (const std::vector<std::string>* words = word_choices(field)) {
    bool listed = false;
    for (const std::string& word : *words)
      listed = listed || word == value;
    return listed;
  }
  switch (field) {
    case gss_dir:
      return is_full_directory_path(value);
    case device_id:
      return true;  // checked against the catalogue as it is read
    case port_name:
      return is_parallel_port(value) || is_serial_port(value) || is_output_file_path(value);
    case boot_drive:
      return value.size() == 1 && value[0] >= 'A' && value[0] <= 'Z';
    default:
      return false;
  }
}

// Stores `value` in `field` of `record` when the screens could have chosen it; the value
// is taken in upper case. Only the field itself changes.
bool store_value(int field, const std::string& given, InstallSettings& record) {
  const std::string value = upper_case_ascii(given);
  if (!choosable(field, value)) return false;
  if (field == device_id) return parse_device_id(value, &record.device_id);
  const SettingsField place = settings_field(record, field);
  switch (place.kind) {
    case FieldKind::text:
      copy_text(place.text, place.capacity + 1, value.c_str());
      return true;
    case FieldKind::integer:
      *place.number = listed_number(value);
      return true;
    case FieldKind::character:
      *place.character = place.flag ? static_cast<char>(value[0] - '0') : value[0];
      return true;
  }
  return false;
}

// `text` quoted for a message, bytes outside printable ASCII shown by their hex value.
std::string quoted(const std::string& text) {
  return "\"" + escaped_text(text) + "\"";
}

// The kind of port a name is, as the screens set the two flags when they choose it.
struct PortKind {
  uint8_t is_file;
  uint8_t is_serial;
};

PortKind kind_of_port(const char* name) {
  if (is_serial_port(name)) return PortKind{0, 1};
  if (is_parallel_port(name)) return PortKind{0, 0};
  return PortKind{1, 0};
}

// Whether the flags can stand with the port name: each flag may be 1 only for its own kind
// of port, and both may be 0 with any port (where a later choice of an output file was not
// carried out).
bool flags_fit_port(const InstallSettings& record) {
  const PortKind kind = kind_of_port(record.port_name);
  if (record.port_is_file > 1 || record.port_is_serial > 1) return false;
  return (record.port_is_file == 0 || kind.is_file == 1) &&
         (record.port_is_serial == 0 || kind.is_serial == 1);
}

// The pens text that goes with a pen count.
std::string pens_for_count(int16_t count) {
  return count == 0 ? "N/A" : std::to_string(count);
}

// The parity name that goes with its letter.
const char* parity_for_letter(char letter) {
  switch (letter) {
    case 'E':
      return "EVEN";
    case 'O':
      return "ODD";
    default:
      return "NONE";
  }
}

}  // namespace

std::string output_file_directory(const std::string& port_path) {
  const size_t last = port_path.rfind('\\');
  std::string directory = last == std::string::npos ? port_path : port_path.substr(0, last);
  if (directory.size() == 2) directory += '\\';
  return directory;
}

bool apply_settings_assignments(const std::vector<std::string>& assignments,
                                InstallSettings& record, bool* create_output_file,
                                std::string* error) {
  *create_output_file = false;
  // The value given for each field, the later one winning, and the assignment it came from.
  bool given[stored_field_count] = {};
  std::string values[stored_field_count];
  std::string origins[stored_field_count];
  for (const std::string& assignment : assignments) {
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
    given[field] = true;
    values[field] = assignment.substr(equals + 1);
    origins[field] = assignment;
  }

  InstallSettings next = record;
  for (int field = 0; field < stored_field_count; ++field) {
    if (given[field] && !store_value(field, values[field], next)) {
      *error = "--set " + origins[field] + ": " + stored_field_names[field] + " must be " +
               allowed_values(field);
      return false;
    }
  }
  auto disagree = [&](int field, const std::string& partner) {
    *error = "--set " + origins[field] + ": " + stored_field_names[field] + " must be " +
             settings_field_text(next, field) + " with " + partner;
    return false;
  };

  // The port's kind follows its name; a flag given without a name must fit the name held.
  if (given[port_name]) {
    const PortKind kind = kind_of_port(next.port_name);
    const std::string partner = std::string("port_name ") + next.port_name;
    const uint8_t file_given = next.port_is_file;
    const uint8_t serial_given = next.port_is_serial;
    next.port_is_file = kind.is_file;
    next.port_is_serial = kind.is_serial;
    if (given[port_is_file] && file_given != kind.is_file) return disagree(port_is_file, partner);
    if (given[port_is_serial] && serial_given != kind.is_serial) {
      return disagree(port_is_serial, partner);
    }
  } else {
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

  if (given[device_id]) {
    const DeviceEntry* entry = find_device_entry(next.device_id);
    copy_text(next.device_name, sizeof next.device_name, entry->name);
    copy_text(next.driver_name, sizeof next.driver_name, entry->driver);
  }

  *create_output_file = (given[port_name] || given[port_is_file]) && next.port_is_file == 1;
  record = next;
  return true;
}

bool check_chosen_settings(const InstallSettings& record, std::string* error) {
  for (int field = 0; field < stored_field_count; ++field) {
    const std::string held = settings_field_text(record, field);
    InstallSettings scratch = record;
    // What the screens store is already in upper case: a value the check would change is one
    // they could not have stored.
    if (!store_value(field, held, scratch) || settings_field_text(scratch, field) != held) {
      *error = std::string(stored_field_names[field]) + " holds " + quoted(held) +
               ", which the screens cannot choose: it must be " + allowed_values(field) +
               (field == gss_dir || field == port_name ? ", in upper case" : "");
      return false;
    }
  }
  if (!flags_fit_port(record) || (record.port_is_file == 1 && record.port_is_serial == 1)) {
    *error = std::string("port_is_file ") + std::to_string(record.port_is_file) +
             " and port_is_serial " + std::to_string(record.port_is_serial) +
             " do not fit port_name " + quoted(record.port_name) +
             ": port_is_file can be 1 only with an output file and port_is_serial only with "
             "COM1, COM2, COM3 or COM4, never both";
    return false;
  }
  if (record.parity_letter != record.parity_name[0]) {
    *error = std::string("parity_letter holds ") + quoted(std::string(1, record.parity_letter)) +
             ", which does not fit parity_name " + quoted(record.parity_name) +
             ": it must be the name's first letter";
    return false;
  }
  if (pens_for_count(record.pen_count) != record.pens_text) {
    *error = std::string("pens_text holds ") + quoted(record.pens_text) +
             ", which does not fit pen_count " + std::to_string(record.pen_count) +
             ": it must be " + pens_for_count(record.pen_count);
    return false;
  }
  return true;
}

bool check_settings_file(const std::string& contents, std::string* error) {
  InstallSettings record{};
  parse_settings_into(contents, record);
  return check_chosen_settings(record, error);
}

}  // namespace razadaruz
