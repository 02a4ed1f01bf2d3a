#include "settings/install_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dostext/dos_text.h"
#include "host/host_files.h"
#include "host/text_helpers.h"

namespace razadaruz {

InstallSettings settings;
std::string settings_file_path = settings_file_name;

namespace {

constexpr int field_count = settings_field_count;

SettingsField text_field(char* buffer, size_t size, const char* default_text) {
  return SettingsField{FieldKind::text, buffer,       size - 1, nullptr, nullptr,
                       false,           default_text, 0,        0};
}

SettingsField integer_field(int16_t* number, int16_t default_number) {
  return SettingsField{FieldKind::integer, nullptr, 0, number, nullptr, false, nullptr,
                       default_number,     0};
}

SettingsField character_field(char* character, char default_character) {
  return SettingsField{FieldKind::character, nullptr, 0, nullptr, character, false, nullptr, 0,
                       default_character};
}

SettingsField flag_field(uint8_t* flag) {
  SettingsField field = character_field(reinterpret_cast<char*>(flag), '\0');
  field.flag = true;
  return field;
}

// The seventeen lines of the file, in order.
void settings_fields(InstallSettings& s, SettingsField (&fields)[field_count]) {
  const SettingsField all[field_count] = {
      text_field(s.gss_dir, sizeof s.gss_dir, "C:\\LQ50\\GSS"),
      integer_field(&s.device_id, default_device_id),
      text_field(s.port_name, sizeof s.port_name, "LPT1"),
      text_field(s.orientation, sizeof s.orientation, "LANDSCAPE"),
      text_field(s.paper_size, sizeof s.paper_size, "A"),
      integer_field(&s.pen_count, 0),
      text_field(s.pens_text, sizeof s.pens_text, "N/A"),
      text_field(s.form_feed, sizeof s.form_feed, "ON"),
      text_field(s.xon_xoff, sizeof s.xon_xoff, "OFF"),
      text_field(s.parity_name, sizeof s.parity_name, "NONE"),
      integer_field(&s.baud_rate, 9600),
      character_field(&s.parity_letter, 'N'),
      integer_field(&s.data_bits, 8),
      integer_field(&s.stop_bits, 1),
      character_field(&s.boot_drive, 'C'),
      flag_field(&s.port_is_file),
      flag_field(&s.port_is_serial),
  };
  std::memcpy(fields, all, sizeof all);
}

void set_default(const SettingsField& field) {
  switch (field.kind) {
    case FieldKind::text:
      copy_text(field.text, field.capacity + 1, field.default_text);
      break;
    case FieldKind::integer:
      *field.number = field.default_number;
      break;
    case FieldKind::character:
      *field.character = field.default_character;
      break;
  }
}

// The file's text as it reads in text mode: each line end, of whichever kind, one line feed,
// the content ended by 1Ah.
std::string text_of(const std::string& contents) {
  std::string text;
  text.reserve(contents.size());
  DosTextReader reader = dos_text_reader(contents);
  for (std::string line; read_text_line(reader, &line);)
    text += line;
  return text;
}

// How a reading takes a NUL byte.
enum class NulByte {
  parts_words,  // as a blank: a text field ends at its first NUL, so a word cannot hold one
  in_word,      // as a byte of the word it stands in, for a check of the file
};

// Blanks, tabs and line ends part the words of the file, and a NUL byte when `nul` says so.
bool is_separator(char c, NulByte nul) {
  return c == ' ' || c == '\t' || c == '\n' || (c == '\0' && nul == NulByte::parts_words);
}

// Where the word that starts at `start` of `text` ends.
size_t word_end(const std::string& text, size_t start, NulByte nul) {
  size_t end = start;
  while (end < text.size() && !is_separator(text[end], nul))
    ++end;
  return end;
}

// The outcome of reading one field.
enum class ReadOutcome { read, unparsable, end_of_file };

// Reads one field at `position` of `text`, moving on past what it used, and gives in `word`
// the bytes the field was read from: a character's byte, or the whole word where a text or a
// number starts.
ReadOutcome read_field(const SettingsField& field, const std::string& text, size_t& position,
                       NulByte nul, std::string* word) {
  if (field.kind == FieldKind::character) {
    while (position < text.size() && text[position] == '\n')
      ++position;
    if (position >= text.size()) return ReadOutcome::end_of_file;
    word->assign(1, text[position]);
    *field.character = text[position++];
    return ReadOutcome::read;
  }
  while (position < text.size() && is_separator(text[position], nul))
    ++position;
  if (position >= text.size()) return ReadOutcome::end_of_file;
  const size_t end = word_end(text, position, nul);
  word->assign(text, position, end - position);
  if (field.kind == FieldKind::text) {
    // The whole word is taken; what passes the field's capacity is cut off.
    const size_t length = std::min(word->size(), field.capacity);
    word->copy(field.text, length);
    field.text[length] = '\0';
    position = end;
    return ReadOutcome::read;
  }
  size_t digits = position;
  const bool negative = text[digits] == '-';
  if (text[digits] == '-' || text[digits] == '+') ++digits;
  if (digits >= text.size() || text[digits] < '0' || text[digits] > '9') {
    return ReadOutcome::unparsable;  // nothing used: the next field reads from here
  }
  long value = 0;
  bool fits = true;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    // Past the range of a 16-bit number the digits are still used up, the value is not.
    if (value <= 32768) value = value * 10 + (text[digits] - '0');
    if (value > 32768) fits = false;
  }
  position = digits;
  if (negative) value = -value;
  if (!fits || value < INT16_MIN || value > INT16_MAX) return ReadOutcome::unparsable;
  *field.number = static_cast<int16_t>(value);
  return ReadOutcome::read;
}

// Reads the stored fields of a settings file's `contents` into `into`, taking a NUL byte as
// `nul` says, and gives each field's word in `words`; a field past the end of the file takes
// its default and an empty word.
void read_fields(const std::string& contents, NulByte nul, InstallSettings& into,
                 std::string (&words)[field_count]) {
  SettingsField fields[field_count];
  settings_fields(into, fields);
  const std::string text = text_of(contents);
  size_t position = 0;
  bool ended = false;
  for (int index = 0; index < field_count; ++index) {
    words[index].clear();
    if (!ended &&
        read_field(fields[index], text, position, nul, &words[index]) == ReadOutcome::end_of_file) {
      ended = true;
    }
    if (ended) set_default(fields[index]);
  }
}

}  // namespace

