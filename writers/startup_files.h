// The startup files of the boot drive that an installation changes, one row each: what the
// main menu backs up, what Complete Installation writes, and what a dry run shows of both.
#pragma once

#include <string>
#include <vector>

#include "records/host_changes.h"
#include "settings/install_settings.h"

namespace razadaruz {

// A startup file, by its row of startup_files.
enum class StartupFile { config_sys, autoexec_bat };

struct StartupFileRow {
  StartupFile kind;
  const char* name;         // in the boot drive's root: "CONFIG.SYS"
  const char* backup_name;  // the backup the screen offers beside it: "CONFIG.SAV"
  int menu_item;            // the main menu's item that backs it up
  // Replaces it on the boot drive with the installation's lines, telling how it went.
  FileChange (*update)(const InstallSettings& install);
  // Its new contents made from `old_contents` (null when there is none), for a dry run.
  std::string (*updated)(const std::string* old_contents, const InstallSettings& install);
};

// The rows, in the order Complete Installation writes the files.
extern const StartupFileRow startup_files[2];

// The row of `kind`.
const StartupFileRow& startup_file_row(StartupFile kind);

// The startup files in the order of the main menu's items that back them up.
std::vector<const StartupFileRow*> startup_files_in_menu_order();

}  // namespace razadaruz
