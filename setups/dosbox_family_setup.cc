/*
 * Turns the configuration files of a DOSBox family member into one EmulatorSetup.
 * read_dosbox_member_setup works out which files the member loads and hands them to
 * read_dosbox_family, which collects each file's settings and [autoexec] lines, joins them into a
 * single DosboxConf, adds automount folders and then runs the mount lines. That order matters,
 * since a letter already mounted is kept. list_dosbox_setups uses the same reader on one file at a
 * time and lists the result even when reading fails.
 */
#include "setups/dosbox_family_setup.h"


#include "host/host_files.h"
#include "host/text_helpers.h"
#include "setups/dosbox_conf.h"
#include "setups/dosbox_line_words.h"
#include "setups/dosbox_members.h"
#include "setups/setup_files.h"

namespace razadaruz {

namespace {

// What one configuration file holds for the installer.
struct DosboxFile {
  std::string path;
  bool has_autoexec = false;
  std::vector<std::string> lines;  // of its [autoexec] sections, blanks trimmed
  // Runs parallel to `lines`: entry i is the line number of lines[i], so the two must stay the
  // same length.
  std::vector<int> line_numbers;
  std::vector<IniEntry> settings;  // of its other sections
};

DosboxFile collect(const std::string& path, const std::string& contents) {
  DosboxFile file;
  file.path = path;
  file.has_autoexec = autoexec_section_lines(contents, &file.lines, &file.line_numbers);
  // An [autoexec] command such as SET A=B has the shape of a setting, so that section is kept out
  // of `settings` and reaches the caller only through `lines`.
  for (IniEntry& entry : ini_entries(contents))
    if (entry.section != "autoexec") file.settings.push_back(entry);
  return file;
}

// The value of [dosbox] `key` in the layered files: the last one set wins.
std::string dosbox_setting(const std::vector<DosboxFile>& files, const char* key) {
  // Goes through every file without stopping, so a later value replaces an earlier one; a key that
  // no file sets gives an empty string.
  std::string value;
  for (const DosboxFile& file : files)
    if (const IniEntry* entry = ini_value(file.settings, "dosbox", key)) value = entry->value;
  // Lower-cased for comparing with fixed words. A path must not be read through this function, as
  // host paths depend on case.
  return lower(value);
}

// Expects lower case, as dosbox_setting returns it. An empty value is not off, so automount runs
// when no file mentions it.
bool is_off(const std::string& value) {
  return value == "false" || value == "off" || value == "0" || value == "no";
}

// dosbox-staging's automount: each drives/x (x from a to y) found first among its resource
// folders (the working directory and its resources/, the XDG data folders' dosbox-staging/,
// then the user's configuration folder) is mounted as X: before [autoexec] runs, unless the
// drives/x.conf beside it says otherwise.
void automount(const SetupPlaces& places, DosboxConf* conf) {
  // The order of this list is the order of the search: an earlier parent hides the same letter's
  // folder in a later one.
  std::vector<std::string> parents = {places.working_directory,
                                      path_from(places.working_directory, "resources")};
  if (!places.xdg_data_home.empty()) parents.push_back(places.xdg_data_home + "/dosbox-staging");
  for (const std::string& dir : places.xdg_data_dirs)
    parents.push_back(dir + "/dosbox-staging");
  if (!places.xdg_config_home.empty()) parents.push_back(places.xdg_config_home + "/dosbox");
  // Stops at y because DOSBox keeps Z: for its own built-in drive.
  for (char letter = 'a'; letter <= 'y'; ++letter) {
    std::string folder;
    for (const std::string& parent : parents) {
      const std::string candidate = parent + "/drives/" + std::string(1, letter);
      if (is_setup_folder(candidate)) {
        folder = candidate;
        break;
      }
    }
    if (folder.empty()) continue;
    std::string contents;
    std::string ignored;
    std::vector<IniEntry> drive_conf;
    // The settings file is optional: when it cannot be read, `drive_conf` stays empty, both
    // lookups below give null and the folder is mounted under its own letter.
    if (read_setup_file(folder + ".conf", "drive settings", &contents, &ignored))
      drive_conf = ini_entries(contents);
    const IniEntry* type = ini_value(drive_conf, "drive", "type");
    const IniEntry* other = ini_value(drive_conf, "drive", "override_drive");
    char mounted = upper_case_ascii(letter);
    // Only a single character from a to y moves the drive: drives/c with override_drive e becomes
    // E:. Any other value leaves the folder's own letter.
    if (other != nullptr && other->value.size() == 1 && other->value[0] >= 'a' &&
        other->value[0] <= 'y') {
      mounted = upper_case_ascii(other->value[0]);
    }
    if (type != nullptr && lower(type->value) == "cdrom") {
      conf->notes.push_back(folder + ": automount makes " + std::string(1, mounted) +
                            ": a CD-ROM, not a drive for the installer: skipped");
      continue;
    }
    // An override can lead two folders to one letter. If drives/c is moved to D:, it is added
    // first, and drives/d then finds D: taken and is dropped without a note.
    bool taken = false;
    for (const DosboxMount& mount : conf->mounts)
      taken = taken || mount.letter == mounted;
    if (!taken) conf->mounts.push_back({mounted, DosboxDriveKind::folder, folder, 0, "", ""});
  }
}

// The working directory relative mount paths start from: DOSBox-X's "working directory
// option" may make it the folder of its first configuration file, or a folder of its own.
std::string mount_directory(Emulator member, const std::vector<DosboxFile>& files,
                            const SetupPlaces& places) {
  // Needs at least one file, because the "config" option takes the folder of the first;
  // read_dosbox_family returns early on an empty list.
  if (member != Emulator::dosbox_x) return places.working_directory;
  const std::string option = dosbox_setting(files, "working directory option");
  if (option == "config") return folder_of(files.front().path);
  std::string folder;
  // Reads the entries directly instead of through dosbox_setting, which would lower-case the
  // folder's name. The last file that sets it still wins.
  for (const DosboxFile& file : files) {
    if (const IniEntry* entry = ini_value(file.settings, "dosbox", "working directory default"))
      folder = entry->value;
  }
  // Without a folder to go with it, "custom" or "force" falls through to the ordinary working
  // directory. A relative folder is itself taken from that directory.
  if ((option == "custom" || option == "force") && !folder.empty()) {
    return path_from(places.working_directory,
                     expand_home(folder, places.home.empty() ? nullptr : places.home.c_str()));
  }
  return places.working_directory;
}

// Joins the names in load order for error messages, as in "a.conf, then b.conf".
std::string files_text(const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& file : files)
    text += (text.empty() ? "" : ", then ") + file;
  return text;
}

}  // namespace

