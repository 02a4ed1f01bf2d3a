/*
 * Runs one mtools program as a child process and gathers its exit status and output. The image and
 * an optional host file are passed as open descriptors at fixed numbers, so the program reaches
 * them through /dev/fd names. A run builds the arguments and environment, sets up pipes and
 * descriptors, spawns, drains both pipes until they close, and then waits for the exit. Two
 * helpers look for the programs on the PATH and shorten an error message for display.
 */
#include "platform/mtools.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace razadaruz {

namespace {

// The descriptors the image and the host file have in the program, named to it as /dev/fd/3
// and /dev/fd/4.
constexpr int image_fd_in_child = 3;
constexpr int host_fd_in_child = 4;

// The environment of an mtools program: the host's, without any setting of mtools' own, and
// with the settings that make it name files as DOS does.
std::vector<std::string> mtools_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Dropping the inherited entries first keeps the values added below from competing with a
    // second entry of the same name.
    if (text.compare(0, 6, "MTOOLS") == 0 || text.compare(0, 7, "LC_ALL=") == 0) continue;
    environment.push_back(text);
  }
  // No configuration file of the user's: "/dev/null" is read in its place.
  environment.push_back("MTOOLSRC=/dev/null");
  environment.push_back("MTOOLS_NO_VFAT=1");
  environment.push_back("MTOOLS_LOWER_CASE=0");
  environment.push_back("LC_ALL=C");
  return environment;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn is done. The null at the end is how argv and envp mark their end.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads standard output and standard error of a running program until both are closed.
void collect(int output_fd, int error_fd, MtoolsRun* run) {
  // Both pipes are watched together: reading one to its end first could hang, with the program
  // blocked on the other one, full.
  struct pollfd fds[2] = {{output_fd, POLLIN, 0}, {error_fd, POLLIN, 0}};
  std::string* sinks[2] = {&run->output, &run->errors};
  int open_count = 2;
  char buffer[65536];
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // poll passes over a negative descriptor, so the finished stream keeps its slot without
        // waking the loop again.
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(got));
    }
  }
}

}  // namespace

MtoolsRun run_mtools(const char* program, int image_fd, uint64_t offset,
                     const std::vector<std::string>& arguments, int host_fd) {
  MtoolsRun run;
  // With offset 32256 the image option reads "/dev/fd/3@@32256", where "@@" sets off the byte
  // offset for mtools.
  std::vector<std::string> words = {
      program, "-i",
      "/dev/fd/" + std::to_string(image_fd_in_child) + "@@" + std::to_string(offset)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = mtools_environment();
  std::vector<char*> argv = pointers_to(words);
  std::vector<char*> envp = pointers_to(environment);

  int output_pipe[2];
  int error_pipe[2];
  if (::pipe2(output_pipe, O_CLOEXEC) != 0) return run;
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    ::close(output_pipe[0]);
    ::close(output_pipe[1]);
    return run;
  }
  // The files must reach the program from descriptors other than their places there, so that
  // the copies onto those places clear the close-on-exec mark.
  const int image_copy = ::fcntl(image_fd, F_DUPFD_CLOEXEC, host_fd_in_child + 1);
  const int host_copy = host_fd < 0 ? -1 : ::fcntl(host_fd, F_DUPFD_CLOEXEC, host_fd_in_child + 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The pipe ends go to 1 and 2 before anything is put on 3 and 4, because the pipes themselves
  // may have been given those numbers and would be overwritten.
  posix_spawn_file_actions_adddup2(&actions, output_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, error_pipe[1], 2);
  if (image_copy >= 0) posix_spawn_file_actions_adddup2(&actions, image_copy, image_fd_in_child);
  if (host_copy >= 0) posix_spawn_file_actions_adddup2(&actions, host_copy, host_fd_in_child);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored SIGPIPE would be inherited across the spawn; with the default action, the program
  // ends if it writes to a pipe nobody reads.
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  // A failed copy is reported as EBADF without starting the program, which would otherwise run
  // without its file. posix_spawnp returns its error number, so both cases share one path below.
  const int spawned =
      image_copy < 0 || (host_fd >= 0 && host_copy < 0)
          ? EBADF
          : ::posix_spawnp(&pid, program, &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (image_copy >= 0) ::close(image_copy);
  if (host_copy >= 0) ::close(host_copy);
  ::close(output_pipe[1]);
  ::close(error_pipe[1]);
  if (spawned != 0) {
    ::close(output_pipe[0]);
    ::close(error_pipe[0]);
    run.errors = std::string("cannot run ") + program + ": " + std::strerror(spawned);
    return run;
  }
  // This ends only because the parent closed its own write ends above; while one stayed open, the
  // read would never see the end. Waiting comes after, since a program with a full pipe cannot
  // exit.
  collect(output_pipe[0], error_pipe[0], &run);
  ::close(output_pipe[0]);
  ::close(error_pipe[0]);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return run;
  }
  // A program killed by a signal has no exit status, so -1 stays.
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  return run;
}

// All five programs must be executable in one and the same PATH folder; finding them spread over
// several folders does not count.
bool mtools_installed() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = folders.find(':', start);
    // In "/usr/bin:/bin" the first colon is at 8, so the next folder starts at 9. For the last
    // folder `end` is npos, and substr cuts the oversized count to what is left.
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    bool all = true;
    for (const char* program : {"mcopy", "mdir", "mmd", "mdel", "mren"}) {
      all = all && ::access((folder + "/" + program).c_str(), X_OK) == 0;
    }
    if (all) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

std::string mtools_complaint(const MtoolsRun& run, const char* fallback) {
  std::string line = run.errors.substr(0, run.errors.find('\n'));
  const size_t colon = line.find(": ");
  // "mcopy: disk full" has its colon at 5, so seven characters go and "disk full" remains. The
  // limit of 8 and the leading "m" leave other messages whole, such as the "cannot run" text from
  // run_mtools.
  if (colon != std::string::npos && line.compare(0, 1, "m") == 0 && colon < 8) {
    line.erase(0, colon + 2);
  }
  return line.empty() ? fallback : line;
}

}  // namespace razadaruz
