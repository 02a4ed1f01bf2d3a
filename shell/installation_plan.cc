#include "shell/installation_plan.h"

#include <algorithm>
#include <cerrno>

#include "dostext/dos_text.h"
#include "dostext/unified_diff.h"
#include "drives/dos_drives.h"
#include "host/text_helpers.h"
#include "records/host_changes.h"
#include "records/step_obstacles.h"
#include "settings/field_choices.h"
#include "settings/install_settings.h"
#include "shell/startup_backup.h"
#include "writers/cgi_cfg.h"
#include "writers/startup_file.h"
#include "writers/startup_files.h"

namespace razadaruz {

namespace {

std::string host_path_or_none(const std::string& dos_path) {
  std::string host_path;
  host_path_of(dos_path.c_str(), &host_path);
  // Every step of the plan writes its file: on an overlay drive, into the overlay.
  return written_host_path(dos_path, host_path);
}

// The lines of `text` without their line ends, each ended by a line feed.
std::string plain_lines(const std::string& text) {
  std::string lines;
  for (const std::string_view line : text_lines(text)) {
    lines += line;
    lines += '\n';
  }
  return lines;
}

}  // namespace

std::string planned_difference(const std::string& dos_path, const std::string* old_contents,
                               const std::string& contents, PlannedStep* step) {
  const std::string label =
      text_for_people(diff_label(dos_path_in_short_form(dos_path), host_path_or_none(dos_path)));
  step->text = true;
  step->existed = old_contents != nullptr;
  step->after = plain_lines(contents);
  if (old_contents == nullptr) {
    step->diff = unified_diff("", contents, absent_file_label, label);
    return lines_for_people(step->diff);
  }
  // The old lines as the writers read them: a carriage return alone ends a line too, and an
  // end-of-file mark ends the text.
  const DosTextReader reader = dos_text_reader(*old_contents);
  std::string old_lines;
  append_dos_lines(old_lines, *old_contents, 0, reader.end);
  step->before = plain_lines(old_lines);
  if (*old_contents == contents) return "";
  if (text_lines(old_lines) == text_lines(contents)) {
    step->note =
        "Only the line ends of " + label +
        (reader.end < old_contents->size() ? ", and the bytes from its end-of-file mark on," : "") +
        " would change.";
    return step->note + "\n";
  }
  step->diff = unified_diff(old_lines, contents, label, label);
  return lines_for_people(step->diff);
}

namespace {

// Whether the DOS file `dos_path` holds `bytes` already: a copy of them would change nothing.
bool holds_already(const std::string& dos_path, const std::string& bytes) {
  std::string old;
  return read_whole_dos_file(dos_path.c_str(), &old) && old == bytes;
}

// Plans steps one after the other, knowing the directories the steps before would make.
struct Planner {
  InstallationPlan plan;
  std::vector<std::string> made;  // directories planned to be made, in their short form

  PlannedStep& add(const std::string& step, const std::string& dos_path,
                   const std::string& source = "") {
    PlannedStep planned;
    planned.step = step;
    planned.dos_path = dos_path;
    planned.source = source;
    plan.steps.push_back(std::move(planned));
    return plan.steps.back();
  }

  // The step would fail: "`what`: `reason`."
  void fail(PlannedStep& step, const std::string& what, const std::string& reason) {
    step.outcome = PlannedOutcome::would_fail;
    step.reason = reason;
    step.difference = text_for_people(what + ": " + reason) + ".\n";
    plan.fails = true;
  }

  // The first level of the directory `directory` at whose name a file stands: the real run
  // fails to make it, and tells so, before it fails `step`.
  void find_blocked_level(PlannedStep& step, const std::string& directory) {
    for (size_t at = 3; at <= directory.size(); ++at) {
      if (at < directory.size() && directory[at] != '\\') continue;
      const std::string level = directory.substr(0, at);
      if (dos_file_exists(level.c_str())) {
        step.blocked_level = level;
        return;
      }
    }
  }

