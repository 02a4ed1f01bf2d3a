// The host program: sets up the machine from the command line, takes over the terminal and
// runs the installer on it.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/command_line.h"
#include "platform/dos_drives.h"
#include "platform/terminal.h"
#include "shell/run_flow.h"

namespace {

// Prints `text` on standard output and gives the exit status: 0, or 1 with the reason on
// standard error when it could not all be written (a full disk, a closed descriptor).
int print_and_exit_status(const std::string& text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  std::fprintf(stderr, "razadaruz: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace razadaruz;
  CommandLine command_line = parse_command_line(argc - 1, argv + 1, std::getenv("HOME"));
  if (command_line.action == CommandAction::run) check_drive_folders(command_line);
  switch (command_line.action) {
    case CommandAction::help:
      return print_and_exit_status(help_text());
    case CommandAction::version:
      return print_and_exit_status(version_text(RAZADARUZ_VERSION));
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
  if (!terminal_open(error, sizeof error)) {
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
