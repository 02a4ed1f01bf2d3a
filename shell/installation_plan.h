// The plan of an installation without the screens: each step it would take, in the order the
// real run takes them (the output file, the backups, the copies, then CONFIG.SYS, AUTOEXEC.BAT
// and CGI.CFG), with its target, the directories it would make first, the difference it would
// make or the reason it would fail. --dry-run prints it; the real run carries out the same
// steps, so a dry run promises what the real run does and no more.
#pragma once

#include <string>
#include <vector>

#include "records/host_changes.h"
#include "shell/command_line.h"

namespace razadaruz {

// What a planned step would come to.
enum class PlannedOutcome {
  would_write,    // the target would get new bytes (or be made, or be copied to)
  would_leave,    // the target already holds what the step would write
  would_remove,   // the target (a file, an empty directory) would be removed
  would_fail,     // the step would fail: `reason` says why, in words
  nothing_to_do,  // there is nothing to work on: `reason` says what is missing
};

// One step of the plan.
struct PlannedStep {
  std::string step;       // as the report names it: "CONFIG.SYS", "backup of CONFIG.SYS", ...
  std::string dos_path;   // the file the step writes, a full DOS path
  std::string host_path;  // for a file outside the drives (the emulator's configuration), its
                          // path on the host, `dos_path` empty
  std::string source;     // the file a copy or a backup reads; empty for the other steps
  PlannedOutcome outcome = PlannedOutcome::would_write;
  std::string reason;                    // for would_fail and nothing_to_do
  std::vector<std::string> directories;  // the levels the step would make first, outermost first
  std::string blocked_level;             // a level the step would fail to make first, a file
                                         // standing at its name
  std::string difference;                // what --dry-run prints of the step, escaped for people
  // For a file of text the step writes, as a program's report tells it: its lines before (when
  // it exists) and after, each ended by a line feed, as DOS text; their difference in the form
  // of diff -u (its headers escaped for people, its lines as they are); `note` for a change of
  // the line ends alone, escaped for people.
  bool text = false;
  bool existed = false;
  std::string before;
  std::string after;
  std::string diff;
  std::string note;
};

// The plan of a run.
struct InstallationPlan {
  std::vector<PlannedStep> steps;
  bool fails = false;  // whether a step would fail: the real run's status would be 3
};

// What --dry-run shows of one file: the difference between what it holds (`old_contents`,
// null when there is none) and `contents`, escaped for people; one line when only the line
// ends would change; empty when it holds them already. Keeps the texts in `step` for a
// program's report.
std::string planned_difference(const std::string& dos_path, const std::string* old_contents,
                               const std::string& contents, PlannedStep* step);

// Plans the run that `command_line` asks for, on the settings prepared and the drives set up;
// `output_file_wanted` tells whether the port became an output file that is to be created.
// Changes nothing on any drive.
InstallationPlan plan_scripted_install(const CommandLine& command_line, bool output_file_wanted);

// What --dry-run prints of `plan`, every name escaped for people: the output file, the
// directories that would be made, the differences of the files written, then the copies and
// backups, a line or a diff each, a step that would fail by its reason.
std::string plan_for_people(const InstallationPlan& plan);

// The steps of `plan` as the real run would record them, in its order: each directory a step
// makes first a step of its own, then the step, ending as it would end.
std::vector<FileChange> planned_changes(const InstallationPlan& plan);

}  // namespace razadaruz
