/*
 * Drives run_host_program with real programs, mostly short sh scripts, and judges the ProgramRun
 * that comes back. The scripts report on their own process through standard output or a file, and
 * the tests compare that with what a run promises. One run must reach the time limit and another
 * must outlast it, so the time taken grows with program_no_progress_seconds.
 */
#include "host/host_program.h"

#include "tests/host_probes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace razadaruz {
namespace {

std::vector<std::string> host_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  return environment;
}

// The shell is itself the program started, so `$$` in a script is the pid of the process that
// run_host_program made.
ProgramRun run_shell(const std::string& script, const std::vector<ProgramFile>& files = {}) {
  return run_host_program({"sh", "-c", script}, host_environment(), files);
}

std::string read_all(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(HostProgramTest, TheProgramHasNoTerminalAndReadsNothingFromTheUser) {
  // Field 6 of /proc/PID/stat is the session, 7 the controlling terminal (0: none).
  const ProgramRun run = run_shell(
      "echo $$; cut -d' ' -f6,7 /proc/$$/stat; readlink /proc/$$/fd/0; "
      "if (: </dev/tty) 2>/dev/null; then echo terminal; else echo no terminal; fi");
  ASSERT_EQ(run.status, 0) << run.errors;
  std::istringstream lines(run.output);
  std::string pid;
  std::string session_and_terminal;
  std::string input;
  std::string terminal;
  std::getline(lines, pid);
  std::getline(lines, session_and_terminal);
  std::getline(lines, input);
  std::getline(lines, terminal);
  // A session's number is the pid of the process that created it, so pid 4242 must give "4242 0".
  EXPECT_EQ(session_and_terminal, pid + " 0") << "a session of its own, without a terminal";
  EXPECT_EQ(input, "/dev/null");
  // The parentheses matter: a failed redirection on `:` may end the shell that runs it, and here
  // that is only the subshell.
  EXPECT_EQ(terminal, "no terminal");
}

TEST(HostProgramTest, OutputStatusAndHandedFilesComeBack) {
  char name[] = "/tmp/razadaruz_hp_XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "handed", 6), 6);
  // The write left the offset of fd at 6, but on Linux opening /dev/fd/5 opens the file afresh, so
  // cat reads from the start.
  const ProgramRun run = run_shell("cat /dev/fd/5; echo; echo complaint >&2; exit 7", {{fd, 5}});
  ::close(fd);
  ::unlink(name);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.output, "handed\n");
  EXPECT_EQ(run.errors, "complaint\n");
  EXPECT_EQ(program_complaint("sh", run, "fallback"), "complaint");
}

TEST(HostProgramTest, AProgramThatCannotBeStartedSaysSo) {
  const ProgramRun run = run_host_program({"razadaruz-no-such-program"}, host_environment(), {});
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(program_complaint("razadaruz-no-such-program", run, "?"),
            "cannot run razadaruz-no-such-program: No such file or directory");
}

TEST(HostProgramTest, AProgramThatMakesNoProgressIsEndedWithItsWholeSession) {
  char folder[] = "/tmp/razadaruz_hp_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string pids = std::string(folder) + "/pids";
  // The program and what it started both wait for ever, printing nothing.
  const ProgramRun run =
      run_shell("sleep 1000 & echo $! > " + pids + "; echo $$ >> " + pids + "; wait");
  // `wait` keeps the shell alive beside its background sleep, so both processes are there when the
  // limit strikes.
  EXPECT_TRUE(run.timed_out);
  EXPECT_EQ(run.status, -1);
  EXPECT_EQ(program_complaint("mdel", run, "?"),
            "mdel did not finish within " + std::to_string(program_no_progress_seconds) + " s");
  std::istringstream lines(read_all(pids));
  int count = 0;
  for (std::string pid; std::getline(lines, pid); ++count) {
    EXPECT_FALSE(process_is_running(std::stoi(pid))) << "process " << pid << " is left behind";
  }
  // Without this count an empty or missing pid file would skip the loop and pass.
  EXPECT_EQ(count, 2);
  ::unlink(pids.c_str());
  ::rmdir(folder);
}

TEST(HostProgramTest, AProgramThatKeepsMakingProgressIsNotEnded) {
  // Printing a line every half second for longer than the limit.
  const int lines = program_no_progress_seconds * 2 + 2;
  // The lines take half a second each, so the run lasts about a second more than the limit: a
  // limit of 60 gives 122 lines and 61 s.
  const ProgramRun run = run_shell("i=0; while [ $i -lt " + std::to_string(lines) +
                                   " ]; do echo $i; sleep 0.5; i=$((i+1)); done");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), lines);
}

}  // namespace
}  // namespace razadaruz
