// What the tests of the drives share: a scratch folder holding the drives' folders, and the
// critical errors the drives raise.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drives/critical_error_hook.h"
#include "drives/dos_drives.h"
#include "host/host_files.h"
#include "tests/host_probes.h"

namespace razadaruz {

namespace fs = std::filesystem;

inline constexpr int drive_b = 1;
inline constexpr int drive_c = 2;
inline constexpr int drive_d = 3;

// The critical errors raised since the test began, in order.
inline std::vector<int> raised;

inline CriticalErrorAction record_critical_error(uint8_t error_number, uint16_t device_status) {
  EXPECT_EQ(device_status, 0) << "a drive failure is a disk error";
  raised.push_back(error_number);
  return CriticalErrorAction::ignore;
}

inline void write_host(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

inline std::string read_host(const std::string& path) {
  std::string contents;
  read_host_file(path, &contents);
  return contents;
}

// The names in a host folder, sorted.
inline std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string current_directory_of(int drive) {
  char path[200] = "";
  if (!get_current_directory(drive, path, sizeof path)) return "(fails)";
  return path;
}

inline std::string host_of(const char* path) {
  std::string host;
  if (!host_path_of(path, &host)) return "(none)";
  return host;
}

// A scratch folder under /tmp holding the drives' folders; C: is its "c" (lower case on the
// host, as users' folders often are), made current; no other drive is mapped.
class DosDrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/razadaruz_dd_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    for (int drive = 0; drive < drive_count; ++drive) {
      map_drive(drive, "");
      fail_drive_for_tests(drive, -1);
    }
    fs::create_directories(c_folder() + "/lq50/gss");
    write_host(c_folder() + "/lq50/cgi.cfg", "DRIVER=A\r\n");
    write_host(c_folder() + "/config.sys", "FILES=20\r\n");
    map_drive(drive_c, c_folder());
    set_current_drive(drive_c);
    install_critical_error_handler(record_critical_error);
    raised.clear();
  }

  void TearDown() override {
    install_critical_error_handler(nullptr);
    for (int drive = 0; drive < drive_count; ++drive) {
      map_drive(drive, "");
      fail_drive_for_tests(drive, -1);
    }
    fs::remove_all(root);
  }

  std::string c_folder() const { return root + "/c"; }
  std::string c(const std::string& relative) const { return c_folder() + "/" + relative; }

  std::string root;
};

// Holds the lock of a folder from another process, as a second run would, with flock(1):
// from construction until release() (or destruction).
class OutsideLock {
 public:
  explicit OutsideLock(const std::string& folder) {
    int ends[2];
    if (::pipe(ends) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // flock holds the lock while cat waits for the end of its input.
      ::dup2(ends[0], 0);
      ::close(ends[0]);
      ::close(ends[1]);
      ::execlp("flock", "flock", folder.c_str(), "cat", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(ends[0]);
    input_ = ends[1];
    for (int tries = 0; tries < 200 && folder_is_free(folder); ++tries)
      ::usleep(10000);
    held_ = !folder_is_free(folder);
  }
  ~OutsideLock() { release(); }
  OutsideLock(const OutsideLock&) = delete;
  OutsideLock& operator=(const OutsideLock&) = delete;

  // Whether the other process got the lock.
  bool held() const { return held_; }

  // Ends the other process, which lets go of the lock.
  void release() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool held_ = false;
};

}  // namespace razadaruz