  // The levels of the directory `directory` that neither exist nor are made by a step
  // planned before, outermost first; they are then planned to be made by `step`.
  void make_directories(PlannedStep& step, const std::string& directory) {
    std::string level = directory.substr(0, std::min<size_t>(3, directory.size()));
    size_t at = level.size();
    while (at < directory.size()) {
      const size_t end = std::min(directory.find('\\', at), directory.size());
      if (end > at) {
        if (level.size() > 3) level += '\\';
        level += directory.substr(at, end - at);
        const std::string short_form = dos_path_in_short_form(level);
        if (!dos_entry_exists(level.c_str()) &&
            std::find(made.begin(), made.end(), short_form) == made.end()) {
          step.directories.push_back(level);
          made.push_back(short_form);
        }
      }
      at = end + 1;
    }
  }
};

// The old contents of `dos_path`: null when there is none, or when it cannot be read (then
// the step is planned to fail, `readable` false: the writer would leave the file alone).
const std::string* old_contents_of(const std::string& dos_path, std::string* contents,
                                   bool* readable, Planner* planner, PlannedStep& step) {
  errno = 0;
  if (read_whole_dos_file(dos_path.c_str(), contents)) return contents;
  const int read_error = errno;
  *readable = !dos_entry_exists(dos_path.c_str());
  if (!*readable) {
    planner->fail(
        step,
        dos_path + " cannot be read (" + unreadable_reason(dos_path.c_str(), read_error) + ")",
        "it would not be replaced");
  }
  return nullptr;
}

// A file a writer replaces with `contents` of its old ones, nothing standing in the way of
// `target`; its directory made first when `directory` is given.
void plan_written_file(const char* step_name, const WriteTarget& target,
                       const std::string& directory,
                       std::string (*contents)(const std::string*, const InstallSettings&),
                       Planner* planner) {
  const std::string& path = target.dos_path;
  PlannedStep& step = planner->add(step_name, path);
  // A drive with no disk, or one that cannot be read, would fail the step.
  const std::string failure = drive_failure(path);
  if (!failure.empty()) return planner->fail(step, path + " would not be written", failure);
  std::string old;
  bool readable = true;
  const std::string* old_or_none = old_contents_of(path, &old, &readable, planner, step);
  if (!readable) return;
  const std::string obstacle = write_obstacle(target);
  if (!obstacle.empty()) {
    if (!directory.empty()) planner->find_blocked_level(step, directory);
    return planner->fail(step, path + " would not be written", obstacle);
  }
  if (!directory.empty()) planner->make_directories(step, directory);
  step.difference = planned_difference(path, old_or_none, contents(old_or_none, settings), &step);
  if (step.difference.empty()) step.outcome = PlannedOutcome::would_leave;
}

void plan_output_file(Planner* planner) {
  if (dos_file_exists(settings.port_name)) {
    planner->add("output file", settings.port_name).outcome = PlannedOutcome::would_leave;
    return;
  }
  PlannedStep& step = planner->add("output file", settings.port_name);
  const std::string obstacle = write_obstacle(WriteTarget{settings.port_name, "", true});
  if (!obstacle.empty()) {
    return planner->fail(
        step, std::string("The output file ") + settings.port_name + " would not be created",
        obstacle);
  }
  planner->make_directories(step, output_file_directory(settings.port_name));
  step.difference =
      "Would create the output file " + dos_path_with_host_path(settings.port_name) + ".\n";
}

void plan_backups(Planner* planner) {
  for (const StartupFileRow* row : startup_files_in_menu_order()) {
    const std::string source = boot_file(row->name);
    const std::string backup = boot_file(row->backup_name);
    PlannedStep& step = planner->add(std::string("backup of ") + row->name, backup, source);
    const std::string failure = drive_failure(source);
    if (!failure.empty()) {
      planner->fail(step, source + " would not be backed up", failure);
    } else if (dos_entry_exists(source.c_str()) && !dos_file_exists(source.c_str())) {
      planner->fail(step, source + " would not be backed up", "it is not a file");
    } else if (!dos_file_exists(source.c_str())) {
      step.outcome = PlannedOutcome::nothing_to_do;
      step.reason = "it does not exist";
      step.difference = text_for_people(source) + " does not exist: it would not be backed up.\n";
    } else if (const std::string obstacle = write_obstacle(WriteTarget{backup, "", false});
               !obstacle.empty()) {
      planner->fail(step, source + " would not be backed up", obstacle);
    } else if (std::string contents; read_whole_dos_file(source.c_str(), &contents) &&
                                     holds_already(backup, backup_text(contents))) {
      step.outcome = PlannedOutcome::would_leave;
    } else {
      step.difference = "Would copy " + text_for_people(source) + " to " +
                        dos_path_with_host_path(backup) + ".\n";
    }
  }
}

void plan_copies(const std::string& source_dir, Planner* planner) {
  for (const std::string& file :
       {std::string(settings.base_driver_file), std::string(settings.driver_name) + ".SYS"}) {
    const std::string source = join_dos_path(source_dir, file);
    const std::string destination = join_dos_path(settings.gss_dir, file);
    PlannedStep& step = planner->add("copy of " + file, destination, source);
    const std::string obstacle = write_obstacle(WriteTarget{destination, "", true});
    // The GSS files directory is made before either source is read, once for both.
    if (obstacle.empty()) planner->make_directories(step, settings.gss_dir);
    if (!obstacle.empty() && file == settings.base_driver_file) {
      planner->find_blocked_level(step, settings.gss_dir);
    }
    // A source that cannot be read would fail the copy.
    std::string bytes;
    errno = 0;
    if (!read_whole_dos_file(source.c_str(), &bytes)) {
      planner->fail(step,
                    source + " cannot be read (" + unreadable_reason(source.c_str(), errno) + ")",
                    "it would not be copied");
      continue;
    }
    if (!obstacle.empty()) {
      planner->fail(step, source + " would not be copied", obstacle);
    } else if (same_dos_file(source.c_str(), destination.c_str())) {
      planner->fail(step, source + " would not be copied", "it is the destination itself");
    } else if (holds_already(destination, bytes)) {
      step.outcome = PlannedOutcome::would_leave;
    } else {
      step.difference = "Would copy " + text_for_people(source) + " to " +
                        dos_path_with_host_path(destination) + ".\n";
    }
  }
}

void plan_installation_files(Planner* planner) {
  const std::string temporary = startup_temporary_file(settings.boot_drive);
  for (const StartupFileRow& row : startup_files) {
    plan_written_file(row.name, WriteTarget{boot_file(row.name), temporary, false}, "", row.updated,
                      planner);
  }
  const std::string cgi_cfg = join_dos_path(settings.gss_dir, "CGI.CFG");
  if (!cgi_cfg_fits(settings.gss_dir)) {
    PlannedStep& step = planner->add("CGI.CFG", cgi_cfg);
    return planner->fail(step, cgi_cfg + " would not be written",
                         "the directory's name leaves no room for CGI.CFG");
  }
  plan_written_file(
      "CGI.CFG", WriteTarget{cgi_cfg, "", true}, settings.gss_dir,
      [](const std::string*, const InstallSettings& install) { return cgi_cfg_contents(install); },
      planner);
}

}  // namespace

InstallationPlan plan_scripted_install(const CommandLine& command_line, bool output_file_wanted) {
  Planner planner;
  if (output_file_wanted) plan_output_file(&planner);
  if (command_line.backup) plan_backups(&planner);
  if (!command_line.copy_from.empty()) {
    plan_copies(upper_case_ascii(command_line.copy_from), &planner);
  }
  plan_installation_files(&planner);
  return planner.plan;
}

std::string plan_for_people(const InstallationPlan& plan) {
  // The output file first, then the directories the other steps make, then the differences
  // of the files written, then the copies (the backups among them).
  const auto directories = [](const PlannedStep& step) {
    std::string lines;
    for (const std::string& directory : step.directories) {
      lines += "Would make the directory " + dos_path_with_host_path(directory) + ".\n";
    }
    return lines;
  };
  const auto is_output_file = [](const PlannedStep& step) { return step.step == "output file"; };
  std::string text;
  for (const PlannedStep& step : plan.steps) {
    if (is_output_file(step)) text += directories(step) + step.difference;
  }
  for (const PlannedStep& step : plan.steps) {
    if (!is_output_file(step)) text += directories(step);
  }
  for (const bool copies : {false, true}) {
    for (const PlannedStep& step : plan.steps) {
      if (!is_output_file(step) && step.source.empty() != copies) text += step.difference;
    }
  }
  return text;
}

std::vector<FileChange> planned_changes(const InstallationPlan& plan) {
  std::vector<FileChange> changes;
  for (const PlannedStep& step : plan.steps) {
    for (const std::string& directory : step.directories) {
      changes.push_back(FileChange{ChangeKind::written, "directory", directory,
                                   host_path_or_none(directory), ""});
    }
    if (!step.blocked_level.empty()) {
      changes.push_back(FileChange{ChangeKind::failed, "directory", step.blocked_level,
                                   host_path_or_none(step.blocked_level),
                                   "a file stands at its name"});
    }
    FileChange change{ChangeKind::written, step.step, step.dos_path,
                      step.dos_path.empty() ? step.host_path : host_path_or_none(step.dos_path),
                      step.reason};
    switch (step.outcome) {
      case PlannedOutcome::would_write:
        break;
      case PlannedOutcome::would_leave:
        change.kind = ChangeKind::unchanged;
        break;
      case PlannedOutcome::would_remove:
        change.kind = ChangeKind::removed;
        break;
      case PlannedOutcome::would_fail:
        change.kind = ChangeKind::failed;
        break;
      case PlannedOutcome::nothing_to_do:
        // The real run tells what was not there: a backup's source.
        change.kind = ChangeKind::absent;
        if (!step.source.empty()) change.dos_path = step.source;
        change.host_path = host_path_or_none(change.dos_path);
        break;
    }
    changes.push_back(change);
  }
  return changes;
}

}  // namespace razadaruz
