// Any bytes as an emulator's set-up file: the first byte picks the file's name and the
// emulator --emulator names (or none), the rest is the file. A set-up read gives at least one
// drive, each letter once, at an absolute path, named by a file that was read; a refusal says
// why. The edit that makes the drivers load, planned on what was read, is made once: planned
// again on the edited bytes, it asks for nothing more, and it keeps every byte it does not add.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "setups/setup_edit.h"
#include "setups/setup_formats.h"

namespace razadaruz {
namespace {

std::string scratch_folder;

void remove_scratch() {
  for (const char* name :
       {"dosbox.conf", "dosbox-staging.conf", "dosbox-x.conf", "86box.cfg", "machine.cfg"}) {
    ::unlink((scratch_folder + "/" + name).c_str());
  }
  ::rmdir(scratch_folder.c_str());
}

// The folder the set-up is written into, made once per process; it is also the home and the
// working directory, so that no file of the user's is read.
const std::string& scratch() {
  if (!scratch_folder.empty()) return scratch_folder;
  scratch_folder = make_fuzz_scratch_folder("razadaruz_setup_fuzz");
  std::atexit(remove_scratch);
  return scratch_folder;
}

void check_setup(const EmulatorSetup& setup, const std::string& error) {
  if (!error.empty()) fuzz_failure("a set-up that was read gives an error", error);
  if (setup.drives.empty()) fuzz_failure("a set-up that was read gives no drive");
  if (setup.files.empty()) fuzz_failure("a set-up that was read names no file read");
  bool seen[26] = {};
  for (const SetupDrive& drive : setup.drives) {
    if (drive.letter < 'A' || drive.letter > 'Z') {
      fuzz_failure("a drive's letter is none of A to Z", std::string(1, drive.letter));
    }
    if (seen[drive.letter - 'A']) fuzz_failure("a letter is mounted twice", drive.path);
    seen[drive.letter - 'A'] = true;
    if (drive.path.empty() || drive.path[0] != '/') {
      fuzz_failure("a drive's path is not absolute", drive.path);
    }
  }
}

// The edit of the boot drive C: planned on `setup`, made on the bytes of its file, planned
// again on the edited bytes: nothing more to add, and the old bytes all kept in order.
void check_edit(const EmulatorSetup& setup, const std::string& contents) {
  const std::vector<std::string> drivers = {"C:\\LQ50\\GSS\\EPSONLQC.SYS",
                                            "C:\\LQ50\\GSS\\GSSCGI.SYS /T"};
  const SetupEdit edit = plan_setup_edit(setup, 'C', drivers);
  if (edit.file.empty() || edit.file != setup.files.back() || edit.missing.empty()) return;
  const std::string edited = edited_setup(contents, edit);
  size_t kept = 0;
  for (const char c : edited) {
    if (kept < contents.size() && c == contents[kept]) ++kept;
  }
  if (kept != contents.size()) fuzz_failure("the edit lost bytes of the file", edit.file);
  const SetupEdit again = plan_setup_edit(setup_with_edit(setup, edit), 'C', drivers);
  if (!again.missing.empty()) {
    fuzz_failure("the edited set-up still asks for a line", again.missing.front());
  }
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  if (size == 0) return 0;
  static const char* const names[] = {"dosbox.conf", "dosbox-staging.conf", "dosbox-x.conf",
                                      "86box.cfg", "machine.cfg"};
  static const char* const emulators[] = {"",         "dosbox", "dosbox-staging",
                                          "dosbox-x", "86box",  "pcem"};
  const std::string& folder = scratch();
  const std::string path = folder + "/" + names[data[0] % 5];
  const std::string emulator = emulators[(data[0] / 5) % 6];
  const std::string contents(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz_write_file(path, contents, "cannot write the set-up file");
  const SetupPlaces places = setup_places(folder.c_str(), nullptr, nullptr, "/nonexistent", folder);
  EmulatorSetup setup;
  std::string error;
  if (read_setup(path, emulator, places, &setup, &error)) {
    check_setup(setup, error);
    if (setup.files.back() == path) check_edit(setup, contents);
  } else if (error.empty()) {
    fuzz_failure("a set-up refused says nothing", path);
  }
  ::unlink(path.c_str());
  return 0;
}
