// Runs a program and writes its peak resident set (ru_maxrss, KiB) to a file when it ends:
//   peak_rss OUT_FILE PROGRAM [ARGUMENT]...
// A child forked from a large process (such as the benchmark's Python) would carry that
// process's peak into its own figure; this small program forks the child from itself instead.
// Signals to the process group are left to the child. Its exit status is the child's (128 plus the
// signal's number when a signal ended it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_rss OUT_FILE PROGRAM [ARGUMENT]...\n");
    return 2;
  }
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    std::perror("peak_rss: exec");
    ::_exit(127);
  }
  // Signals sent to the whole group are for the child: this program waits on.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
    std::signal(signal_number, SIG_IGN);
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 125;
  }
  if (std::FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
