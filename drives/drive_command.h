// Commands on the drives: the changes of one step of the installer (Complete Installation as a
// whole, a copy, a backup) grouped into one command on every drive, begun and ended through
// each drive's kind (drive_kinds.h). On a disk image a command's changes are put in place
// together when it ends; on a host folder each change is in place at once.
#pragma once

#include <string>
#include <vector>

namespace razadaruz {

// A drive whose command could not end with its changes in place.
struct DriveCommandFailure {
  std::string host_path;  // the host file or folder of the drive (an image's host path)
  std::string reason;     // why, in words
};

// Groups the changes that follow into one command on each drive: begun on every drive through
// its kind when the command is made, ended through it when the command ends. Commands nest; the
// outermost one begins and ends them. Outside any command each change is a command of its own.
class DriveCommand {
 public:
  DriveCommand();
  ~DriveCommand();
  DriveCommand(const DriveCommand&) = delete;
  DriveCommand& operator=(const DriveCommand&) = delete;

  // Ends the command (once; the destructor ends it otherwise) and gives the drives whose
  // changes could not be put in place.
  std::vector<DriveCommandFailure> end();

 private:
  bool ended_ = false;
};

// Whether a command is under way: a drive mapped meanwhile joins it.
bool drive_command_under_way();

}  // namespace razadaruz
