#include "files/copy_files_menu.h"

#include <cstdio>
#include <string>

#include "console/console.h"
#include "files/directory_check.h"
#include "files/file_copy.h"
#include "host/text_helpers.h"
#include "settings/install_settings.h"

namespace razadaruz {

namespace {

// Where the driver files are copied from; forgotten when the menu is left.
char source_dir[text_buffer_size];

// Writes one line of the copy screen in the highlight attribute.
void checking(const char* directory) {
  set_attribute(highlight_attribute);
  put_format("Checking %s\r\n", directory);
  set_attribute(normal_attribute);
}

// Copies `file` from the drive to copy from into the GSS files directory.
void copy_driver_file(const char* file) {
  clear_screen();
  checking(source_dir);
  if (!ensure_directory(source_dir)) return;
  checking(settings.gss_dir);
  if (!ensure_directory(settings.gss_dir)) return;
  const std::string source = join_dos_path(source_dir, file);
  const std::string destination = join_dos_path(settings.gss_dir, file);
  set_attribute(highlight_attribute);
  put_format("Copying %s from %s to %s\r\n", file, source_dir, settings.gss_dir);
  set_attribute(normal_attribute);
  copy_file(destination.c_str(), source.c_str());
}

}  // namespace

void run_copy_files_menu() {
  std::snprintf(source_dir, sizeof source_dir, "A:\\");
  // The two driver files are named by the device chosen, which this menu does not change.
  char base_label[64];
  char driver_label[64];
  std::snprintf(base_label, sizeof base_label, "Copy %s to GSS files directory",
                settings.base_driver_file);
  std::snprintf(driver_label, sizeof driver_label, "Copy %s.SYS to GSS files directory",
                settings.driver_name);
  const MenuItem items[] = {
      {"GSS files directory",
       [] {
         edit_directory("Enter GSS drivers path: ", settings.gss_dir, sizeof settings.gss_dir);
       },
       settings.gss_dir},
      {"Drive to copy from",
       [] { edit_directory("Enter drive to copy from: ", source_dir, sizeof source_dir); },
       source_dir},
      {base_label, [] { copy_driver_file(settings.base_driver_file); }},
      {driver_label,
       [] {
         char driver_file[16];
         std::snprintf(driver_file, sizeof driver_file, "%s.SYS", settings.driver_name);
         copy_driver_file(driver_file);
       },
       nullptr},
      {"Exit to main menu", nullptr},
  };
  run_menu({.title = "Copy Files", .items = items, .space_leaves = false});
}

}  // namespace razadaruz
