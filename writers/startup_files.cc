/*
 * Binds each startup file to its names, its menu item and its two functions, one replacing the
 * file and one only building its text. Lookups hand out references and pointers into this one
 * constant table, so nobody frees them.
 */
#include "writers/startup_files.h"

#include <algorithm>

#include "writers/autoexec_bat.h"
#include "writers/config_sys.h"

namespace razadaruz {

const StartupFileRow startup_files[2] = {
    {StartupFile::config_sys, "CONFIG.SYS", "CONFIG.SAV", 4, update_config_sys,
     [](const std::string* old, const InstallSettings& install) {
       return updated_config_sys(old, install.gss_dir, install.driver_name,
                                 install.base_driver_file);
     }},
    {StartupFile::autoexec_bat, "AUTOEXEC.BAT", "AUTOEXEC.SAV", 3, update_autoexec,
     [](const std::string* old, const InstallSettings& install) {
       return updated_autoexec(old, install.gss_dir);
     }},
};

const StartupFileRow& startup_file_row(StartupFile kind) {
  for (const StartupFileRow& row : startup_files) {
    if (row.kind == kind) return row;
  }
  // Reached only for a kind without a row, which then gets the CONFIG.SYS row.
  return startup_files[0];
}

std::vector<const StartupFileRow*> startup_files_in_menu_order() {
  std::vector<const StartupFileRow*> rows;
  for (const StartupFileRow& row : startup_files)
    rows.push_back(&row);
  // The table holds items 4 and 3, so sorting puts AUTOEXEC.BAT first; only the pointers move, and
  // the writing order stays.
  std::sort(rows.begin(), rows.end(),
            [](const StartupFileRow* first, const StartupFileRow* second) {
              return first->menu_item < second->menu_item;
            });
  return rows;
}

}  // namespace razadaruz
