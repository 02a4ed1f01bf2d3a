// Any bytes as the program's arguments, parted at NUL bytes (which no argument can hold). A
// usage error says what is wrong and nothing else does; --help, --version and --list-devices
// stand alone; the options of --complete are taken only with it or --uninstall; the command line
// that the parse gives, written out again, parses to the same; and the drives it names, put on
// folders, missing paths and a file that is no image in a scratch folder, are refused exactly
// where a --partition has no image or a file is no image.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_check.h"
#include "shell/command_line.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;

constexpr char home[] = "/home/fuzz";

// The scratch folder, made once per process: a folder, a path that does not exist, and a
// file that is no disk image (a first sector of zeros, refused before mtools would be asked).
struct Scratch {
  std::string root;
  std::string folder;
  std::string missing;
  std::string not_an_image;
};

std::string root_to_remove;

void remove_root() {
  std::error_code ignored;
  fs::remove_all(root_to_remove, ignored);
}

const Scratch& scratch() {
  static const Scratch made = [] {
    const std::string name = make_fuzz_scratch_folder("razadaruz_command_line_fuzz");
    root_to_remove = name;
    std::atexit(remove_root);
    Scratch at{name, name + "/folder", name + "/missing", name + "/zeros.img"};
    std::error_code error;
    fs::create_directory(at.folder, error);
    std::FILE* file = std::fopen(at.not_an_image.c_str(), "wb");
    const char zeros[512] = {};
    if (error || file == nullptr || std::fwrite(zeros, 1, sizeof zeros, file) != sizeof zeros) {
      fuzz_failure("cannot make the scratch folder", name);
    }
    std::fclose(file);
    return at;
  }();
  return made;
}

std::string arguments_text(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments)
    text += " [" + escaped(argument) + "]";
  return text;
}

CommandLine parsed(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments)
    argv.push_back(argument.c_str());
  return parse_command_line(static_cast<int>(argv.size()), argv.data(), home);
}

bool same(const CommandLine& first, const CommandLine& second) {
  for (int i = 0; i < 26; ++i) {
    if (first.drives.paths[i] != second.drives.paths[i] ||
        first.drives.partitions[i] != second.drives.partitions[i]) {
      return false;
    }
  }
  return first.action == second.action && first.drives.any == second.drives.any &&
         first.monochrome == second.monochrome && first.setup == second.setup &&
         first.emulator == second.emulator && first.quiet == second.quiet &&
         first.settings_file == second.settings_file && first.assignments == second.assignments &&
         first.copy_from == second.copy_from && first.backup == second.backup &&
         first.dry_run == second.dry_run && first.json == second.json &&
         first.edit_setup == second.edit_setup && first.error == second.error;
}

// The arguments that ask for `command_line`, each option once in its plain spelling.
std::vector<std::string> written_out(const CommandLine& command_line) {
  switch (command_line.action) {
    case CommandAction::help:
      return {"--help"};
    case CommandAction::version:
      return {"--version"};
    case CommandAction::list_devices:
      return {"--list-devices"};
    case CommandAction::list_setups:
      return {"--list-setups"};
    default:
      break;
  }
  std::vector<std::string> arguments;
  if (command_line.action == CommandAction::complete) arguments.emplace_back("--complete");
  if (command_line.action == CommandAction::uninstall) arguments.emplace_back("--uninstall");
  if (command_line.action == CommandAction::show_settings) {
    arguments.emplace_back("--show-settings");
  }
  for (int i = 0; i < 26; ++i) {
    const std::string letter(1, static_cast<char>('A' + i));
    if (!command_line.drives.paths[i].empty()) {
      arguments.emplace_back("--drive");
      arguments.push_back(letter + "=" + command_line.drives.paths[i]);
    }
    if (command_line.drives.partitions[i] != 0) {
      arguments.push_back("--partition=" + letter + "=" +
                          std::to_string(command_line.drives.partitions[i]));
    }
  }
  if (!command_line.setup.empty()) {
    arguments.emplace_back("--setup");
    arguments.push_back(command_line.setup);
  }
  if (!command_line.emulator.empty()) {
    arguments.emplace_back("--emulator");
    arguments.push_back(command_line.emulator);
  }
  if (!command_line.settings_file.empty()) {
    arguments.emplace_back("--settings");
    arguments.push_back(command_line.settings_file);
  }
  for (const std::string& assignment : command_line.assignments) {
    arguments.emplace_back("--set");
    arguments.push_back(assignment);
  }
  if (!command_line.copy_from.empty()) {
    arguments.emplace_back("--copy-from");
    arguments.push_back(command_line.copy_from);
  }
  if (command_line.monochrome) arguments.emplace_back("--monochrome");
  if (command_line.quiet) arguments.emplace_back("--quiet");
  if (command_line.backup) arguments.emplace_back("--backup");
  if (command_line.dry_run) arguments.emplace_back("--dry-run");
  if (command_line.json) arguments.emplace_back("--json");
  if (command_line.edit_setup) arguments.emplace_back("--edit-setup");
  return arguments;
}

