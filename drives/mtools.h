// Running the mtools programs on the FAT file system inside a host file: the one way the
// program reaches the file systems of disk images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_program.h"

namespace razadaruz {

// How one run of an mtools program ended, and which program it was.
struct MtoolsRun : ProgramRun {
  std::string program;
};

// The mtools programs the drives use, each needed on the PATH.
inline const std::vector<const char*> mtools_programs = {"mcopy", "mdir", "mdel", "mattrib", "mrd"};

// The name under which an mtools program finds the host file given to run_mtools as `host_fd`.
inline constexpr const char* mtools_host_file = "/dev/fd/4";

// Runs the mtools program `program` (mcopy, mdir, mdel, mattrib, mrd) on the file system at
// byte `offset` of the open host file `image_fd`, with `arguments` after the image option.
// `host_fd`, when not -1, is an open host file the program reaches as mtools_host_file.
// Nothing reaches the program from the user: it runs as run_host_program runs a program (no
// terminal, empty input, a time limit), no configuration of the user's changes how it names
// files, and it never makes a long name. Every question it could ask must be answered by the
// arguments (`-D` for a clash, attributes cleared before a removal): it has no one to ask.
MtoolsRun run_mtools(const char* program, int image_fd, uint64_t offset,
                     const std::vector<std::string>& arguments, int host_fd = -1);

// An mtools program started by start_mtools, until finish_mtools has waited for it.
struct StartedMtools {
  StartedProgram started;
  std::string program;
};

// run_mtools in two halves, so that several programs can run side by side: start_mtools starts
// the program (the files it is given must stay open until it is finished), finish_mtools waits
// for it and gives how it ended.
StartedMtools start_mtools(const char* program, int image_fd, uint64_t offset,
                           const std::vector<std::string>& arguments, int host_fd = -1);
MtoolsRun finish_mtools(StartedMtools* started);

// A file system that one run of an mtools program reaches as a drive of its own.
struct MtoolsDrive {
  int fd;           // the open host file that holds it
  uint64_t offset;  // its byte offset there
};

// Starts `program` with `arguments` on the file systems `drives` (at most nine), which it
// reaches as the drives "1:", "2:", and so on, otherwise as start_mtools starts a program.
StartedMtools start_mtools_on_drives(const char* program, const std::vector<MtoolsDrive>& drives,
                                     const std::vector<std::string>& arguments);

// Whether the mtools programs can be found on the PATH.
bool mtools_installed();

// Why a run failed, as program_complaint says it.
std::string mtools_complaint(const MtoolsRun& run, const char* fallback);

}  // namespace razadaruz
