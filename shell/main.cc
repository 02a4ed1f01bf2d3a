// The host program: sets up the machine from the command line, takes over the terminal and
// runs the installer on it.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "drives/dos_drives.h"
#include "drives/image_fsck.h"
#include "host/safe_replacement.h"
#include "host/text_helpers.h"
#include "records/host_changes.h"
#include "settings/device_listing.h"
#include "settings/install_settings.h"
#include "settings/settings_fields.h"
#include "setups/setup_formats.h"
#include "shell/command_line.h"
#include "shell/complete_installation.h"
#include "shell/json_report.h"
#include "shell/main_menu.h"
#include "shell/run_flow.h"
#include "shell/run_report.h"
#include "shell/scripted_install.h"
#include "shell/uninstall.h"
#include "terminal/terminal.h"

namespace {

// Says why the run cannot go on, on standard error: names from the host and the command line
// in it are shown, never obeyed, by the terminal.
void say_error(const std::string& text) {
  std::fprintf(stderr, "razadaruz: %s\n", razadaruz::text_for_people(text).c_str());
}

// Running out of memory ends the run as a signal would: the temporary files of replacements
// under way go (the old files stay as they were), the terminal is handed back, and the status
// is 1 after a word on standard error.
[[noreturn]] void end_out_of_memory() {
  static bool ending = false;
  razadaruz::remove_pending_temporary_files();
  // Handing the terminal back may itself want memory: it is tried once.
  if (!ending) {
    ending = true;
    razadaruz::terminal_close();
  }
  static const char message[] = "razadaruz: out of memory\n";
  [[maybe_unused]] const ssize_t said = ::write(STDERR_FILENO, message, sizeof message - 1);
  _exit(1);
}

// Prints `text` on standard output and gives the exit status: 0, or 1 with the reason on
// standard error when it could not all be written (a full disk, a closed descriptor). A reader
// that went away (`razadaruz --list-devices | head`) is status 1 without a word, as it took
// what it wanted.
int print_and_exit_status(const std::string& text) {
  errno = 0;
  if (razadaruz::print_all(text, stdout)) return 0;
  const int error = errno;
  if (error == EPIPE) return 1;
  std::fprintf(stderr, "razadaruz: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return 1;
}

// A signal that ends --complete in the middle of a replacement: its temporary file goes, the
// file it was to replace stays as it was, and the status is 128 plus the signal's number.
void end_script_on_signal(int signal_number) {
  // A file put in place that the record does not tell yet: the run ends once it does.
  if (razadaruz::commits_untold()) return razadaruz::end_once_the_record_tells(signal_number);
  razadaruz::remove_pending_temporary_files();
  // What it had changed until then: the report kept up to date through the run.
  razadaruz::write_kept_report(STDOUT_FILENO, 128 + signal_number);
  _exit(128 + signal_number);
}

// What a run of the screens that a signal ends prints once the terminal is back.
const razadaruz::EmulatorSetup* screens_setup = nullptr;
bool screens_quiet = false;
bool screens_json = false;

// The JSON report's run of the screens.
razadaruz::JsonRun screens_run() {
  razadaruz::JsonRun run;
  run.run = "screens";
  run.setup = screens_setup;
  run.made_folders = razadaruz::folders_made_for_drives();
  return run;
}

void report_after_signal(int signal_number) {
  using namespace razadaruz;
  if (screens_json) {
    print_all(json_report(screens_run(), changes_of_the_run_so_far(), nullptr, 128 + signal_number),
              stdout);
  } else if (!screens_quiet) {
    print_all(report_of_the_run_so_far(screens_setup), stdout);
  }
}

// --complete: the settings checked first, then the drives, then the installation; the
// terminal is never taken.
int complete_without_screens(const razadaruz::CommandLine& command_line,
                             const char* working_directory, const razadaruz::EmulatorSetup* setup) {
  using namespace razadaruz;
  const bool uninstall = command_line.action == CommandAction::uninstall;
  JsonRun run;
  run.dry_run = command_line.dry_run;
  run.setup = setup;
  if (uninstall) run.run = "uninstall";
  // A signal that ends the run is told in a report, though nothing may have changed yet.
  const bool report_on_signal = !command_line.quiet && !command_line.dry_run;
  const auto keep_the_report = [&] {
    if (report_on_signal) keep_report_for_a_signal(setup, command_line.json ? &run : nullptr);
  };
  // The report a signal writes is there before the signal is taken.
  keep_the_report();
  struct sigaction action {};
  action.sa_handler = end_script_on_signal;
  // A signal the handler leaves waiting lets the run go on where it was.
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);
  sigset_t ending;
  sigemptyset(&ending);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaction(signal_number, &action, nullptr);
    sigaddset(&ending, signal_number);
  }
  const ScriptedOutcome prepared = prepare_scripted_install(command_line);
  if (prepared.exit_status != 0) {
    say_error(prepared.error);
    return prepared.exit_status;
  }
  std::string drive_error;
  const bool drives_set_up = set_up_drives(command_line.drives, working_directory, &drive_error);
  if (!uninstall) run.made_folders = folders_made_for_drives();
  keep_the_report();
  // The folders a first run makes for drive C: stand only while a dry run or an uninstall
  // looks.
  const std::vector<std::string> made =
      command_line.dry_run || uninstall ? folders_made_for_drives() : std::vector<std::string>{};
  const auto take_back_made_folders = [&made] {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder)
      ::rmdir(folder->c_str());
  };
  if (!drives_set_up) {
    take_back_made_folders();
    say_error(drive_error);
    return 1;
  }
  // A host folder or disk image to copy from is a drive of its own for the run.
  CommandLine with_source = command_line;
  std::string source_note;
  if (!command_line.copy_from_host.empty()) {
    std::string source_error;
    const std::string& given = command_line.copy_from_host;
    const std::string source_path =
        given[0] == '/' ? given : std::string(working_directory) + "/" + given;
    const int source = map_spare_drive(source_path, &source_error);
    if (source < 0) {
      take_back_made_folders();
      say_error(source_error);
      return 2;
    }
    with_source.copy_from = std::string(1, static_cast<char>('A' + source)) + ":\\";
    source_note = "Copied from " + text_for_people(source_path) + " as drive " +
                  with_source.copy_from.substr(0, 2) + " for this run.\n";
  }
  if (!uninstall) run.made_folders = folders_made_for_drives();
  keep_the_report();
  ScriptedOutcome outcome = uninstall ? run_scripted_uninstall(with_source, setup)
                                      : run_scripted_install(with_source, setup);
  if (!command_line.json && !command_line.quiet && !uninstall) {
    outcome.output = source_note + outcome.output;
  }
  if (outcome.setup_edited) run.setup = &outcome.edited_setup;  // what it needs now
  if (command_line.json) {
    outcome.output =
        json_report(run, recorded_file_changes(), command_line.dry_run ? &outcome.plan : nullptr,
                    outcome.exit_status);
  } else if (!made.empty() && !uninstall) {
    outcome.output = "Would make the folder " + made.back() + " as drive C:.\n" + outcome.output;
  }
  take_back_made_folders();
  // The run is over once its report goes out: a signal then would put the kept report after it,
  // so none is taken any more, and the run ends with its own status.
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  const int printed = print_and_exit_status(outcome.output);
  // A signal that waited for a record that no step made: the run has ended all the same.
  if (signal_waiting_for_the_record() != 0) return 128 + signal_waiting_for_the_record();
  return outcome.exit_status != 0 ? outcome.exit_status : printed;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace razadaruz;
  // A closed pipe on standard output is a write error like any other, not the end of the run;
  // a write past the file-size limit fails as on a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::set_new_handler(end_out_of_memory);
  const char* home = std::getenv("HOME");
  CommandLine command_line = parse_command_line(argc - 1, argv + 1, home);
  // A run without the screens changes its images right after checking them: the copies of
  // their partitions that the checks read become the copies it changes, and the attributes of
  // the files it reads are read with them.
  const bool changes_at_once = (command_line.action == CommandAction::complete ||
                                command_line.action == CommandAction::uninstall) &&
                               !command_line.dry_run;
  keep_checked_copies(changes_at_once);
  read_attributes_along(changes_at_once);
  if (command_line.action == CommandAction::run) {
    // The images' runs of mtools go on while the terminal is looked up.
    begin_drive_image_probes(command_line.drives);
    terminal_prepare();
  }
  if (command_line.action == CommandAction::run || command_line.action == CommandAction::complete ||
      command_line.action == CommandAction::uninstall)
    check_drive_folders(command_line);
  switch (command_line.action) {
    case CommandAction::help:
      return print_and_exit_status(help_text());
    case CommandAction::version:
      return print_and_exit_status(version_text(RAZADARUZ_VERSION));
    case CommandAction::list_devices:
      return print_and_exit_status(device_listing());
    case CommandAction::list_setups:
    case CommandAction::show_settings:
      break;
    case CommandAction::usage_error:
      say_error(command_line.error);
      std::fputs(usage_line(), stderr);
      return 2;
    case CommandAction::run:
    case CommandAction::complete:
    case CommandAction::uninstall:
      break;
  }
  // --list-setups, and a set-up's files, look where the emulators look for this user.
  const auto places = [home](const char* working_directory) {
    return setup_places(home, std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_DATA_HOME"),
                        std::getenv("XDG_DATA_DIRS"), working_directory);
  };
  if (!command_line.settings_file.empty()) settings_file_path = command_line.settings_file;
  char working_directory[PATH_MAX];
  if (getcwd(working_directory, sizeof working_directory) == nullptr) {
    std::perror("razadaruz: cannot tell the working directory");
    return 1;
  }
  if (command_line.action == CommandAction::list_setups) {
    return print_and_exit_status(list_setups(places(working_directory)));
  }
  if (command_line.action == CommandAction::show_settings) {
    const ScriptedOutcome prepared = prepare_scripted_install(command_line);
    if (prepared.exit_status != 0) {
      say_error(prepared.error);
      return prepared.exit_status;
    }
    return print_and_exit_status(lines_for_people(settings_as_assignments(settings)));
  }
  // The emulator's set-up maps the drives that --drive leaves; it is refused, as a bad option
  // is, before anything is changed.
  EmulatorSetup setup;
  const bool drives_from_setup = !command_line.setup.empty();
  if (drives_from_setup) {
    std::string conf_error;
    if (!read_setup(command_line.setup, command_line.emulator, places(working_directory), &setup,
                    &conf_error) ||
        !apply_setup(setup, &command_line.drives, &conf_error)) {
      say_error(conf_error);
      return 2;
    }
    check_drive_folders(command_line);
    if (command_line.action == CommandAction::usage_error) {
      say_error(command_line.error);
      return 2;
    }
  }
  if (command_line.action == CommandAction::complete ||
      command_line.action == CommandAction::uninstall) {
    return complete_without_screens(command_line, working_directory,
                                    drives_from_setup ? &setup : nullptr);
  }
  char error[256];
  if (!terminal_open(command_line.monochrome, error, sizeof error)) {
    say_error(error);
    return 1;
  }
  // The drives are set up once there is a terminal to run on, so that a run that cannot start
  // leaves no folder behind.
  std::string drive_error;
  if (!set_up_drives(command_line.drives, working_directory, &drive_error)) {
    terminal_close();
    say_error(drive_error);
    return 1;
  }
  screens_setup = drives_from_setup ? &setup : nullptr;
  screens_quiet = command_line.quiet;
  screens_json = command_line.json;
  terminal_on_ending_signal(report_after_signal);
  terminal_after_first_frame(check_mapped_images);
  const RunOutcome outcome = run_installation();
  terminal_close();
  if (!outcome.error.empty()) say_error(outcome.error);
  if (command_line.json) {
    const int status =
        final_exit_status(outcome.exit_status, installation_left_files_unwritten(), true);
    const bool printed =
        print_all(json_report(screens_run(), recorded_file_changes(), nullptr, status), stdout);
    return final_exit_status(outcome.exit_status, installation_left_files_unwritten(), printed);
  }
  const bool report_printed =
      command_line.quiet ||
      print_all(run_report(recorded_file_changes(), drives_from_setup ? &setup : nullptr), stdout);
  return final_exit_status(outcome.exit_status, installation_left_files_unwritten(),
                           report_printed);
}
