/*
 * Turns an 86Box machine folder into an EmulatorSetup and finds such folders where the manager
 * keeps them. read_86box_setup() settles on one folder, from a given path or by machine name, and
 * list_86box_setups() goes through all candidates; both hand the folder to read_machine(). That
 * parses the configuration into entries, from which the hard disks and then the floppies are added
 * as drives. An image that cannot be used becomes a note in the set-up instead of an error, and
 * the notes are added to the error text only when no drive is left.
 */
#include "setups/box86_setup.h"

#include <algorithm>
#include <cctype>

#include "host/host_files.h"
#include "setups/dosbox_line_words.h"
#include "setups/setup_files.h"

namespace razadaruz {

namespace {

// Kept in lower case because is_86box_config() compares it with a lower-cased file name.
constexpr char config_name[] = "86box.cfg";

// Searching backwards from position 0 can match only there, so the rest of a long text is not
// scanned.
bool starts_with(const std::string& text, const char* start) {
  return text.rfind(start, 0) == 0;
}

// The folders 86Box's manager keeps its machines in: its own "Virtual Machines" folder in the
// user's data folder, and the folder its global settings name instead ("vmm_path").
std::vector<std::string> manager_folders(const SetupPlaces& places) {
  // The order matters: read_86box_setup() takes the first folder that holds the machine, so the
  // manager's own folder goes before the one from its settings.
  std::vector<std::string> folders;
  if (!places.xdg_data_home.empty())
    folders.push_back(places.xdg_data_home + "/86Box/Virtual Machines");
  if (places.xdg_config_home.empty()) return folders;
  std::string contents;
  std::string ignored;
  // Global settings that cannot be read are no error here. The reason is dropped and the folder
  // found so far is still used.
  if (!read_setup_file(places.xdg_config_home + "/86Box/86box_global.cfg", "86Box settings",
                       &contents, &ignored)) {
    return folders;
  }
  const std::vector<IniEntry> entries = ini_entries(contents);
  const IniEntry* path = ini_value(entries, "emulator", "vmm_path");
  if (path == nullptr) path = ini_value(entries, "", "vmm_path");
  // Only an absolute path is taken, and only if it is not the same folder as the first, which
  // would otherwise list its machines twice.
  if (path != nullptr && !path->value.empty() && path->value[0] == '/') {
    bool known = false;
    for (const std::string& folder : folders)
      known = known || same_setup_entry(folder, path->value);
    if (!known) folders.push_back(path->value);
  }
  return folders;
}

// The image an "hdd_NN_fn" or "fdd_NN_fn" value names, as 86Box takes it: "wp://" before it
// marks it write-protected, a relative path is from the machine folder. False (with a note)
// for a host device or a path from 86Box's own program folder.
bool image_path(const std::string& value, const std::string& machine_folder, std::string* path,
                bool* write_protected, std::string* note) {
  std::string text = value;
  if (starts_with(text, "wp://")) {
    *write_protected = true;
    text.erase(0, 5);
  }
  if (text.empty()) {
    *note = "names no image";
    return false;
  }
  if (starts_with(text, "ioctl://")) {
    *note = "is a host drive (" + text + "), not an image";
    return false;
  }
  if (starts_with(text, "<exe_path>/")) {
    *note = "lies in 86Box's own program folder (" + text + "), which the installer cannot tell";
    return false;
  }
  *path = path_from(machine_folder, text);
  return true;
}

// The numbers NN of the keys PREFIX_NN_fn in `section`, in order.
std::vector<int> numbered(const std::vector<IniEntry>& entries, const std::string& section,
                          const char* prefix) {
  std::vector<int> numbers;
  const std::string start = std::string(prefix) + "_";
  for (const IniEntry& entry : entries) {
    if (entry.section != section || !starts_with(entry.key, start.c_str())) continue;
    const std::string rest = entry.key.substr(start.size());
    // What follows the prefix must be exactly two digits and _fn. Thus hdd_01_fn leaves 01_fn and
    // counts as 1, while hdd_01_parameters leaves a longer rest and is passed over.
    if (rest.size() != 5 || rest.compare(2, 3, "_fn") != 0 || isdigit(rest[0]) == 0 ||
        isdigit(rest[1]) == 0)
      continue;
    const int number = (rest[0] - '0') * 10 + (rest[1] - '0');
    bool known = false;
    for (const int seen : numbers)
      known = known || seen == number;
    if (!known) numbers.push_back(number);
  }
  // Drive letters are given out in this order, so it has to follow the numbers and not the order
  // of lines in the file.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Rebuilds the key part that numbered() took apart, so 7 gives 07. Holds for 0 to 99 only.
std::string two_digits(int number) {
  return std::string(1, static_cast<char>('0' + number / 10)) +
         static_cast<char>('0' + number % 10);
}

void read_hard_disks(const std::vector<IniEntry>& entries, const std::string& folder,
                     const std::string& file, EmulatorSetup* setup) {
  const std::string section = "hard disks";
  // Moves on only when a disk is taken. If hdd_01 is on no bus, hdd_02 becomes C: and no letter is
  // left empty.
  char letter = 'C';
  for (const int number : numbered(entries, section, "hdd")) {
    const std::string key = "hdd_" + two_digits(number);
    // Not null, since numbered() found this very key in the same section.
    const IniEntry* fn = ini_value(entries, section, key + "_fn");
    if (fn->value.empty()) continue;
    const std::string where = file + ":" + std::to_string(fn->line_number) + ": " + key + "_fn ";
    // "spt, hpc, tracks, wp, bus": a disk on no bus is none.
    const IniEntry* parameters = ini_value(entries, section, key + "_parameters");
    std::vector<std::string> fields;
    if (parameters != nullptr) {
      size_t start = 0;
      // Splits at the commas, keeping empty fields so that positions hold. From "63, 16, 1024, 0,
      // ide" field 3 is 0, not protected, and field 4 is ide, the bus.
      while (start <= parameters->value.size()) {
        size_t end = parameters->value.find(',', start);
        if (end == std::string::npos) end = parameters->value.size();
        fields.push_back(lower(trimmed(parameters->value.substr(start, end - start))));
        start = end + 1;
      }
    }
    // Missing or short parameters count as no bus, which also guards the use of fields 3 and 4.
    if (fields.size() < 5 || fields[4] == "none") {
      setup->notes.push_back(where + "is on no bus (" + key +
                             "_parameters): 86Box leaves the disk out, skipped");
      continue;
    }
    std::string path;
    std::string note;
    bool write_protected = fields[3] != "0" && !fields[3].empty();
    if (!image_path(fn->value, folder, &path, &write_protected, &note)) {
      setup->notes.push_back(where + note + ": skipped");
      continue;
    }
    // Letters are given out for two disks, C: and D:. A third is noted with its path and left out.
    if (letter > 'D') {
      setup->notes.push_back(where + "is a further hard disk (" + path +
                             "), whose drive letter the installer does not guess: skipped");
      continue;
    }
    setup->drives.push_back({letter, SetupDriveKind::image, path, "", write_protected, file,
                             fn->line_number, -1, key + "_fn"});
    ++letter;
  }
}

void read_floppies(const std::vector<IniEntry>& entries, const std::string& folder,
                   const std::string& file, EmulatorSetup* setup) {
  const std::string section = "floppy and cd-rom drives";
  // Unlike the hard disks, the letter is fixed by the number: 2 gives B: even when the first drive
  // has no image.
  for (const int number : {1, 2}) {
    const std::string key = "fdd_" + two_digits(number);
    const IniEntry* fn = ini_value(entries, section, key + "_fn");
    if (fn == nullptr || fn->value.empty()) continue;
    const IniEntry* protect = ini_value(entries, section, key + "_writeprot");
    bool write_protected = protect != nullptr && protect->value != "0";
    std::string path;
    std::string note;
    if (!image_path(fn->value, folder, &path, &write_protected, &note)) {
      setup->notes.push_back(file + ":" + std::to_string(fn->line_number) + ": " + key + "_fn " +
                             note + ": skipped");
      continue;
    }
    setup->drives.push_back({static_cast<char>('A' + number - 1), SetupDriveKind::image, path, "",
                             write_protected, file, fn->line_number, -1, key + "_fn"});
  }
}

bool read_machine(const std::string& folder, EmulatorSetup* setup, std::string* error) {
  const std::string file = folder + "/" + config_name;
  std::string contents;
  // Returns before `setup` is touched, so after a failed read the caller still has its old
  // contents.
  if (!read_setup_file(file, "86Box configuration", &contents, error)) return false;
  const std::vector<IniEntry> entries = ini_entries(contents);
  *setup = EmulatorSetup{};
  setup->emulator = Emulator::box86;
  setup->name = base_name(folder);
  setup->files = {file};
  setup->boots_dos_from_image = true;
  read_hard_disks(entries, folder, file, setup);
  read_floppies(entries, folder, file, setup);
  // By now `setup` is filled in, notes included, although the result is false. list_86box_setups()
  // uses it in that state.
  if (setup->drives.empty()) {
    *error = "the 86Box machine " + folder + " has no hard disk or floppy image";
    for (const std::string& note : setup->notes)
      *error += "\n  " + note;
    return false;
  }
  return true;
}

}  // namespace

bool is_86box_config(const std::string& path, const std::string& contents) {
  // The name alone is enough. A file with another name is recognised by one of the sections below.
  if (lower(base_name(path)) == config_name) return true;
  for (const IniEntry& entry : ini_entries(contents)) {
    if (entry.section == "hard disks" || entry.section == "floppy and cd-rom drives" ||
        entry.section == "machine")
      return true;
  }
  return false;
}

bool read_86box_setup(const std::string& where, const std::string& machine,
                      const SetupPlaces& places, EmulatorSetup* setup, std::string* error) {
  if (!where.empty()) {
    const std::string path = path_from(places.working_directory, where);
    // A path to a file stands for its folder: /vm/dos/86box.cfg gives /vm/dos, and read_machine()
    // adds the file name again.
    return read_machine(is_setup_folder(path) ? path : folder_of(path), setup, error);
  }
  const std::vector<std::string> folders = manager_folders(places);
  std::string looked;
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/" + machine;
    if (is_setup_file(candidate + "/" + config_name)) return read_machine(candidate, setup, error);
    // Collects the folders for the error message, as in "A nor in B".
    looked += (looked.empty() ? "" : " nor in ") + folder;
  }
  *error = "there is no 86Box machine " + machine + " in " +
           (looked.empty() ? std::string("86Box's folders (HOME is not set)") : looked);
  return false;
}

void list_86box_setups(const SetupPlaces& places, SetupSearch* search) {
  for (const std::string& folder : manager_folders(places)) {
    search->looked.push_back(folder);
    for (const std::string& name : folder_names(folder)) {
      const std::string machine = folder + "/" + name;
      if (!is_setup_file(machine + "/" + config_name)) continue;
      EmulatorSetup setup;
      std::string error;
      // The result is ignored on purpose of the listing: a machine without a usable drive is still
      // shown, with what could be read.
      read_machine(machine, &setup, &error);
      // Set again because read_machine() leaves the set-up untouched when the file cannot be read.
      setup.emulator = Emulator::box86;
      search->found.push_back(listing_of(setup, name, machine + "/" + config_name));
    }
  }
}

}  // namespace razadaruz
