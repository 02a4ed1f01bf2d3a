#include "shell/run_report.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

#include "drives/disk_image_drive.h"
#include "drives/dos_drives.h"
#include "drives/dos_paths.h"
#include "host/safe_replacement.h"
#include "host/text_helpers.h"
#include "settings/install_settings.h"
#include "setups/dosbox_conf.h"
#include "shell/complete_installation.h"
#include "shell/setup_editing.h"

namespace razadaruz {

namespace {

// Whether the report tells an uninstall: the changes alone.
bool uninstall_report = false;

// Whether the run left `dos_path` holding what the installer wrote: written now, or found
// already holding those bytes.
bool holds_installers_bytes(const std::vector<FileChange>& changes, const std::string& dos_path) {
  bool holds = false;
  for (const FileChange& change : changes) {
    if (!same_dos_path(change.dos_path, dos_path)) continue;
    holds = change.kind == ChangeKind::written || change.kind == ChangeKind::unchanged;
  }
  return holds;
}

// What a driver file at `dos_path` is, for the warnings.
enum class DriverCheck { device_driver, missing, not_a_driver };

DriverCheck check_driver(const std::string& dos_path) {
  DosFileReader reader{};
  if (!open_dos_file(dos_path.c_str(), &reader)) return DriverCheck::missing;
  unsigned char head[4] = {0, 0, 0, 0};
  long got = 0;
  while (got < 4) {
    const long more = read_dos_file(&reader, head + got, sizeof head - static_cast<size_t>(got));
    if (more <= 0) break;
    got += more;
  }
  close_dos_file(&reader);
  // A device driver begins with the link to the next header, FFFFh:FFFFh for the last one; an
  // EXE-form driver with the "MZ" of an executable.
  const bool device_header =
      got == 4 && head[0] == 0xFF && head[1] == 0xFF && head[2] == 0xFF && head[3] == 0xFF;
  const bool exe_form = got >= 2 && head[0] == 'M' && head[1] == 'Z';
  return device_header || exe_form ? DriverCheck::device_driver : DriverCheck::not_a_driver;
}

// Warnings about the two drivers CONFIG.SYS now loads.
void add_driver_warnings(std::string* report) {
  const std::string config_sys = boot_file("CONFIG.SYS");
  const std::string files[] = {std::string(settings.driver_name) + ".SYS",
                               settings.base_driver_file};
  for (const std::string& file : files) {
    const std::string driver = join_dos_path(settings.gss_dir, file);
    switch (check_driver(driver)) {
      case DriverCheck::device_driver:
        break;
      case DriverCheck::missing:
        *report += "Warning: " + config_sys + " loads " + driver +
                   ", which is not in the GSS files directory " +
                   dos_path_with_host_path(settings.gss_dir) +
                   "; copy it there with Copy GSS Files To Directory.\n";
        break;
      case DriverCheck::not_a_driver:
        *report += "Warning: " + dos_path_with_host_path(driver) + ", which " + config_sys +
                   " loads, is neither a DOS device driver nor an "
                   "EXE-form driver; was the wrong file copied?\n";
        break;
    }
  }
}

// The set-up the drives came from: the files read, the mounts skipped, and what the DOSBox
// family needs so that the files written take effect.
void add_setup_advice(const std::vector<FileChange>& changes, const EmulatorSetup& setup,
                      std::string* report) {
  std::string files;
  for (const std::string& file : setup.files)
    files += (files.empty() ? "" : ", then ") + text_for_people(file);
  *report += std::string("Set-up read (") + emulator_title(setup.emulator) + "): " + files + "\n";
  for (const std::string& note : setup.notes)
    *report += "Note: " + text_for_people(note) + "\n";
  // What makes the lines the installer wrote take effect, once it wrote them.
  if (holds_installers_bytes(changes, boot_file("AUTOEXEC.BAT")) ||
      holds_installers_bytes(changes, boot_file("CONFIG.SYS"))) {
    *report += setup_advice(setup);
  }
}

// Whether a step after `changes[index]` wrote the same file, or found it holding those bytes:
// a failure that a later Complete Installation or copy made good.
bool done_later(const std::vector<FileChange>& changes, size_t index) {
  const FileChange& failed = changes[index];
  for (size_t later = index + 1; later < changes.size(); ++later) {
    const FileChange& change = changes[later];
    if ((change.kind == ChangeKind::written || change.kind == ChangeKind::unchanged) &&
        change.step == failed.step && same_dos_path(change.dos_path, failed.dos_path) &&
        (!failed.dos_path.empty() || change.host_path == failed.host_path)) {
      return true;
    }
  }
  return false;
}

// How many columns `text` takes: its UTF-8 characters.
size_t columns(const std::string& text) {
  size_t count = 0;
  for (const char c : text)
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

// The line of the report for `change`, `tail` after it, within 80 columns where it can be: one
// too long has its host path, and what follows it, on an indented line of its own.
std::string change_line(const FileChange& change, const std::string& tail) {
  const std::string line = "  " + describe_file_change(change) + tail;
  if (columns(line) <= 80 || change.host_path.empty() || change.dos_path.empty()) {
    return line + "\n";
  }
  const std::string dos = "  " + text_for_people(dos_path_in_short_form(change.dos_path));
  const std::string where =
      change.in_image ? "in the disk image " + change.host_path : change.host_path;
  if (line.rfind(dos + " (" + text_for_people(where) + ")", 0) != 0) return line + "\n";
  return dos + "\n      " + line.substr(dos.size() + 1) + "\n";
}

}  // namespace

std::string run_report(const std::vector<FileChange>& changes, const EmulatorSetup* setup) {
  std::string written;
  std::string not_done;
  std::string absent;  // steps that had nothing to work on, told last
  for (size_t index = 0; index < changes.size(); ++index) {
    const FileChange& change = changes[index];
    if ((change.kind == ChangeKind::failed || change.kind == ChangeKind::declined) &&
        done_later(changes, index)) {
      continue;
    }
    switch (change.kind) {
      case ChangeKind::written:
        written += change_line(change, "");
        break;
      case ChangeKind::unchanged:
        break;  // the same bytes again are no change
      case ChangeKind::failed:
        not_done += change_line(
            change,
            ": failed" + (change.reason.empty() ? "" : ": " + text_for_people(change.reason)));
        break;
      case ChangeKind::declined:
        not_done += change_line(change, ": not written, declined");
        break;
      case ChangeKind::removed: {
        FileChange removal = change;
        removal.step.clear();  // "removal of" it says as "removed"
        written += change_line(removal, ": removed");
        break;
      }
      case ChangeKind::absent:
        absent += text_for_people(dos_path_in_short_form(change.dos_path) +
                                  " does not exist: " + change.reason) +
                  ".\n";
        break;
    }
  }
  std::string report = written.empty() ? "This run changed nothing on the host.\n"
                                       : "This run changed on the host:\n" + written;
  if (!not_done.empty()) report += "Not done:\n" + not_done;
  if (!uninstall_report && holds_installers_bytes(changes, boot_file("CONFIG.SYS"))) {
    add_driver_warnings(&report);
  }
  if (!uninstall_report && setup != nullptr) add_setup_advice(changes, *setup, &report);
  return report + absent;
}

namespace {

// The lines of `text` as run_report has them, each told by its beginning; an indented line
// belongs to the advice before it.
ReportNotes notes_of(const std::string& text) {
  ReportNotes notes;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("Warning: ", 0) == 0) {
      notes.warnings.push_back(line.substr(9));
    } else if (line.rfind("Note: ", 0) == 0) {
      notes.notes.push_back(line.substr(6));
    } else if (line.rfind("Set-up read ", 0) == 0) {
      continue;  // the set-up is told on its own
    } else if (line.rfind("    ", 0) == 0 && !notes.advice.empty()) {
      notes.advice.back() += "\n" + line;
    } else {
      notes.advice.push_back(line);
    }
  }
  return notes;
}

}  // namespace

