#include "files/file_copy.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/console.h"
#include "drives/dos_drives.h"
#include "files/current_place.h"
#include "files/directory_check.h"
#include "host/text_helpers.h"
#include "records/step_obstacles.h"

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
  format_into(text, sizeof text, format, arguments);
  va_end(arguments);
  put_text("\r\n");
  set_attribute(highlight_attribute);
  put_text(text);
  put_text("\r\n");
  set_attribute(normal_attribute);
}

// Asks whether to overwrite the destination: Y and Enter go on; N and 0 (F1, F7) do not.
bool may_overwrite(const char* destination) {
  if (unattended()) return true;
  put_text("\r\n");
  set_attribute(highlight_attribute);
  put_format("%s already exists, overwrite it? ", destination);
  const uint8_t key = read_choice("Yes", "YN\r0");
  set_attribute(normal_attribute);
  put_text("\r\n");
  return key == 'Y' || key == key_enter;
}

// Reads up to `size` bytes, as many as there are; gives how many, or -1 on a read error.
long read_fully(DosFileReader* reader, char* buffer, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const long got = read_dos_file(reader, buffer + filled, size - filled);
    if (got < 0) return -1;
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  return static_cast<long>(filled);
}

// The bytes of the file being replaced, read alongside the copy to tell whether the copy
// changes them.
struct OldBytes {
  DosFileReader reader;
  bool open;  // there was an old file, and every byte so far matched
};

// Compares the next `size` bytes of the old file with `data`; at the first difference the old
// file is closed and known to differ.
void match_old_bytes(OldBytes* old, const char* data, size_t size) {
  static char buffer[copy_chunk];
  if (!old->open) return;
  const long got = read_fully(&old->reader, buffer, size);
  if (got != static_cast<long>(size) || std::memcmp(buffer, data, size) != 0) {
    close_dos_file(&old->reader);
    old->open = false;
  }
}

// Moves every byte of `reader` into a new file in place of `destination`; false when a read
// or write fails or the finished file cannot be put in place (the old one then stays), with
// the host's reason in `change`, which otherwise tells whether the bytes changed.
bool copy_bytes(DosFileReader* reader, DosFileReplacement* replacement, OldBytes* old,
                FileChange* change) {
  static char buffer[copy_chunk];
  for (;;) {
    errno = 0;
    const long got = read_dos_file(reader, buffer, sizeof buffer);
    if (got == 0) {
      // The old file was the same when every byte matched and it ends where the copy does.
      char after;
      const bool same = old->open && read_fully(&old->reader, &after, 1) == 0;
      errno = 0;
      if (!finish_dos_file_replacement(replacement)) {
        change->reason = host_reason(errno, "the copy could not be put in place");
        return false;
      }
      change->kind = same ? ChangeKind::unchanged : ChangeKind::written;
      return true;
    }
    if (got < 0) {
      change->reason = "the source cannot be read: " + host_reason(errno, "read error");
      abandon_dos_file_replacement(replacement);
      return false;
    }
    match_old_bytes(old, buffer, static_cast<size_t>(got));
    errno = 0;
    if (!write_dos_file_replacement(replacement, buffer, static_cast<size_t>(got))) {
      change->reason = host_reason(errno, "the copy could not be written");
      abandon_dos_file_replacement(replacement);
      return false;
    }
  }
}

// The steps of the copy up to its outcome, told in `change`; gives whether the file was
// copied.
bool copy_with_report(const char* destination, const char* source, FileChange* change) {
  // The destination and the source are resolved several times; each folder is listed once.
  const LookupScope lookups;
  DosFileReader reader{};
  errno = 0;
  if (!open_dos_file(source, &reader)) {
    change->reason = unreadable_source(source, errno);
    report_line("Could not find %s\r\nCheck that you have specified the right disk to copy from.",
                source);
    return false;
  }
  bool copied = false;
  char root[4];
  std::snprintf(root, sizeof root, "%.3s", destination);
  // The destination's drive stays locked from the overwrite question to the copy's end.
  std::string lock_refusal;
  const ScopedCommandLocks locks({destination}, &lock_refusal);
  if (!locks.locked()) {
    change->reason = lock_refusal;
    report_line("Could not create %s", destination);
  } else if (!check_drive(root)) {
    change->reason = std::string("the drive ") + root + " could not be read";
  } else if (same_dos_file(source, destination)) {
    // Writing a file over itself would destroy it before it is read.
    change->reason = "the source and the destination are the same file";
    report_line("Source and destination are the same file.");
  } else if (const std::string obstacle =
                 write_obstacle_on_a_ready_drive(WriteTarget{destination, "", false});
             !obstacle.empty()) {
    change->reason = obstacle;
    report_line("Could not create %s", destination);
  } else {
    const bool existed = dos_file_exists(destination);
    if (existed && !may_overwrite(destination)) {
      change->kind = ChangeKind::declined;
    } else {
      host_path_of(destination, &change->host_path);
      OldBytes old{};
      old.open = existed && open_dos_file(destination, &old.reader);
      DosFileReplacement replacement{};
      errno = 0;
      if (!begin_dos_file_replacement(destination, nullptr, &replacement)) {
        change->reason = host_reason(errno, "it could not be created");
        report_line("Could not create %s", destination);
      } else {
        copied = copy_bytes(&reader, &replacement, &old, change);
      }
      if (old.open) close_dos_file(&old.reader);
    }
  }
  close_dos_file(&reader);
  return copied;
}

// The last level of the DOS path `path`.
std::string file_name_of(const char* path) {
  const char* backslash = std::strrchr(path, '\\');
  return backslash != nullptr ? backslash + 1 : path;
}

}  // namespace

bool copy_file(const char* destination, const char* source, FileChange* result) {
  const CurrentPlace place = remember_current_place();
  FileChange change{ChangeKind::failed, "copy of " + file_name_of(destination), destination, "",
                    ""};
  const bool copied = copy_with_report(destination, source, &change);
  record_file_change(change);
  if (result != nullptr) *result = change;
  set_attribute(highlight_attribute);
  put_format("\r\n\r\n%s %s %s\r\n", source, copied ? "was copied to" : "was not copied to",
             destination);
  set_attribute(normal_attribute);
  show_status("Press a key to continue.");
  set_attribute(normal_attribute);
  wait_for_key();
  restore_current_place(place);
  return copied;
}

}  // namespace razadaruz