SettingsField settings_field(InstallSettings& record, int index) {
  SettingsField fields[field_count];
  settings_fields(record, fields);
  return fields[index];
}

std::string settings_field_text(const InstallSettings& record, int index) {
  // The field is only read.
  const SettingsField field = settings_field(const_cast<InstallSettings&>(record), index);
  switch (field.kind) {
    case FieldKind::text:
      return field.text;
    case FieldKind::integer:
      return std::to_string(*field.number);
    case FieldKind::character:
      return field.flag ? std::to_string(*field.character) : std::string(1, *field.character);
  }
  return "";
}

void parse_settings(const std::string& contents) {
  parse_settings_into(contents, settings);
  resolve_device();
}

void parse_settings_into(const std::string& contents, InstallSettings& into) {
  std::string words[field_count];
  read_fields(contents, NulByte::parts_words, into, words);
}

void read_settings_words(const std::string& contents, InstallSettings& into,
                         std::string (&words)[settings_field_count]) {
  read_fields(contents, NulByte::in_word, into, words);
}

void load_settings() {
  std::string contents;
  if (read_host_file(settings_file_path, &contents)) {
    parse_settings(contents);
    return;
  }
  SettingsField fields[field_count];
  settings_fields(settings, fields);
  for (const SettingsField& field : fields)
    set_default(field);
  resolve_device();
}

std::string settings_file_contents() {
  SettingsField fields[field_count];
  settings_fields(settings, fields);
  std::string contents;
  for (const SettingsField& field : fields) {
    switch (field.kind) {
      case FieldKind::text:
        contents += field.text;
        break;
      case FieldKind::integer:
        contents += std::to_string(*field.number);
        break;
      case FieldKind::character:
        contents += *field.character;
        break;
    }
    contents += "\r\n";
  }
  return contents;
}

bool save_settings(std::string* error) {
  return replace_host_file(settings_file_path, settings_file_contents(),
                           settings_file_path + ".tmp", error);
}

std::string boot_drive_file(const InstallSettings& install, const char* name) {
  return std::string(1, install.boot_drive) + ":\\" + name;
}

std::string boot_file(const char* name) {
  return boot_drive_file(settings, name);
}

void resolve_device() {
  const DeviceEntry* entry = find_device_entry(settings.device_id);
  if (entry == nullptr) {
    settings.device_id = default_device_id;
    entry = find_device_entry(default_device_id);
  }
  copy_text(settings.device_name, sizeof settings.device_name, entry->name);
  copy_text(settings.driver_name, sizeof settings.driver_name, entry->driver);
}

}  // namespace razadaruz
