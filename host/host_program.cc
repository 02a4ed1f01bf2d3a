#include "host/host_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/host_files.h"

namespace razadaruz {

namespace {

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

double seconds_now() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The bytes the process `pid` has read and written so far (its rchar and wchar), or -1 when
// the kernel does not tell.
long long bytes_moved_by(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[512];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return -1;
  text[got] = '\0';
  long long moved = 0;
  for (const char* field : {"rchar: ", "wchar: "}) {
    const char* at = std::strstr(text, field);
    if (at == nullptr) return -1;
    moved += std::strtoll(at + std::strlen(field), nullptr, 10);
  }
  return moved;
}

// Reads standard output and standard error of the running program `pid` until both are closed
// and it has ended, leaving its wait status in `wait_status`. Ends the program's session when
// it has made no progress for the time limit; gives whether it did.
bool collect(pid_t pid, int output_fd, int error_fd, ProgramRun* run, int* wait_status) {
  // Readable once the program has ended, where the kernel gives such a descriptor; its end is
  // then taken as soon as it comes.
  const int exit_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{exit_fd};
  struct pollfd fds[3] = {{output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}, {exit_fd, POLLIN, 0}};
  std::string* sinks[2] = {&run->output, &run->errors};
  int open_count = 2;
  bool reaped = false;
  char buffer[65536];
  long long moved = bytes_moved_by(pid);
  double last_progress = seconds_now();
  bool ended = false;
  while (open_count > 0 || !reaped) {
    // Once both pipes are closed a program that was not ended is ending: without the descriptor
    // of its end, its end is looked for often. One that was ended is given the time for what
    // its session held to be gone.
    const int ready = ::poll(fds, 3, open_count > 0 || ended || fds[2].fd >= 0 ? 200 : 2);
    if (ready < 0 && errno != EINTR) {
      ::kill(-pid, SIGKILL);
      while (!reaped && ::waitpid(pid, wait_status, 0) < 0 && errno == EINTR) {
      }
      return true;
    }
    if (!reaped) {
      const pid_t waited = ::waitpid(pid, wait_status, WNOHANG);
      if (waited == pid || (waited < 0 && errno == ECHILD)) {
        reaped = true;
        fds[2].fd = -1;
        // Whatever it left running in its session would hold the pipes open.
        ::kill(-pid, SIGKILL);
      }
    }
    if (ready <= 0) {
      if (ended || reaped) continue;
      const long long now_moved = bytes_moved_by(pid);
      if (now_moved != moved) {
        moved = now_moved;
        last_progress = seconds_now();
      } else if (seconds_now() - last_progress >= program_no_progress_seconds) {
        // Its whole session goes, so that nothing it started holds the pipes open.
        ::kill(-pid, SIGKILL);
        ended = true;
      }
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(got));
      last_progress = seconds_now();
    }
  }
  return ended;
}

}  // namespace

StartedProgram start_host_program(const std::vector<std::string>& words,
                                  const std::vector<std::string>& environment,
                                  const std::vector<ProgramFile>& files) {
  StartedProgram started;
  ProgramRun& run = started.run;
  if (words.empty()) return started;
  std::vector<std::string> argument_texts = words;
  std::vector<std::string> environment_texts = environment;
  std::vector<char*> argv = pointers_to(argument_texts);
  std::vector<char*> envp = pointers_to(environment_texts);
  const std::string& program = words.front();

  int output_pipe[2];
  int error_pipe[2];
  if (::pipe2(output_pipe, O_CLOEXEC) != 0) {
    run.errors = "cannot run " + program + ": " + error_words(errno);
    return started;
  }
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    run.errors = "cannot run " + program + ": " + error_words(errno);
    ::close(output_pipe[0]);
    ::close(output_pipe[1]);
    return started;
  }
  // The files reach the program from descriptors above all of their places there, so that the
  // copies onto those places clear the close-on-exec mark whatever the places are.
  int lowest_free = 3;
  for (const ProgramFile& file : files)
    lowest_free = std::max(lowest_free, file.in_child + 1);
  std::vector<int> copies;
  int spawned = 0;
  for (const ProgramFile& file : files) {
    const int copy = ::fcntl(file.fd, F_DUPFD_CLOEXEC, lowest_free);
    if (copy < 0) spawned = errno;
    copies.push_back(copy);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, error_pipe[1], 2);
  for (size_t i = 0; i < files.size(); ++i) {
    if (copies[i] >= 0) posix_spawn_file_actions_adddup2(&actions, copies[i], files[i].in_child);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal_number : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGXFSZ})
    sigaddset(&defaults, signal_number);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A session of its own: no controlling terminal, so a question it would put to the user
  // fails at once instead of stopping it, and the terminal's keys never reach it.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  if (spawned == 0) {
    spawned =
        ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (const int copy : copies) {
    if (copy >= 0) ::close(copy);
  }
  ::close(output_pipe[1]);
  ::close(error_pipe[1]);
  if (spawned != 0) {
    ::close(output_pipe[0]);
    ::close(error_pipe[0]);
    run.errors = "cannot run " + program + ": " + error_words(spawned);
    return started;
  }
  started.pid = pid;
  started.output_fd = output_pipe[0];
  started.error_fd = error_pipe[0];
  return started;
}

ProgramRun finish_host_program(StartedProgram* started) {
  ProgramRun run = std::move(started->run);
  if (started->pid < 0) return run;
  int wait_status = -1;
  run.timed_out = collect(started->pid, started->output_fd, started->error_fd, &run, &wait_status);
  ::close(started->output_fd);
  ::close(started->error_fd);
  *started = StartedProgram{};
  if (WIFEXITED(wait_status) && !run.timed_out) run.status = WEXITSTATUS(wait_status);
  return run;
}

ProgramRun run_host_program(const std::vector<std::string>& words,
                            const std::vector<std::string>& environment,
                            const std::vector<ProgramFile>& files) {
  StartedProgram started = start_host_program(words, environment, files);
  return finish_host_program(&started);
}

std::string program_complaint(const char* program, const ProgramRun& run, const char* fallback) {
  if (run.timed_out) {
    return std::string(program) + " did not finish within " +
           std::to_string(program_no_progress_seconds) + " s";
  }
  std::string line = run.errors.substr(0, run.errors.find('\n'));
  const std::string name = std::string(program) + ": ";
  if (line.compare(0, name.size(), name) == 0) line.erase(0, name.size());
  return line.empty() ? fallback : line;
}

bool programs_installed(const std::vector<const char*>& programs) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // Programs found once are taken as there while the PATH stays the same (a run asks for the
  // same ones at every image); programs not found are looked for again.
  std::string asked = folders;
  for (const char* program : programs)
    asked += std::string(1, '\0') + program;
  static std::vector<std::string> found;
  if (std::find(found.begin(), found.end(), asked) != found.end()) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    bool all = true;
    for (const char* program : programs) {
      all = all && ::access((folder + "/" + program).c_str(), X_OK) == 0;
    }
    if (all) {
      found.push_back(asked);
      return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace razadaruz
