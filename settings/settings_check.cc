#include "settings/settings_check.h"

#include "host/text_helpers.h"
#include "settings/field_choices.h"

namespace razadaruz {

using namespace stored_field;

namespace {

// The most characters of a value that a message shows.
constexpr size_t shown_length = 40;

// The most characters a number of the settings file takes: "-32768".
constexpr size_t number_capacity = 6;

// `text` quoted for a message, bytes outside printable ASCII shown by their hex value; past
// shown_length characters it is cut, "..." and its length following.
std::string quoted(const std::string& text) {
  if (text.size() <= shown_length) return "\"" + escaped_text(text) + "\"";
  return "\"" + escaped_text(text.substr(0, shown_length)) + "\"... (" +
         std::to_string(text.size()) + " characters)";
}

// The message for the stored field `field` holding `held`.
std::string not_choosable(int field, const std::string& held) {
  return std::string(stored_field_names[field]) + " holds " + quoted(held) +
         ", which the screens cannot choose: it must be " + allowed_values(field) +
         (field == gss_dir || field == port_name ? ", in upper case" : "");
}

// Whether `word`, what the settings file spells for `field`, is one the screens could have
// written there: no longer than the field holds, with no control byte. A character's byte is
// left to the check of its value, since a flag is the byte 00h or 01h.
bool spelled_as_stored(const SettingsField& field, const std::string& word) {
  if (field.kind == FieldKind::character) return true;
  const size_t capacity = field.kind == FieldKind::text ? field.capacity : number_capacity;
  if (word.size() > capacity) return false;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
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

// check_chosen_settings, each field's word in `words` (what the file spells for it, one a
// stored field; null for a record alone) checked before its value.
bool check_record(const InstallSettings& record, const std::string* words, std::string* error) {
  for (int field = 0; field < stored_field_count; ++field) {
    InstallSettings scratch = record;
    if (words != nullptr && !spelled_as_stored(settings_field(scratch, field), words[field])) {
      *error = not_choosable(field, words[field]);
      return false;
    }
    const std::string held = settings_field_text(record, field);
    // What the screens store is already in upper case: a value the check would change is one
    // they could not have stored.
    if (!store_chosen_value(field, held, scratch) || settings_field_text(scratch, field) != held) {
      *error = not_choosable(field, held);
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

}  // namespace

bool check_chosen_settings(const InstallSettings& record, std::string* error) {
  return check_record(record, nullptr, error);
}

bool check_settings_file(const std::string& contents, std::string* error) {
  InstallSettings record{};
  std::string words[settings_field_count];
  read_settings_words(contents, record, words);
  return check_record(record, words, error);
}

}  // namespace razadaruz
