/*
 * Moves a test into a scratch folder and back, and reads and writes whole host files for it. The
 * working directory belongs to the process, so each enter_temporary_folder needs its
 * leave_temporary_folder, which works from the struct the first one filled.
 */
#include "tests/temporary_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace razadaruz {

TemporaryFolder enter_temporary_folder() {
  TemporaryFolder folder;
  char previous[PATH_MAX];
  if (getcwd(previous, sizeof previous) != nullptr) folder.previous_working_directory = previous;
  char name[] = "/tmp/razadaruz_test_XXXXXX";
  // mkdtemp replaces the X's in place, so name must be a writable array and then holds the real
  // path.
  if (mkdtemp(name) == nullptr || chdir(name) != 0) {
    ADD_FAILURE() << "cannot make a temporary folder";
    // The path stays empty here, so leave_temporary_folder removes nothing.
    return folder;
  }
  folder.path = name;
  return folder;
}

void leave_temporary_folder(TemporaryFolder& folder) {
  if (!folder.previous_working_directory.empty()) {
    EXPECT_EQ(chdir(folder.previous_working_directory.c_str()), 0);
  }
  if (!folder.path.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder.path, ignored);
  }
  folder.path.clear();
}

void write_host_file_for_test(const std::string& path, const std::string& contents) {
  const std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream(path, std::ios::binary) << contents;
}

std::string host_file_for_test(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "<missing>";
  std::stringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

}  // namespace razadaruz
