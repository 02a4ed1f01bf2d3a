/*
 * Decides which values a stored settings field may take and writes an accepted one into the
 * record. store_chosen_value upper-cases the text, has choosable test it against the word lists or
 * the path and port checks, and then writes it through the SettingsField that settings_field
 * gives; device ids go through the catalogue instead. allowed_values draws on the same word lists,
 * so messages and checks agree for those fields. The conversions to partner values at the end
 * change no record; applying them is left to the caller.
 */
#include "settings/field_choices.h"

#include "drives/dos_paths.h"
#include "host/text_helpers.h"
#include "settings/device_catalogue.h"

namespace razadaruz {

using namespace stored_field;

// The order must match stored_field::Index and the field table behind settings_field, since one
// index serves all three. A name left out would leave a null pointer at the end without a compile
// error.
const char* const stored_field_names[stored_field_count] = {
    "gss_dir",   "device_id", "port_name",  "orientation",  "paper_size",     "pen_count",
    "pens_text", "form_feed", "xon_xoff",   "parity_name",  "baud_rate",      "parity_letter",
    "data_bits", "stop_bits", "boot_drive", "port_is_file", "port_is_serial",
};

namespace {

// Whether `path` (upper case) is a full directory path the drives can enter or make: a drive
// letter, ":" and "\", then levels DOS can name. Empty levels are passed over and "." and
// ".." are understood, as on the drives.
bool is_full_directory_path(const std::string& path) {
  // The shortest full path is "C:\", three characters; the check also makes the reads of path[0]
  // to path[2] valid.
  if (path.size() < 3 || path.size() > path_capacity) return false;
  if (path[0] < 'A' || path[0] > 'Z' || path[1] != ':' || path[2] != '\\') return false;
  size_t start = 3;
  // "C:\" yields one empty level, which passes; "C:\LQ50\GSS" yields LQ50 and GSS.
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
  // "C:\OUT.PLT" is checked as the directory "C:\" and the name OUT.PLT.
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
  // The lists are static, so the returned pointers stay valid after the call. Their words must be
  // in upper case to match, because the value is upper-cased first.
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

// The ids of the catalogue's devices, class by class: "101 to 120, 201 to 264, ...".
std::string device_id_ranges() {
  std::vector<std::string> ranges;
  for (int number = 1; number <= 4; ++number) {
    const DeviceClass& devices = device_class(number);
    const int first = devices.base_id + 1;
    const int last = devices.base_id + device_count(devices);
    // A class with a single device gives just its id: with base id 400 and one device, "401" and
    // not "401 to 401".
    ranges.push_back(first == last ? std::to_string(first)
                                   : std::to_string(first) + " to " + std::to_string(last));
  }
  return list_of(ranges);
}

}  // namespace

std::string allowed_values(int field) {
  if (const std::vector<std::string>* words = word_choices(field)) return list_of(*words);
  switch (field) {
    case gss_dir:
      // The 199 is written out here and in the port text, so both must follow path_capacity when
      // that changes.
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

namespace {

// The device id that `text` spells in plain decimal, when it names a device of the catalogue.
bool parse_device_id(const std::string& text, int16_t* id) {
  // Allows no sign, blank or leading zero, so "0101" is refused; five digits at most keep the sum
  // within a long.
  if (text.empty() || text.size() > 5 || text[0] < '1' || text[0] > '9') return false;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Must come before the narrowing: 65637 would otherwise turn into 101 and be taken for a
  // printer.
  if (value > INT16_MAX) return false;
  const DeviceEntry* entry = find_device_entry(static_cast<int16_t>(value));
  // A base id such as 200 finds the placeholder row, whose empty name marks it as no device.
  if (entry == nullptr || entry->name[0] == '\0') return false;
  *id = static_cast<int16_t>(value);
  return true;
}

// The number a listed value spells, its digits already checked.
int16_t listed_number(const std::string& digits) {
  int value = 0;
  for (const char c : digits)
    value = value * 10 + (c - '0');
  // The largest listed number is 9600, so the result fits 16 bits.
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

}  // namespace

std::string list_of(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

bool store_chosen_value(int field, const std::string& given, InstallSettings& record) {
  const std::string value = upper_case_ascii(given);
  if (!choosable(field, value)) return false;
  // Handled apart because choosable lets any text through for device_id. parse_device_id writes
  // only after all its checks, so a refused id leaves the record alone.
  if (field == device_id) return parse_device_id(value, &record.device_id);
  const SettingsField place = settings_field(record, field);
  switch (place.kind) {
    case FieldKind::text:
      // capacity leaves out the terminator, so 1 is added to give the whole buffer size.
      copy_text(place.text, place.capacity + 1, value.c_str());
      return true;
    case FieldKind::integer:
      *place.number = listed_number(value);
      return true;
    // A flag is stored as the number 0 or 1, not as its digit: '1' - '0' = 1. Other characters are
    // stored as they are.
    case FieldKind::character:
      *place.character = place.flag ? static_cast<char>(value[0] - '0') : value[0];
      return true;
  }
  return false;
}

PortKind kind_of_port(const char* name) {
  if (is_serial_port(name)) return PortKind{0, 1};
  if (is_parallel_port(name)) return PortKind{0, 0};
  // Whatever is not recognised counts as a file, even "LPT4" or an empty name; the path itself is
  // not checked here.
  return PortKind{1, 0};
}

std::string pens_for_count(int16_t count) {
  return count == 0 ? "N/A" : std::to_string(count);
}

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

std::string output_file_directory(const std::string& port_path) {
  const size_t last = port_path.rfind('\\');
  std::string directory = last == std::string::npos ? port_path : port_path.substr(0, last);
  // Two characters left mean the bare drive, as from "C:\OUT.PLT"; without the backslash, "C:"
  // would mean the drive's current directory in DOS.
  if (directory.size() == 2) directory += '\\';
  return directory;
}

}  // namespace razadaruz
