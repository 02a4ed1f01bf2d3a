// Any bytes as a settings file to check and as --set assignments, one a line. The part before
// the first FFh byte is the file, the part after it the assignments (without an FFh byte the
// whole input is both); the assignments apply to the record of the file when the check takes
// it, otherwise to the defaults.
//
// A file the check takes is written again as the same record, which the check takes too, and
// its fields given as --set values make that record. Assignments that are refused say why and
// leave the record as it was; assignments that are taken give each field named its value in
// upper case, and the record they make is written into a settings file that the check takes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/text_helpers.h"
#include "settings/install_settings.h"
#include "settings/settings_fields.h"

namespace razadaruz {
namespace {

constexpr int port_is_file_field = 15;
constexpr int port_is_serial_field = 16;

std::string fields_text(const InstallSettings& record) {
  std::string text;
  for (int field = 0; field < stored_field_count; ++field) {
    text += std::string("\n  ") + stored_field_names[field] + " " +
            escaped(settings_field_text(record, field));
  }
  return text;
}

// The field of `record` that differs from `other`, or -1; the port's flags count only when
// `with_flags` says so.
int differing_field(const InstallSettings& record, const InstallSettings& other, bool with_flags) {
  for (int field = 0; field < stored_field_count; ++field) {
    if (!with_flags && (field == port_is_file_field || field == port_is_serial_field)) continue;
    if (settings_field_text(record, field) != settings_field_text(other, field)) return field;
  }
  return -1;
}

// The file the screens would save for `record`.
std::string file_of(const InstallSettings& record) {
  settings = record;
  return settings_file_contents();
}

InstallSettings record_of(const std::string& contents) {
  InstallSettings record{};
  parse_settings_into(contents, record);
  return record;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A file the check takes: written again it is the same record, taken again; its fields as
// --set values on the defaults make the record, the port's flags aside where both are 0 (a
// record may hold them so with an output file, which --set port_name makes a file port).
void check_taken_file(const std::string& contents) {
  const InstallSettings record = record_of(contents);
  const std::string written = file_of(record);
  std::string error;
  if (!check_settings_file(written, &error)) {
    fuzz_failure("a settings file the check takes is refused once written again",
                 error + "\nfile: " + escaped(written));
  }
  const int changed = differing_field(record_of(written), record, true);
  if (changed >= 0) {
    fuzz_failure("a settings file the check takes reads back to another record",
                 std::string(stored_field_names[changed]) + fields_text(record));
  }

  std::vector<std::string> assignments;
  for (int field = 0; field < stored_field_count; ++field) {
    if (field == port_is_file_field || field == port_is_serial_field) continue;
    assignments.push_back(std::string(stored_field_names[field]) + "=" +
                          settings_field_text(record, field));
  }
  InstallSettings made = record_of("");
  bool create_output_file = false;
  if (!apply_settings_assignments(assignments, made, &create_output_file, &error)) {
    fuzz_failure("the fields of a settings file the check takes are refused as --set values",
                 error + fields_text(record));
  }
  const bool flags_as_held =
      made.port_is_file == record.port_is_file && made.port_is_serial == record.port_is_serial;
  const int differs = differing_field(made, record, false);
  if (differs >= 0 ||
      (!flags_as_held && (record.port_is_file != 0 || record.port_is_serial != 0))) {
    fuzz_failure("the fields of a settings file as --set values make another record",
                 std::string(differs >= 0 ? stored_field_names[differs] : "the port's flags") +
                     "\nfile:" + fields_text(record) + "\nmade:" + fields_text(made));
  }
}

void check_assignments(const std::vector<std::string>& assignments, InstallSettings record) {
  const InstallSettings before = record;
  bool create_output_file = false;
  std::string error;
  std::string given;
  for (const std::string& assignment : assignments)
    given += "\n  " + escaped(assignment);
  if (!apply_settings_assignments(assignments, record, &create_output_file, &error)) {
    const int changed = differing_field(record, before, true);
    if (error.empty() || changed >= 0 || std::strcmp(record.device_name, before.device_name) != 0) {
      fuzz_failure("refused assignments changed the record or gave no reason",
                   (changed >= 0 ? std::string(stored_field_names[changed]) : error) + given);
    }
    return;
  }
  // The last value given for each field is what it holds, in upper case.
  for (const std::string& assignment : assignments) {
    const size_t equals = assignment.find('=');
    const std::string name = assignment.substr(0, equals);
    std::string last;
    for (const std::string& other : assignments) {
      if (other.compare(0, equals + 1, name + "=") == 0) last = other.substr(equals + 1);
    }
    for (int field = 0; field < stored_field_count; ++field) {
      if (name == stored_field_names[field] &&
          settings_field_text(record, field) != upper_case_ascii(last)) {
        fuzz_failure("a field taken from --set does not hold its value in upper case",
                     name + " holds " + escaped(settings_field_text(record, field)) + given);
      }
    }
  }
  if (create_output_file && record.port_is_file != 1) {
    fuzz_failure("an output file is to be created for a port that is none",
                 escaped(record.port_name) + given);
  }
  const std::string written = file_of(record);
  if (!check_settings_file(written, &error)) {
    fuzz_failure("a record made by --set values is refused once written as a settings file",
                 error + given + "\nfile: " + escaped(written));
  }
  const int changed = differing_field(record_of(written), record, true);
  if (changed >= 0) {
    fuzz_failure("a record made by --set values reads back to another one",
                 std::string(stored_field_names[changed]) + given);
  }
  if (std::strcmp(record.device_name, "") == 0 || std::strcmp(record.driver_name, "") == 0) {
    fuzz_failure("a record made by --set values names no device", given);
  }
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t parting = input.find('\xFF');
  const std::string file = input.substr(0, parting);
  const std::string assignments = parting == std::string::npos ? input : input.substr(parting + 1);

  std::string error;
  InstallSettings base = record_of("");
  settings = base;
  resolve_device();
  base = settings;
  if (check_settings_file(file, &error)) {
    check_taken_file(file);
    settings = record_of(file);
    resolve_device();
    base = settings;
  } else if (error.empty()) {
    fuzz_failure("the check refused a settings file without a reason", escaped(file));
  }
  check_assignments(lines_of(assignments), base);
  return 0;
}
