// The record of every choice the installer makes, and the settings file that keeps it between
// runs.
#pragma once

#include <cstdint>
#include <string>

#include "settings/device_catalogue.h"

namespace razadaruz {

// Every choice of the installation. Texts are held in fixed buffers, one byte more than their
// capacity for the terminator.
struct InstallSettings {
  // Stored in the settings file, in the order of its lines.
  char gss_dir[200];       // full path of the GSS files directory, upper case
  int16_t device_id;       // catalogue id of the output device
  char port_name[200];     // LPT1 to LPT3, COM1 to COM4, or the full path of an output file
  char orientation[10];    // "LANDSCAPE" or "PORTRAIT"
  char paper_size[3];      // "A" or "A4"
  int16_t pen_count;       // 1 to 8, or 0 for "N/A"
  char pens_text[4];       // "1" to "8" or "N/A"
  char form_feed[4];       // "ON", "OFF" or "N/A"
  char xon_xoff[4];        // "ON" or "OFF"
  char parity_name[5];     // "NONE", "EVEN" or "ODD"
  int16_t baud_rate;       // 9600 down to 75
  char parity_letter;      // 'N', 'E' or 'O'
  int16_t data_bits;       // 7 or 8
  int16_t stop_bits;       // 1 or 2
  char boot_drive;         // 'A' to 'Z': the drive of AUTOEXEC.BAT and CONFIG.SYS
  uint8_t port_is_file;    // 1 when port_name is an output file
  uint8_t port_is_serial;  // 1 when port_name is a COM port
  // Derived, never stored.
  char device_name[device_name_capacity + 1];  // the device's name in the catalogue
  char driver_name[driver_name_capacity + 1];  // the device's driver base name, e.g. EPSONLQC
  char base_driver_file[13];                   // "GSSCGI.SYS", the base GSS driver
};

// The program's one record of the installation.
extern InstallSettings settings;

// The settings file, in the working directory.
inline constexpr char settings_file_name[] = "razadaruz.set";

// The settings file that load_settings reads and save_settings writes: settings_file_name
// unless the command line named another.
extern std::string settings_file_path;

// The file `name` in the root of the boot drive of `install`, such as "C:\CONFIG.SYS".
std::string boot_drive_file(const InstallSettings& install, const char* name);

// The file `name` in the root of the boot drive of the program's `settings`.
std::string boot_file(const char* name);

// The device the settings name when there is no settings file, or when the file names a
// device the catalogue does not hold.
inline constexpr int16_t default_device_id = 105;

// How a stored field is kept in the settings file.
enum class FieldKind {
  text,       // a word
  integer,    // an optionally signed decimal number
  character,  // one character (a flag is its byte, 00h or 01h)
};

// One line of the settings file: where its field is in a record, and what it holds by default.
struct SettingsField {
  FieldKind kind;
  char* text;       // FieldKind::text: the buffer
  size_t capacity;  // its characters without the terminator
  int16_t* number;  // FieldKind::integer
  char* character;  // FieldKind::character
  bool flag;        // a character that is a flag, 00h or 01h
  const char* default_text;
  int16_t default_number;
  char default_character;
};

// The number of stored fields: the lines of the settings file.
inline constexpr int settings_field_count = 17;

// The stored field `index` (0 to 16, its line of the settings file) of `record`.
SettingsField settings_field(InstallSettings& record, int index);

// The stored field `index` of `record` as text: a word, a number, a character, a flag as 0
// or 1.
std::string settings_field_text(const InstallSettings& record, int index);

// Fills the settings from the settings file, or with the defaults when there is none, then
// resolves the device. A field that cannot be parsed keeps the value it held; fields after
// the end of a file cut short take their defaults; a word longer than its field is cut.
void load_settings();

// Fills the settings from `contents`, the bytes of a settings file, as load_settings does.
void parse_settings(const std::string& contents);

// Reads the stored fields from `contents` into `into` as parse_settings does, without
// resolving the device: the record holds what the file says.
void parse_settings_into(const std::string& contents, InstallSettings& into);

// Reads `contents` into `into` as parse_settings_into does, save that a NUL byte is a byte of
// the word it stands in rather than a blank between words, and gives in `words` what the file
// spells for each stored field: the whole word a text or a number is read from (before a text
// is cut to its field), a character's byte, nothing for a field past the end of the file.
// Only a check of the file reads this way: the screens take a settings file as load_settings
// reads it.
void read_settings_words(const std::string& contents, InstallSettings& into,
                         std::string (&words)[settings_field_count]);

// The bytes of the settings file for the current settings: 17 lines ended by CR LF.
std::string settings_file_contents();

// Writes the settings file, replacing the old one safely. Gives false with a reason in
// `error` when it cannot be written.
bool save_settings(std::string* error);

// Sets device_name and driver_name from device_id through the catalogue; an id the catalogue
// does not hold becomes the default device.
void resolve_device();

}  // namespace razadaruz
