// What the tests see of the host: its processes and the locks of its folders.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace razadaruz {

// Whether the process `pid` still runs: it exists and is no zombie waiting to be reaped (a
// process whose parent has gone becomes a child of a process that may reap it late).
inline bool process_is_running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t end_of_name = text.rfind(") ");
  return end_of_name != std::string::npos && end_of_name + 2 < text.size() &&
         text[end_of_name + 2] != 'Z';
}

// Whether another process can take the flock of `folder` at once.
inline bool folder_is_free(const std::string& folder) {
  return std::system(("flock -n '" + folder + "' true").c_str()) == 0;
}

}  // namespace razadaruz
