/*
 * Turns a PCem machine's .cfg into an EmulatorSetup whose drives are the disk images its keys
 * name. A path and a machine name both end in read_machine, which parses the text into INI entries
 * and adds a drive for each image key with a value. The listing walks the configs folder through
 * the same reader, but keeps machines that the reader refuses.
 */
#include "setups/pcem_setup.h"

#include "setups/dosbox_line_words.h"
#include "setups/setup_files.h"

namespace razadaruz {

namespace {

std::string configs_folder(const SetupPlaces& places) {
  return places.home.empty() ? "" : places.home + "/.pcem/configs";
}

// At least one character must stand before the ending, so cutting off the last four never leaves
// an empty name: "XT.CFG" passes, ".cfg" alone does not.
bool ends_with_cfg(const std::string& name) {
  return name.size() > 4 && lower(name.substr(name.size() - 4)) == ".cfg";
}

// `*setup` is cleared only once the file has been read. A machine without images fails later, with
// its name and file already filled in.
bool read_machine(const std::string& file, const SetupPlaces& places, EmulatorSetup* setup,
                  std::string* error) {
  std::string contents;
  if (!read_setup_file(file, "PCem configuration", &contents, error)) return false;
  const std::vector<IniEntry> entries = ini_entries(contents);
  *setup = EmulatorSetup{};
  setup->emulator = Emulator::pcem;
  const std::string name = base_name(file);
  setup->name = ends_with_cfg(name) ? name.substr(0, name.size() - 4) : name;
  setup->files = {file};
  setup->boots_dos_from_image = true;
  // The machine's keys stand before any section; PCem opens a relative path from its working
  // directory.
  static const struct {
    const char* key;
    char letter;
  } keys[] = {{"hdc_fn", 'C'}, {"hdd_fn", 'D'}, {"disc_a", 'A'}, {"disc_b", 'B'}};
  // Drives come out in the order C, D, A, B, whatever the order in the file. An empty value counts
  // as no image. The -1 means that no [autoexec] line mounts the drive.
  for (const auto& key : keys) {
    const IniEntry* entry = ini_value(entries, "", key.key);
    if (entry == nullptr || entry->value.empty()) continue;
    setup->drives.push_back({key.letter, SetupDriveKind::image,
                             path_from(places.working_directory, entry->value), "", false, file,
                             entry->line_number, -1, key.key});
  }
  if (setup->drives.empty()) {
    *error = "the PCem machine " + file +
             " has no hard disk or floppy image (hdc_fn, hdd_fn, "
             "disc_a, disc_b)";
    return false;
  }
  return true;
}

}  // namespace

// A key inside a section does not count. A file with only `model` is recognised, though reading it
// then fails for want of a drive.
bool is_pcem_config(const std::string& path, const std::string& contents) {
  if (!ends_with_cfg(path)) return false;
  for (const IniEntry& entry : ini_entries(contents)) {
    if (entry.section.empty() &&
        (entry.key == "hdc_fn" || entry.key == "disc_a" || entry.key == "model"))
      return true;
  }
  return false;
}

bool read_pcem_setup(const std::string& where, const std::string& machine,
                     const SetupPlaces& places, EmulatorSetup* setup, std::string* error) {
  // A given path wins over the machine name, and needs neither HOME nor a .cfg ending.
  if (!where.empty())
    return read_machine(path_from(places.working_directory, where), places, setup, error);
  if (configs_folder(places).empty()) {
    *error = "there is no PCem machine " + machine + ": HOME is not set";
    return false;
  }
  const std::string file = configs_folder(places) + "/" + machine + ".cfg";
  if (!is_setup_file(file)) {
    *error = "there is no PCem machine " + machine + " (" + file + ")";
    return false;
  }
  return read_machine(file, places, setup, error);
}

void list_pcem_setups(const SetupPlaces& places, SetupSearch* search) {
  const std::string folder = configs_folder(places);
  if (folder.empty()) return;
  search->looked.push_back(folder);
  for (const std::string& name : folder_names(folder)) {
    const std::string file = folder + "/" + name;
    if (!ends_with_cfg(name) || !is_setup_file(file)) continue;
    EmulatorSetup setup;
    std::string error;
    // A failed read still lists the machine and its reason is dropped. The emulator is set again
    // below because the read may have stopped before setting it.
    read_machine(file, places, &setup, &error);
    setup.emulator = Emulator::pcem;
    search->found.push_back(listing_of(setup, name.substr(0, name.size() - 4), file));
  }
}

}  // namespace razadaruz
