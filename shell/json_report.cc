#include "shell/json_report.h"

#include "dostext/cp437.h"
#include "drives/dos_drives.h"
#include "drives/overlay_folder_drive.h"
#include "host/json_text.h"
#include "host/text_helpers.h"
#include "shell/run_report.h"

namespace razadaruz {

namespace {

// Whether a step that ended as `kind` changed a file (a dry run: would change it).
bool changes_a_file(ChangeKind kind) {
  return kind != ChangeKind::unchanged && kind != ChangeKind::failed &&
         kind != ChangeKind::declined && kind != ChangeKind::absent;
}

// A step as a word for programs, from the step as the user knows it.
const char* step_kind(const std::string& step) {
  if (step.rfind("backup of ", 0) == 0) return "backup";
  if (step.rfind("copy of ", 0) == 0) return "copy";
  if (step == "directory") return "directory";
  if (step == "output file") return "output_file";
  if (step == "settings file") return "settings_file";
  if (step.rfind("removal of ", 0) == 0) return "removal";
  return "file";
}

// How a step ended, or for a dry run how it would end.
std::string outcome(ChangeKind kind, bool dry_run) {
  if (!dry_run) return change_kind_name(kind);
  switch (kind) {
    case ChangeKind::written:
      return "would_write";
    case ChangeKind::failed:
      return "would_fail";
    case ChangeKind::declined:
      return "would_decline";
    case ChangeKind::removed:
      return "would_remove";
    case ChangeKind::unchanged:
    case ChangeKind::absent:
      break;
  }
  return change_kind_name(kind);
}

void optional_string(JsonWriter* json, const char* key, const std::string& utf8) {
  json->key(key);
  if (utf8.empty()) {
    json->null();
  } else {
    json->string(utf8);
  }
}

// The folder or disk image that is drive `drive`; null when no host path is the drive.
void container(JsonWriter* json, int drive) {
  if (drive < 0 || drive >= drive_count) return json->null();
  const bool image = is_image_drive(drive);
  const std::string& path = image ? image_drive_file(drive) : drive_host_folder(drive);
  if (path.empty()) return json->null();
  const bool overlay = !image && is_overlay_drive(drive);
  json->begin_object();
  json->key("type");
  json->string(image ? "image" : overlay ? "overlay" : "folder");
  json->key("host_path");
  json->string(utf8_from_host_text(path));
  if (overlay) {
    // The folder the overlay shows beneath it, which the run never writes.
    json->key("beneath");
    json->string(utf8_from_host_text(overlay_base(drive)));
  }
  if (image) {
    json->key("format");
    json->string(image_drive_format(drive));
  }
  json->end_object();
}

int drive_of(const std::string& dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != ':' || !is_ascii_letter(dos_path[0])) return -1;
  return drive_number_of(dos_path[0]);
}

void setup(JsonWriter* json, const JsonRun& run) {
  json->key("setup");
  json->begin_object();
  json->key("emulator");
  if (run.setup != nullptr) {
    json->string(emulator_name(run.setup->emulator));
  } else {
    json->null();
  }
  json->key("files");
  json->begin_array();
  if (run.setup != nullptr) {
    for (const std::string& file : run.setup->files)
      json->string(utf8_from_host_text(file));
  }
  json->end_array();
  json->key("notes");
  json->begin_array();
  if (run.setup != nullptr) {
    for (const std::string& note : run.setup->notes)
      json->string(utf8_from_host_text(note));
  }
  json->end_array();
  json->key("drives");
  json->begin_array();
  for (int drive = 0; drive < drive_count; ++drive) {
    const bool image = is_image_drive(drive);
    const std::string& path = image ? image_drive_file(drive) : drive_host_folder(drive);
    if (path.empty()) continue;
    json->begin_object();
    json->key("letter");
    json->string(std::string(1, static_cast<char>('A' + drive)));
    json->key("container");
    container(json, drive);
    json->key("ready");
    json->boolean(drive_failure(std::string(1, static_cast<char>('A' + drive)) + ":\\").empty());
    bool made = false;
    for (const std::string& folder : run.made_folders)
      made = made || folder == path;
    json->key("made");
    json->boolean(made);
    json->end_object();
  }
  json->end_array();
  json->end_object();
}

// `diff` in UTF-8: its two header lines are for people already, the others hold the files'
// lines, which are DOS text.
std::string diff_in_utf8(const std::string& diff) {
  std::string text;
  size_t start = 0;
  for (int line = 0; start < diff.size(); ++line) {
    size_t end = diff.find('\n', start);
    end = end == std::string::npos ? diff.size() : end + 1;
    const std::string_view bytes = std::string_view(diff).substr(start, end - start);
    text += line < 2 ? utf8_from_host_text(bytes) : utf8_from_cp437(bytes);
    start = end;
  }
  return text;
}

void step(JsonWriter* json, const FileChange& change, bool dry_run, const PlannedStep* planned) {
  json->begin_object();
  json->key("kind");
  json->string(step_kind(change.step));
  json->key("step");
  json->string(utf8_from_cp437(change.step));
  optional_string(
      json, "dos_path",
      utf8_from_cp437(change.dos_path.empty() ? "" : dos_path_in_short_form(change.dos_path)));
  // A step that ended before it reached its file (nothing to back up, a failure) names it
  // where its drive can tell, as the text report does.
  std::string host_path = change.host_path;
  if (host_path.empty() && !change.dos_path.empty()) {
    host_path_of(change.dos_path.c_str(), &host_path);
  }
  optional_string(json, "host_path", utf8_from_host_text(host_path));
  json->key("container");
  container(json, drive_of(change.dos_path));
  json->key("outcome");
  json->string(outcome(change.kind, dry_run));
  optional_string(json, "reason", utf8_from_host_text(change.reason));
  if (planned != nullptr) {
    optional_string(json, "diff", diff_in_utf8(planned->diff));
    optional_string(json, "note", utf8_from_host_text(planned->note));
    json->key("before");
    if (planned->text && planned->existed) {
      json->string(utf8_from_cp437(planned->before));
    } else {
      json->null();
    }
    json->key("after");
    if (planned->text) {
      json->string(utf8_from_cp437(planned->after));
    } else {
      json->null();
    }
  }
  json->end_object();
}

void strings(JsonWriter* json, const char* key, const std::vector<std::string>& texts) {
  json->key(key);
  json->begin_array();
  for (const std::string& text : texts)
    json->string(utf8_from_host_text(text));
  json->end_array();
}

}  // namespace

