// Running another program of the host (mtools and the like) so that it can never wait on the
// user: no terminal, no input, and a time limit on a run that stops making progress.
#pragma once

#include <string>
#include <vector>

namespace razadaruz {

// How one run of a program ended.
struct ProgramRun {
  int status = -1;         // its exit status; -1 when it could not be started or was ended
  bool timed_out = false;  // ended because it made no progress within the time limit
  std::string output;      // what it printed on standard output
  std::string errors;      // what it printed on standard error (or why it could not be started)
};

// An open host file handed to the program at the descriptor `in_child`.
struct ProgramFile {
  int fd;
  int in_child;
};

// How many seconds a program may go without reading, writing or printing anything before it
// is ended. The program's own value lives in its own file; the test build links a shorter one.
extern const int program_no_progress_seconds;

// Runs `words` (the program, found on the PATH, then its arguments; never through a shell)
// with the environment `environment` and the files `files`. The program runs in a session of
// its own, so it has no controlling terminal and no signal of the terminal reaches it; its
// standard input is /dev/null. It is ended with all of its session when it reads, writes and
// prints nothing for program_no_progress_seconds.
ProgramRun run_host_program(const std::vector<std::string>& words,
                            const std::vector<std::string>& environment,
                            const std::vector<ProgramFile>& files);

// A program start_host_program started, until finish_host_program has waited for it.
struct StartedProgram {
  int pid = -1;  // -1 when it could not be started (`run` then says why)
  int output_fd = -1;
  int error_fd = -1;
  ProgramRun run;
};

// Starts `words` as run_host_program runs it, without waiting for it, so that several programs
// can run side by side; finish_host_program waits for it (its time limit counts from then) and
// gives how it ended. Each started program must be finished.
StartedProgram start_host_program(const std::vector<std::string>& words,
                                  const std::vector<std::string>& environment,
                                  const std::vector<ProgramFile>& files);
ProgramRun finish_host_program(StartedProgram* started);

// Why a run failed, for people: "mdel did not finish within 60 s" for a run that was ended,
// else the first line of what it said on standard error without the program's name in front
// ("mdel: ..."), else `fallback`.
std::string program_complaint(const char* program, const ProgramRun& run, const char* fallback);

// Whether every program of `programs` can be found in one folder of the PATH.
bool programs_installed(const std::vector<const char*>& programs);

}  // namespace razadaruz
