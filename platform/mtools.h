// Running the mtools programs on the FAT file system inside a host file: the one way the
// program reaches the file systems of disk images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace razadaruz {

// How one run of an mtools program ended.
struct MtoolsRun {
  int status = -1;     // its exit status; -1 when it could not be started or was killed
  std::string output;  // what it printed on standard output
  std::string errors;  // what it printed on standard error
};

// The name under which an mtools program finds the host file given to run_mtools as `host_fd`.
inline constexpr const char* mtools_host_file = "/dev/fd/4";

// Runs the mtools program `program` (mcopy, mdir, mmd, mdel, mren, ...) on the file system at
// byte `offset` of the open host file `image_fd`, with `arguments` after the image option.
// `host_fd`, when not -1, is an open host file the program reaches as mtools_host_file.
// Nothing reaches the program from the user: standard input is empty, no configuration of
// the user's changes how it names files, it never makes a long name, and it runs in a process
// group of its own, so that a Ctrl+C at the terminal cannot stop it halfway through a change.
MtoolsRun run_mtools(const char* program, int image_fd, uint64_t offset,
                     const std::vector<std::string>& arguments, int host_fd = -1);

// Whether the mtools programs can be found on the PATH.
bool mtools_installed();

// The first line of what a run said on standard error, without the program's name, or
// `fallback` when it said nothing.
std::string mtools_complaint(const MtoolsRun& run, const char* fallback);

}  // namespace razadaruz