void check_parsed(const std::vector<std::string>& arguments, const CommandLine& command_line) {
  const std::string given = arguments_text(arguments);
  if ((command_line.action == CommandAction::usage_error) == command_line.error.empty()) {
    fuzz_failure("a usage error says nothing, or a command line that is none gives an error",
                 escaped(command_line.error) + "\narguments:" + given);
  }
  if (command_line.action == CommandAction::usage_error) return;
  const bool alone = command_line.action == CommandAction::help ||
                     command_line.action == CommandAction::version ||
                     command_line.action == CommandAction::list_devices ||
                     command_line.action == CommandAction::list_setups;
  if (alone && arguments.size() != 1) {
    fuzz_failure("--help, --version or --list-devices was taken with other arguments", given);
  }
  // The actions that an option names: each must be among the arguments (though an argument
  // may still be such an option's name as the value of an option before it).
  const struct {
    CommandAction action;
    const char* option;
  } named[] = {{CommandAction::complete, "--complete"},
               {CommandAction::uninstall, "--uninstall"},
               {CommandAction::show_settings, "--show-settings"}};
  for (const auto& each : named) {
    bool given_here = false;
    for (const std::string& argument : arguments)
      given_here = given_here || argument == each.option;
    if (command_line.action == each.action && !given_here) {
      fuzz_failure("the action is an option's that is not given", each.option + given);
    }
  }
  const bool without_screens = command_line.action == CommandAction::complete ||
                               command_line.action == CommandAction::uninstall;
  if (!without_screens && (!command_line.copy_from.empty() || command_line.backup ||
                           command_line.dry_run || command_line.edit_setup)) {
    fuzz_failure("an option of --complete was taken without it", given);
  }
  if (!without_screens && command_line.action != CommandAction::show_settings &&
      !command_line.assignments.empty()) {
    fuzz_failure("--set was taken without --complete, --uninstall or --show-settings", given);
  }
  if (without_screens && command_line.monochrome) {
    fuzz_failure("--monochrome was taken with --complete or --uninstall", given);
  }
  if (command_line.json && command_line.quiet) {
    fuzz_failure("--json was taken with --quiet", given);
  }
  bool any_path = false;
  for (int i = 0; i < 26; ++i) {
    any_path = any_path || !command_line.drives.paths[i].empty();
    if (command_line.drives.partitions[i] < 0 || command_line.drives.partitions[i] > 4) {
      fuzz_failure("a partition is none of the MBR's entries", given);
    }
  }
  if (any_path != command_line.drives.any) {
    fuzz_failure("the drives are said to be given where none is, or not where one is", given);
  }
  for (const std::string& assignment : command_line.assignments) {
    if (assignment.find('=') == std::string::npos) {
      fuzz_failure("a --set value is not of the form FIELD=VALUE", escaped(assignment) + given);
    }
  }
  if (!command_line.copy_from.empty() &&
      (command_line.copy_from.size() < 3 || command_line.copy_from.compare(1, 2, ":\\") != 0)) {
    fuzz_failure("--copy-from took a directory that is no full DOS path", given);
  }

  const std::vector<std::string> again_arguments = written_out(command_line);
  const CommandLine again = parsed(again_arguments);
  if (!same(again, command_line)) {
    fuzz_failure("the command line written out again parses to another",
                 "arguments:" + given + "\nwritten out:" + arguments_text(again_arguments) +
                     "\nerror: " + escaped(again.error));
  }
}

// The drives put on the scratch folder: each path becomes the folder, a missing path or the
// file that is no image, as the length of the path picks. Refused exactly where a drive is
// that file, or a --partition names a drive that is no image file (or none, without a
// DOSBox configuration to give it).
void check_drive_folders_on_scratch(const std::vector<std::string>& arguments,
                                    CommandLine command_line) {
  const Scratch& at = scratch();
  bool refused = false;
  for (int i = 0; i < 26; ++i) {
    std::string& path = command_line.drives.paths[i];
    const int partition = command_line.drives.partitions[i];
    if (path.empty()) {
      refused = refused || (partition != 0 && command_line.setup.empty());
      continue;
    }
    switch (path.size() % 3) {
      case 0:
        path = at.folder;
        refused = refused || partition != 0;
        break;
      case 1:
        path = at.missing;
        refused = refused || partition != 0;
        break;
      default:
        path = at.not_an_image;
        refused = true;
        break;
    }
  }
  const CommandAction action = command_line.action;
  check_drive_folders(command_line);
  const bool usage_error = command_line.action == CommandAction::usage_error;
  if (usage_error != refused || (!usage_error && command_line.action != action) ||
      (usage_error && command_line.error.empty())) {
    fuzz_failure(refused ? "drives that cannot be were taken" : "drives that can be were refused",
                 escaped(command_line.error) + "\narguments:" + arguments_text(arguments));
  }
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  std::vector<std::string> arguments;
  if (size > 0) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (true) {
      const size_t end = input.find('\0', start);
      arguments.push_back(input.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  const CommandLine command_line = parsed(arguments);
  check_parsed(arguments, command_line);
  if (command_line.action != CommandAction::usage_error) {
    check_drive_folders_on_scratch(arguments, command_line);
  }
  return 0;
}
