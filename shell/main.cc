// The host program: sets up the machine from the command line, takes over the terminal and
// runs the installer on it.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/command_line.h"
#include "platform/dos_drives.h"
#include "platform/terminal.h"
#include "shell/run_flow.h"

int main(int argc, char** argv) {
  using namespace razadaruz;
  CommandLine command_line = parse_command_line(argc - 1, argv + 1, std::getenv("HOME"));
  if (command_line.action == CommandAction::run) check_drive_folders(command_line);
  switch (command_line.action) {
    case CommandAction::help:
      std::fputs(help_text(), stdout);
      return 0;
    case CommandAction::version:
      std::printf("razadaruz %s\n", RAZADARUZ_VERSION);
      return 0;
    case CommandAction::usage_error:
      std::fprintf(stderr, "razadaruz: %s\n%s", command_line.error.c_str(), usage_line());
      return 2;
    case CommandAction::run:
      break;
  }
  char working_directory[PATH_MAX];
  if (getcwd(working_directory, sizeof working_directory) == nullptr) {
    std::perror("razadaruz: cannot tell the working directory");
    return 1;
  }
  char error[256];
  if (!terminal_open(command_line.monochrome, error, sizeof error)) {
    std::fprintf(stderr, "razadaruz: %s\n", error);
    return 1;
  }
  // The drives are set up once there is a terminal to run on, so that a run that cannot start
  // leaves no folder behind.
  std::string drive_error;
  if (!set_up_drives(command_line, working_directory, &drive_error)) {
    terminal_close();
    std::fprintf(stderr, "razadaruz: %s\n", drive_error.c_str());
    return 1;
  }
  const RunOutcome outcome = run_installation();
  terminal_close();
  if (!outcome.error.empty()) std::fprintf(stderr, "razadaruz: %s\n", outcome.error.c_str());
  return outcome.exit_status;
}
