#include "files/file_copy.h"

#include <cstdarg>
#include <cstdio>

#include "console/console.h"
#include "files/current_place.h"
#include "files/directory_check.h"
#include "platform/dos_drives.h"

namespace razadaruz {

namespace {

// The size of one read and write of the copy.
constexpr size_t copy_chunk = 1 << 16;

// Writes a report line of the copy screen: a blank row, then `format` filled as printf does,
// in the highlight attribute, ended with a line end.
void report_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

void report_line(const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  put_text("\r\n");
  set_attribute(highlight_attribute);
  put_text(text);
  put_text("\r\n");
  set_attribute(normal_attribute);
}

// Asks whether to overwrite the destination: Y and Enter go on; N and 0 (F1, F7) do not.
bool may_overwrite(const char* destination) {
  put_text("\r\n");
  set_attribute(highlight_attribute);
  put_format("%s already exists, overwrite it? ", destination);
  const uint8_t key = read_choice("Yes", "YN\r0");
  set_attribute(normal_attribute);
  put_text("\r\n");
  return key == 'Y' || key == key_enter;
}

// Moves every byte of `reader` into a new file in place of `destination`; false when a read
// or write fails or the finished file cannot be put in place (the old one then stays).
bool copy_bytes(DosFileReader* reader, DosFileReplacement* replacement) {
  static char buffer[copy_chunk];
  for (;;) {
    const long got = read_dos_file(reader, buffer, sizeof buffer);
    if (got == 0) return finish_dos_file_replacement(replacement);
    if (got < 0 || !write_dos_file_replacement(replacement, buffer, static_cast<size_t>(got))) {
      abandon_dos_file_replacement(replacement);
      return false;
    }
  }
}

// The steps of the copy up to its outcome; gives whether the file was copied.
bool copy_with_report(const char* destination, const char* source) {
  DosFileReader reader{};
  if (!open_dos_file(source, &reader)) {
    report_line("Could not find %s\r\nCheck that you have specified the right disk to copy from.",
                source);
    return false;
  }
  bool copied = false;
  char root[4];
  std::snprintf(root, sizeof root, "%.3s", destination);
  if (check_drive(root) == 1) {
    // Writing a file over itself would destroy it before it is read.
    if (same_dos_file(source, destination)) {
      report_line("Source and destination are the same file.");
    } else if (!dos_file_exists(destination) || may_overwrite(destination)) {
      DosFileReplacement replacement{};
      if (!begin_dos_file_replacement(destination, nullptr, &replacement)) {
        report_line("Could not create %s", destination);
      } else {
        copied = copy_bytes(&reader, &replacement);
      }
    }
  }
  close_dos_file(&reader);
  return copied;
}

}  // namespace

int copy_file(const char* destination, const char* source) {
  const CurrentPlace place = remember_current_place();
  const bool copied = copy_with_report(destination, source);
  set_attribute(highlight_attribute);
  put_format("\r\n\r\n%s %s %s\r\n", source, copied ? "was copied to" : "was not copied to",
             destination);
  set_attribute(normal_attribute);
  show_status("Press a key to continue.");
  set_attribute(normal_attribute);
  while (read_key() == 0) {
  }
  restore_current_place(place);
  return copied ? 1 : 0;
}

}  // namespace razadaruz
