#include "drives/mtools.h"

#include <sys/mman.h>
#include <unistd.h>

extern char** environ;

namespace razadaruz {

namespace {

// The descriptors the image and the host file have in the program, named to it as /dev/fd/3
// and /dev/fd/4.
constexpr int image_fd_in_child = 3;
constexpr int host_fd_in_child = 4;

// The environment of an mtools program: the host's, without any setting of mtools' own, and
// with the settings that make it name files as DOS does; its configuration file `settings`
// ("/dev/null": none).
std::vector<std::string> mtools_environment(const std::string& settings = "/dev/null") {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.compare(0, 6, "MTOOLS") == 0 || text.compare(0, 7, "LC_ALL=") == 0 ||
        text.compare(0, 5, "HOME=") == 0) {
      continue;
    }
    environment.push_back(text);
  }
  // No configuration file of the user's: "/dev/null", or the drives' own, is read in its place.
  environment.push_back("MTOOLSRC=" + settings);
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

StartedMtools start_mtools_on_drives(const char* program, const std::vector<MtoolsDrive>& drives,
                                     const std::vector<std::string>& arguments) {
  // The drives are named by digits, which no configuration gives a drive, in a configuration
  // of their own, read from a file of no name; their file systems come as /dev/fd/3 onwards.
  std::string settings;
  std::vector<ProgramFile> files;
  for (size_t i = 0; i < drives.size() && i < 9; ++i) {
    const int in_child = image_fd_in_child + static_cast<int>(i);
    settings += "drive " + std::to_string(i + 1) + ": file=\"/dev/fd/" + std::to_string(in_child) +
                "\" offset=" + std::to_string(drives[i].offset) + "\n";
    files.push_back({drives[i].fd, in_child});
  }
  const int settings_in_child = image_fd_in_child + static_cast<int>(files.size());
  const int settings_fd = ::memfd_create("mtoolsrc", MFD_CLOEXEC);
  if (settings_fd < 0 || drives.empty() || drives.size() > 9 ||
      ::write(settings_fd, settings.data(), settings.size()) !=
          static_cast<ssize_t>(settings.size()) ||
      ::lseek(settings_fd, 0, SEEK_SET) != 0) {
    if (settings_fd >= 0) ::close(settings_fd);
    StartedMtools failed{{}, program};
    failed.started.run.errors = "cannot give the drives to " + std::string(program);
    return failed;
  }
  files.push_back({settings_fd, settings_in_child});
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  StartedMtools started{
      start_host_program(words, mtools_environment("/dev/fd/" + std::to_string(settings_in_child)),
                         files),
      program};
  ::close(settings_fd);
  return started;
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
