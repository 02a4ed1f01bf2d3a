#include "drives/mtools.h"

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
    if (text.compare(0, 6, "MTOOLS") == 0 || text.compare(0, 7, "LC_ALL=") == 0 ||
        text.compare(0, 5, "HOME=") == 0) {
      continue;
    }
    environment.push_back(text);
  }
  // No configuration file of the user's: "/dev/null" is read in its place.
  environment.push_back("MTOOLSRC=/dev/null");
  // Nor the one in the user's home: mtools reads ~/.mtoolsrc whatever MTOOLSRC says. No file
  // can ever stand below /dev/null.
  environment.push_back("HOME=/dev/null");
  environment.push_back("MTOOLS_NO_VFAT=1");
  environment.push_back("MTOOLS_LOWER_CASE=0");
  environment.push_back("LC_ALL=C");
  return environment;
}

}  // namespace

StartedMtools start_mtools(const char* program, int image_fd, uint64_t offset,
                           const std::vector<std::string>& arguments, int host_fd) {
  std::vector<std::string> words = {
      program, "-i",
      "/dev/fd/" + std::to_string(image_fd_in_child) + "@@" + std::to_string(offset)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<ProgramFile> files = {{image_fd, image_fd_in_child}};
  if (host_fd >= 0) files.push_back({host_fd, host_fd_in_child});
  return StartedMtools{start_host_program(words, mtools_environment(), files), program};
}

MtoolsRun finish_mtools(StartedMtools* started) {
  MtoolsRun run;
  static_cast<ProgramRun&>(run) = finish_host_program(&started->started);
  run.program = started->program;
  return run;
}

MtoolsRun run_mtools(const char* program, int image_fd, uint64_t offset,
                     const std::vector<std::string>& arguments, int host_fd) {
  StartedMtools started = start_mtools(program, image_fd, offset, arguments, host_fd);
  return finish_mtools(&started);
}

bool mtools_installed() {
  return programs_installed(mtools_programs);
}

std::string mtools_complaint(const MtoolsRun& run, const char* fallback) {
  return program_complaint(run.program.c_str(), run, fallback);
}

}  // namespace razadaruz