void report_as_uninstall(bool uninstall) {
  uninstall_report = uninstall;
}

ReportNotes report_notes(const std::vector<FileChange>& changes, const EmulatorSetup* setup) {
  std::string text;
  if (!uninstall_report && holds_installers_bytes(changes, boot_file("CONFIG.SYS"))) {
    add_driver_warnings(&text);
  }
  if (!uninstall_report && setup != nullptr) add_setup_advice(changes, *setup, &text);
  return notes_of(text);
}

std::vector<std::string> setup_advice_entries(const EmulatorSetup& setup) {
  if (uninstall_report) return {};
  return notes_of(setup_advice(setup)).advice;
}

std::vector<FileChange> changes_of_the_run_so_far() {
  std::vector<FileChange> changes = recorded_file_changes();
  for (const std::string& image : images_with_changes_not_in_place()) {
    fail_changes(&changes, first_change_not_yet_in_place(), image,
                 "the run ended before the disk image was replaced");
  }
  return changes;
}

std::string report_of_the_run_so_far(const EmulatorSetup* setup) {
  return run_report(changes_of_the_run_so_far(), setup);
}

namespace {

// The kept report: two buffers, the one a signal would write named by `kept_index`, so that
// a signal that comes while the other is being made writes a whole report.
std::string kept_reports[2];
volatile sig_atomic_t kept_index = -1;
const EmulatorSetup* kept_setup = nullptr;
bool kept_as_json = false;
JsonRun kept_json_run;

volatile sig_atomic_t waiting_signal = 0;

void keep_report() {
  const int next = kept_index == 0 ? 1 : 0;
  kept_reports[next] = kept_as_json
                           ? json_report_start(kept_json_run, changes_of_the_run_so_far(), nullptr)
                           : report_of_the_run_so_far(kept_setup);
  kept_index = next;
  if (waiting_signal != 0) {
    // No file is under way between two steps; a disk image whose copy is not yet in place
    // stays as it was, and the report says so.
    remove_pending_temporary_files();
    write_kept_report(STDOUT_FILENO, 128 + waiting_signal);
    _exit(128 + waiting_signal);
  }
}

}  // namespace

void keep_report_for_a_signal(const EmulatorSetup* setup, const JsonRun* json) {
  kept_setup = setup;
  kept_as_json = json != nullptr;
  if (json != nullptr) kept_json_run = *json;
  keep_report();
  on_recorded_file_change(keep_report);
}

namespace {

bool write_bytes(int fd, const char* bytes, size_t left) {
  while (left > 0) {
    const ssize_t put = ::write(fd, bytes, left);
    if (put <= 0) return false;
    bytes += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

void write_kept_report(int fd, int exit_status) {
  const int index = kept_index;
  if (index < 0) return;
  if (!write_bytes(fd, kept_reports[index].data(), kept_reports[index].size())) return;
  if (kept_as_json) {
    char end[16];
    write_bytes(fd, end, json_report_end(exit_status, end));
  }
}

void end_once_the_record_tells(int signal_number) {
  waiting_signal = signal_number;
}

int signal_waiting_for_the_record() {
  return waiting_signal;
}

bool print_all(const std::string& text, std::FILE* stream) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && written && std::ferror(stream) == 0;
}

int final_exit_status(int status, bool installation_incomplete, bool report_printed) {
  if (status != 0) return status;
  if (installation_incomplete) return 3;
  return report_printed ? 0 : 1;
}

}  // namespace razadaruz
