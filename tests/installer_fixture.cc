/*
 * Gives each test a fresh start: SetUp enters a scratch folder, resets the machine, settings and
 * error state, then maps the drives; TearDown resets the drives before the folder is removed. Host
 * paths are built from folder.path, so they hold only after SetUp.
 */
#include "tests/installer_fixture.h"

#include <cctype>
#include <filesystem>

#include "records/critical_error.h"
#include "drives/dos_drives.h"
#include "settings/install_settings.h"
#include "tests/scripted_machine.h"

namespace razadaruz {

void InstallerTest::SetUp() {
  folder = enter_temporary_folder();
  reset_scripted_machine();
  settings = InstallSettings{};
  install_critical_error_handler(on_critical_error);
  critical_error_code = -1;
  // Every drive is reset first, so no mapping or forced failure from an earlier test remains.
  for (int drive = 0; drive < drive_count; ++drive) {
    map_drive(drive, "");
    fail_drive_for_tests(drive, -1);
  }
  map_test_drive('C', true);
  map_test_drive('A', false);
  set_current_drive('C' - 'A');
}

void InstallerTest::TearDown() {
  for (int drive = 0; drive < drive_count; ++drive) {
    map_drive(drive, "");
    fail_drive_for_tests(drive, -1);
  }
  leave_temporary_folder(folder);
}

std::string InstallerTest::drive_folder(char letter) const {
  return folder.path + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

std::string InstallerTest::host(char letter, const std::string& relative) const {
  return drive_folder(letter) + "/" + relative;
}

void InstallerTest::map_test_drive(char letter, bool ready) {
  if (ready) std::filesystem::create_directories(drive_folder(letter));
  // Both 'c' and 'C' give index 2 and the folder "c".
  map_drive(std::toupper(static_cast<unsigned char>(letter)) - 'A', drive_folder(letter));
}

}  // namespace razadaruz
