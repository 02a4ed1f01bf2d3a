// Which other processes of the host hold a file open for writing, as /proc tells.
#pragma once

#include <string>

namespace razadaruz {

// A process that holds a file open.
struct FileHolder {
  int pid = 0;
  std::string command;  // its command name, as /proc/PID/comm gives it
};

// Looks for a process, other than this one and other than another run of this program (and
// the programs that run starts), that holds the host file `path` open for writing. Gives true
// and fills `holder` when it finds one. Processes whose descriptors cannot be seen (another
// user's, without the right to look) are passed over. Where the kernel grants a read lease on the
// file, none holds it open for writing and no process is searched.
bool find_writing_holder(const std::string& path, FileHolder* holder);

}  // namespace razadaruz
