/*
 * Gives each writer test fresh shared state. SetUp clears the drive table before mapping C:, and
 * builds the settings in the global before copying them. TearDown clears the drives before leaving
 * the folder.
 */
#include "writers/writer_test_drives.h"

#include <cstdio>
#include <filesystem>

#include "records/critical_error.h"
#include "drives/dos_drives.h"

namespace razadaruz {

void WriterTest::SetUp() {
  folder = enter_temporary_folder();
  install_critical_error_handler(on_critical_error);
  critical_error_code = -1;
  // Drops mappings and forced failures left by an earlier test.
  for (int drive = 0; drive < drive_count; ++drive) {
    map_drive(drive, "");
    fail_drive_for_tests(drive, -1);
  }
  std::filesystem::create_directories(folder.path + "/c");
  // Drives count from A as 0, so C is 2.
  map_drive('C' - 'A', folder.path + "/c");
  set_current_drive('C' - 'A');
  settings = InstallSettings{};
  parse_settings("");
  std::snprintf(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
  // Copied before the global is reset below.
  install = settings;
  // The writers read only what they are given.
  settings = InstallSettings{};
}

void WriterTest::TearDown() {
  for (int drive = 0; drive < drive_count; ++drive) {
    map_drive(drive, "");
    fail_drive_for_tests(drive, -1);
  }
  leave_temporary_folder(folder);
}

std::string WriterTest::on_c(const std::string& relative) const {
  return folder.path + "/c/" + relative;
}

}  // namespace razadaruz
