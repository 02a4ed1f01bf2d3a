/*
 * Maps emulators to their names and merges a set-up's drives into those given on the command line.
 * The names come from one table, searched by value or by name. apply_setup fills the letters that
 * are still empty and then checks the partitions, while setup_autoexec_runs_batch hands the
 * [autoexec] lines on with a test of which drives are mounted at each line.
 */
#include "setups/emulator_setup.h"

#include "host/text_helpers.h"
#include "setups/autoexec_batch.h"

namespace razadaruz {

namespace {

struct EmulatorNames {
  Emulator emulator;
  const char* name;
  const char* title;
};

constexpr EmulatorNames names[] = {
    {Emulator::dosbox, "dosbox", "DOSBox 0.74"},
    {Emulator::dosbox_staging, "dosbox-staging", "dosbox-staging"},
    {Emulator::dosbox_x, "dosbox-x", "DOSBox-X"},
    {Emulator::box86, "86box", "86Box"},
    {Emulator::pcem, "pcem", "PCem"},
};

const EmulatorNames& names_of(Emulator emulator) {
  for (const EmulatorNames& entry : names)
    if (entry.emulator == emulator) return entry;
  // A value missing from the table gets the DOSBox 0.74 entry, so a new emulator needs its own
  // row.
  return names[0];
}

}  // namespace

const char* emulator_name(Emulator emulator) {
  return names_of(emulator).name;
}

const char* emulator_title(Emulator emulator) {
  return names_of(emulator).title;
}

bool emulator_named(const std::string& name, Emulator* emulator) {
  std::string lowered = name;
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const EmulatorNames& entry : names) {
    if (lowered == entry.name) {
      *emulator = entry.emulator;
      return true;
    }
  }
  return false;
}

bool is_dosbox_family(Emulator emulator) {
  return emulator == Emulator::dosbox || emulator == Emulator::dosbox_staging ||
         emulator == Emulator::dosbox_x;
}

// Only the letter asked for is put in upper case; the drives must hold theirs so already. The
// pointer leads into setup.drives and lasts no longer than that vector's contents.
const SetupDrive* setup_drive(const EmulatorSetup& setup, char letter) {
  for (const SetupDrive& drive : setup.drives)
    if (drive.letter == upper_case_ascii(letter)) return &drive;
  return nullptr;
}

bool apply_setup(const EmulatorSetup& setup, DriveSpecs* given, std::string* error) {
  // A disk image is a drive like a folder: its path is probed with the others afterwards.
  for (const SetupDrive& drive : setup.drives) {
    const int index = drive.letter - 'A';
    if (!given->paths[index].empty()) continue;  // --drive wins
    given->paths[index] = drive.path;
    given->overlays[index] = drive.kind == SetupDriveKind::overlay ? drive.overlay : "";
    given->write_protected[index] = drive.write_protected;
  }
  given->any = true;
  const std::string named_by =
      setup.files.empty() ? emulator_title(setup.emulator) : setup.files.back();
  // Runs after the merge, so that a partition may name a drive that the set-up alone gives.
  for (int i = 0; i < drive_count; ++i) {
    if (given->partitions[i] != 0 && given->paths[i].empty()) {
      const std::string letter(1, static_cast<char>('A' + i));
      *error = "--partition " + letter + "=" + std::to_string(given->partitions[i]) + ": drive " +
               letter + ": is given neither by --drive nor by " + named_by;
      return false;
    }
  }
  return true;
}

bool setup_autoexec_runs_batch(const EmulatorSetup& setup, char drive) {
  if (!is_dosbox_family(setup.emulator)) return false;
  std::vector<std::string> lines;
  for (const SetupLine& line : setup.autoexec)
    lines.push_back(line.text);
  // A drive is there for the lines after the one that mounted it (automount: for all).
  const auto mounted = [&setup](char letter, size_t index) {
    const SetupDrive* found = setup_drive(setup, letter);
    // The cast to int matters: compared as size_t, the -1 of an automount drive would become huge
    // and not count as mounted. A drive mounted at index 2 is there from index 3 on.
    return found != nullptr && found->autoexec_index < static_cast<int>(index);
  };
  return autoexec_lines_run_batch(lines, mounted, drive);
}

}  // namespace razadaruz
