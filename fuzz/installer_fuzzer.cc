// Random key presses through the whole installer, from the banner to the cleared screen, on
// drives that are fresh folders of the host: no crash, no screen that cannot be left (the
// fuzz machine catches that), the settings saved, the screen handed back as it was found,
// and nothing written outside the drives and the working directory.
//
// Built with RAZADARUZ_FUZZ_IMAGE_DRIVE (installer_image_fuzzer), drive C: is a floppy image
// instead, fresh for every input, reached through mtools as a user's would be; its file system
// must check clean with fsck.fat at the end, and nothing may be left beside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/screen.h"
#include "drives/dos_drives.h"
#include "fuzz_check.h"
#include "fuzz_machine.h"
#include "host/host_files.h"
#include "host/host_program.h"
#include "records/critical_error.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "shell/run_flow.h"
#include "terminal/video.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;

// Key presses a run may take beyond its input: the closing cycle needs a handful per screen.
constexpr size_t closing_keys = 2000;

// Light grey on black, the terminal's own colours.
constexpr uint8_t start_attribute = 0x07;

// The folders of every run, under one root made once per process: the working directory
// (where the settings file goes) and the folders of drives A: and C:.
struct Places {
  std::string root;
  std::string work;
  std::string drive_a;
  std::string drive_c;
  std::string image;           // drive C: as a floppy image, in the image build
  std::string image_template;  // the image every input starts from
};

#ifdef RAZADARUZ_FUZZ_IMAGE_DRIVE
constexpr bool c_is_an_image = true;
#else
constexpr bool c_is_an_image = false;
#endif

// Runs a program of the host for the set-up or a check; false when it did not end with 0.
bool run_tool(const std::vector<std::string>& words, std::string* said = nullptr) {
  const ProgramRun run = run_host_program(words, {"MTOOLSRC=/dev/null", "HOME=/dev/null"}, {});
  if (said != nullptr) *said = run.output + run.errors;
  return run.status == 0;
}

std::string root_to_remove;

void remove_root() {
  std::error_code ignored;
  fs::remove_all(root_to_remove, ignored);
}

Places make_places() {
  const std::string name = make_fuzz_scratch_folder("razadaruz_fuzz");
  root_to_remove = name;
  std::atexit(remove_root);
  return Places{name,        name + "/work",  name + "/a",
                name + "/c", name + "/c.img", name + "/template.img"};
}

const Places& places() {
  static const Places made = make_places();
  return made;
}

void write_file(const std::string& path, const std::string& contents) {
  fuzz_write_file(path, contents, "cannot set up the drives");
}

void make_fresh_folder(const std::string& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (!fs::create_directory(path, error)) fuzz_failure("cannot set up the drives", path);
}

// Drive A: a source disk with the base driver and the default device's driver (its name in
// lower case, as a host may hold it); drive C: a boot drive with startup files of an earlier
// installation; every other drive without a disk. The working directory is empty.
void set_up_run(const Places& at) {
  // Each input is a run of its own: the record of the changes starts empty, as a process's does.
  clear_recorded_file_changes();
  make_fresh_folder(at.work);
  make_fresh_folder(at.drive_a);
  make_fresh_folder(at.drive_c);
  write_file(at.drive_a + "/GSSCGI.SYS", "base driver\r\n");
  write_file(at.drive_a + "/epsonlqc.sys", "device driver\r\n");
  write_file(at.drive_c + "/CONFIG.SYS",
             "FILES=30\r\nBUFFERS=20\r\nDEVICE=C:\\OLD\\EPSONLQC.SYS\r\n"
             "DEVICE=C:\\OLD\\GSSCGI.SYS /T\r\n");
  write_file(at.drive_c + "/AUTOEXEC.BAT", "@ECHO OFF\r\nSET CGIPATH=C:\\OLD\r\nPATH C:\\DOS\r\n");
  if (c_is_an_image) {
    // The image holds the same startup files; made once, copied for every input.
    static const std::string image = [&at] {
      const bool made = run_tool({"mformat", "-C", "-f", "1440", "-i", at.image_template, "::"}) &&
                        run_tool({"mcopy", "-i", at.image_template, at.drive_c + "/CONFIG.SYS",
                                  at.drive_c + "/AUTOEXEC.BAT", "::/"});
      std::string bytes;
      if (!made || !read_host_file(at.image_template, &bytes)) {
        fuzz_failure("cannot make the floppy image of drive C:", at.image_template);
      }
      return bytes;
    }();
    make_fresh_folder(at.drive_c);
    write_file(at.image, image);
  }
  if (chdir(at.work.c_str()) != 0) fuzz_failure("cannot enter the working directory", at.work);

  for (int drive = 0; drive < drive_count; ++drive) {
    map_drive(drive, "");
    fail_drive_for_tests(drive, -1);
  }
  map_drive('A' - 'A', at.drive_a);
  if (c_is_an_image) {
    map_image_drive_for_tests('C' - 'A', at.image, DiskImageLayout{0, 1440 * 1024, 0});
  } else {
    map_drive('C' - 'A', at.drive_c);
  }
  set_current_drive('C' - 'A');

  settings = InstallSettings{};
  critical_error_code = -1;
  set_attribute(start_attribute);
  clear_screen();
  set_attribute(normal_attribute);
}

// The run ends with every cell blank in the attribute found at the start, which stays in force.
void check_screen_handed_back() {
  for (int row = 1; row <= screen_rows; ++row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const VideoCell cell = video_cell(column, row);
      if (cell.character != ' ' || cell.attribute != start_attribute) {
        fuzz_failure("the screen is not cleared in the start attribute at the end",
                     "cell " + std::to_string(column) + "," + std::to_string(row));
      }
    }
  }
  if (current_attribute() != start_attribute) {
    fuzz_failure("the attribute in force at the end is not the start attribute");
  }
}

// Only the drive folders and the working directory are under the root, and the working
// directory holds nothing but the settings file.
void check_nothing_written_elsewhere(const Places& at) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(at.root, error)) {
    const std::string path = entry.path().string();
    const bool image_file = c_is_an_image && (path == at.image || path == at.image_template);
    if (path != at.work && path != at.drive_a && path != at.drive_c && !image_file) {
      fuzz_failure("the installer wrote outside its drives", path);
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(at.work, error)) {
    if (entry.path().filename() != settings_file_name) {
      fuzz_failure("the installer left a file in the working directory", entry.path().string());
    }
  }
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  const Places& at = places();
  set_up_run(at);
  start_fuzz_machine(data, size, size + closing_keys, start_attribute);
  const RunOutcome outcome = run_installation();
  if (outcome.exit_status != 0) {
    fuzz_failure("the run did not end with status 0",
                 std::to_string(outcome.exit_status) + ": " + outcome.error);
  }
  check_screen_handed_back();
  check_nothing_written_elsewhere(at);
  if (c_is_an_image) {
    std::string said;
    if (!run_tool({"fsck.fat", "-n", at.image}, &said)) {
      fuzz_failure("the file system of drive C:'s image does not check clean", said);
    }
  }
  return 0;
}