std::string json_report_start(const JsonRun& run, const std::vector<FileChange>& changes,
                              const InstallationPlan* plan) {
  JsonWriter json;
  json.begin_object();
  json.key("format");
  json.number(json_report_format);
  json.key("run");
  json.string(run.run);
  json.key("dry_run");
  json.boolean(run.dry_run);
  setup(&json, run);
  json.key("steps");
  json.begin_array();
  bool changed = false;
  if (plan != nullptr) {
    const std::vector<FileChange> planned = planned_changes(*plan);
    size_t next = 0;
    static const PlannedStep directory;
    for (const PlannedStep& planned_step : plan->steps) {
      // The directories it makes, a level it fails to make, then the step itself.
      const size_t before =
          planned_step.directories.size() + (planned_step.blocked_level.empty() ? 0 : 1);
      for (size_t i = 0; i <= before; ++i) {
        const bool last = i == before;
        step(&json, planned[next], true, last ? &planned_step : &directory);
        changed = changed || changes_a_file(planned[next].kind);
        ++next;
      }
    }
  } else {
    for (const FileChange& change : changes) {
      step(&json, change, false, nullptr);
      changed = changed || changes_a_file(change.kind);
    }
  }
  json.end_array();
  json.key("changed");
  json.boolean(changed);
  // A dry run tells what the screens would tell before the run: nothing about its files yet.
  ReportNotes notes =
      report_notes(plan != nullptr ? std::vector<FileChange>{} : changes, run.setup);
  // Its advice is what the set-up needs once they are written, as the text of a dry run says.
  if (plan != nullptr && run.setup != nullptr) notes.advice = setup_advice_entries(*run.setup);
  strings(&json, "warnings", notes.warnings);
  strings(&json, "advice", notes.advice);
  json.key("exit_status");
  // The writer left the object open: json_report_end closes it.
  return json.text;
}

size_t json_report_end(int exit_status, char* buffer) {
  char digits[12];
  size_t count = 0;
  unsigned value = exit_status < 0 ? 0u : static_cast<unsigned>(exit_status);
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  size_t length = 0;
  while (count > 0)
    buffer[length++] = digits[--count];
  buffer[length++] = '}';
  buffer[length++] = '\n';
  return length;
}

std::string json_report(const JsonRun& run, const std::vector<FileChange>& changes,
                        const InstallationPlan* plan, int exit_status) {
  char end[16];
  const size_t length = json_report_end(exit_status, end);
  return json_report_start(run, changes, plan) + std::string(end, length);
}

}  // namespace razadaruz
