#include "drives/drive_command.h"

#include "drives/drive_kinds.h"

namespace razadaruz {

namespace {

constexpr int drive_letters = 26;

// How many commands are open; the outermost one begins and ends them.
int open_commands = 0;

// The kind each drive had when the outermost command began it.
const DriveKind* begun_kinds[drive_letters] = {};

}  // namespace

DriveCommand::DriveCommand() {
  if (open_commands++ > 0) return;
  for (int drive = 0; drive < drive_letters; ++drive) {
    begun_kinds[drive] = &kind_of_drive(drive);
    begun_kinds[drive]->begin_command(drive);
  }
}

DriveCommand::~DriveCommand() {
  end();
}

std::vector<DriveCommandFailure> DriveCommand::end() {
  std::vector<DriveCommandFailure> failures;
  if (ended_) return failures;
  ended_ = true;
  if (--open_commands > 0) return failures;
  for (int drive = 0; drive < drive_letters; ++drive) {
    // A drive that changed its kind meanwhile (a disk image put in at the insert-disk prompt)
    // ends the command of the kind it was begun as, and of the kind it joined as.
    const DriveKind& kind = kind_of_drive(drive);
    DriveCommandFailure failure;
    if (begun_kinds[drive] != nullptr && begun_kinds[drive] != &kind &&
        !begun_kinds[drive]->end_command(drive, &failure)) {
      failures.push_back(failure);
    }
    begun_kinds[drive] = nullptr;
    if (!kind.end_command(drive, &failure)) failures.push_back(failure);
  }
  return failures;
}

bool drive_command_under_way() {
  return open_commands > 0;
}

}  // namespace razadaruz
