// A scratch folder for a test, made the working directory while the test runs and removed
// with everything in it afterwards.
#pragma once

#include <string>

namespace razadaruz {

struct TemporaryFolder {
  std::string path;
  std::string previous_working_directory;
};

// Makes a new empty folder under /tmp and changes into it.
TemporaryFolder enter_temporary_folder();

// Changes back and removes the folder.
void leave_temporary_folder(TemporaryFolder& folder);

// Writes `contents` to the host file `path`, creating the folders on its way.
void write_host_file_for_test(const std::string& path, const std::string& contents);

// The bytes of the host file `path`, or "<missing>" when it cannot be read.
std::string host_file_for_test(const std::string& path);

}  // namespace razadaruz