bool read_dosbox_family(Emulator member, const std::vector<std::string>& files,
                        const SetupPlaces& places, EmulatorSetup* setup, std::string* error) {
  // One unreadable file fails the whole set-up, and `setup` is not touched before all of them have
  // been read.
  std::vector<DosboxFile> read;
  for (const std::string& path : files) {
    std::string contents;
    if (!read_setup_file(path, "DOSBox configuration", &contents, error)) return false;
    read.push_back(collect(path, contents));
  }
  // The code below calls back() and front() on `read`, so an empty list has to end here.
  if (read.empty()) {
    *error = std::string(emulator_title(member)) + " loads no configuration file here";
    return false;
  }
  DosboxConf conf;
  conf.file = read.back().path;
  conf.member = member;
  conf.config_folder = folder_of(read.back().path);
  // Each file's [autoexec] adds to those before it; dosbox-staging may keep the last one only.
  const bool overwrite =
      member == Emulator::dosbox_staging && dosbox_setting(read, "autoexec_section") == "overwrite";
  // With "overwrite", this ends up as the index of the last file that has an [autoexec] section.
  // Of three files where only the first two have one, it becomes 1, and the third has no lines to
  // add.
  size_t first = 0;
  if (overwrite) {
    for (size_t i = 0; i < read.size(); ++i)
      if (read[i].has_autoexec) first = i;
  }
  for (size_t i = first; i < read.size(); ++i) {
    // The three vectors grow together, because a line's number and file are found by its index in
    // `autoexec_lines`.
    for (size_t line = 0; line < read[i].lines.size(); ++line) {
      conf.autoexec_lines.push_back(read[i].lines[line]);
      conf.autoexec_line_numbers.push_back(read[i].line_numbers[line]);
      conf.autoexec_files.push_back(read[i].path);
    }
  }
  // Has to come before the mount lines run: they add to the mounts already there, so an
  // automounted C: is in place when a "mount c" line is reached.
  if (member == Emulator::dosbox_staging && !is_off(dosbox_setting(read, "automount"))) {
    automount(places, &conf);
  }
  const char* home = places.home.empty() ? nullptr : places.home.c_str();
  mount_dosbox_autoexec(home, mount_directory(member, read, places), &conf);
  // Done before the check for drives, so the notes about skipped mounts are in `setup` for the
  // error text below, and for a caller that goes on after a failure.
  dosbox_conf_as_setup(conf, member, setup);
  setup->files = files;
  if (setup->drives.empty()) {
    *error = std::string("the ") + emulator_title(member) + " set-up " + files_text(files) +
             " mounts no drive";
    if (member == Emulator::dosbox_staging) *error += " (neither automount nor [autoexec])";
    for (const std::string& note : setup->notes)
      *error += "\n  " + note;
    return false;
  }
  return true;
}

bool read_dosbox_member_setup(Emulator member, const std::string& where, const SetupPlaces& places,
                              EmulatorSetup* setup, std::string* error) {
  const std::string given = where.empty() ? "" : path_from(places.working_directory, where);
  // Reading a path that is not a usable file is a way to get the reason for it, so the user hears
  // about the file they named rather than about the member's usual places.
  if (!given.empty() && !is_setup_file(given)) {
    std::string contents;
    if (!read_setup_file(given, "DOSBox configuration", &contents, error)) return false;
  }
  const std::vector<std::string> files = dosbox_member_files(member, given, places);
  if (files.empty()) {
    *error = std::string(emulator_title(member)) + " would load no configuration: none of " +
             dosbox_member_places(member, places) + " exists";
    return false;
  }
  return read_dosbox_family(member, files, places, setup, error);
}

// `search->looked` is handed down to be filled with the places searched, while `search->found`
// gets one entry for each file.
void list_dosbox_setups(const SetupPlaces& places, SetupSearch* search) {
  for (const Emulator member : {Emulator::dosbox, Emulator::dosbox_staging, Emulator::dosbox_x}) {
    for (const std::string& file : dosbox_member_user_files(member, places, &search->looked)) {
      EmulatorSetup setup;
      std::string error;
      // The result is ignored on purpose: a file that mounts no drive is still listed, with
      // whatever the read put in `setup`.
      read_dosbox_family(member, {file}, places, &setup, &error);
      // Set here because an unreadable file makes the read return before it fills anything in.
      setup.emulator = member;
      std::string name = base_name(file);
      // A name of five characters or fewer is left whole, so a file called just ".conf" does not
      // get an empty name; "games.conf" becomes "games".
      if (name.size() > 5) name.erase(name.size() - 5);  // ".conf"
      search->found.push_back(listing_of(setup, name, file));
    }
  }
}

}  // namespace razadaruz
