/*
 * Decides which member of the DOSBox family a configuration belongs to and which files a member
 * would load. tell_dosbox_member tries the header comment, the file name and then the sections,
 * and each test leaves the result alone when it cannot decide. The file lists are built from
 * SetupPlaces through small helpers that give an empty path when the folder they need is unknown.
 * Loading order and fallbacks differ by member, so the listing functions switch on it.
 */
#include "setups/dosbox_members.h"

#include "host/text_helpers.h"
#include "setups/dosbox_line_words.h"
#include "setups/setup_files.h"

namespace razadaruz {

namespace {

bool contains(const std::string& text, const char* piece) {
  return text.find(piece) != std::string::npos;
}

bool starts_with(const std::string& text, const char* start) {
  return text.rfind(start, 0) == 0;
}

// The member named by the comment lines at the top of the file, which each member writes
// ("# This is the configuration file for dosbox-staging (0.81.0).").
bool member_of_header(const std::string& contents, Emulator* member) {
  size_t at = 0;
  std::string raw;
  while (next_line(contents, &at, &raw)) {
    const std::string line = lower(trimmed(raw));
    if (line.empty()) continue;
    // The search ends at the first line that is neither blank nor a comment, so a member's name
    // further down, in a setting or a later comment, cannot decide.
    if (line[0] != '#' && line[0] != ';') return false;
    if (contains(line, "dosbox-x")) {
      *member = Emulator::dosbox_x;
      return true;
    }
    if (contains(line, "dosbox-staging") || contains(line, "dosbox staging")) {
      *member = Emulator::dosbox_staging;
      return true;
    }
    if (contains(line, "configuration file for dosbox 0.7")) {
      *member = Emulator::dosbox;
      return true;
    }
  }
  return false;
}

// A plain dosbox.conf decides nothing, since more than one member loads that name;
// dosbox-0.74-3.conf gives DOSBox 0.74.
bool member_of_name(const std::string& path, Emulator* member) {
  const std::string name = lower(base_name(path));
  if (starts_with(name, "dosbox-x")) {
    *member = Emulator::dosbox_x;
  } else if (starts_with(name, "dosbox-staging")) {
    *member = Emulator::dosbox_staging;
  } else if (starts_with(name, "dosbox-0.7")) {
    *member = Emulator::dosbox;
  } else {
    return false;
  }
  return true;
}

// The sections and settings that only one member has.
bool member_of_sections(const std::string& contents, Emulator* member) {
  static const char* const staging_sections[] = {"mouse",    "capture",    "composite",
                                                 "voodoo",   "fluidsynth", "mt32",
                                                 "ethernet", "reelmagic",  "soundcanvas"};
  static const char* const staging_settings[] = {"autoexec_section", "automount",
                                                 "startup_verbosity"};
  static const char* const x_sections[] = {"pc98",   "ide",   "fdc", "ttf", "4dos",
                                           "config", "vsync", "log", "dosv"};
  bool staging = false;
  bool x = false;
  size_t at = 0;
  std::string raw;
  std::string section;
  while (next_line(contents, &at, &raw)) {
    const std::string line = lower(trimmed(raw));
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // The name runs up to the first ] or comma, so [ide, primary] gives ide. Without either,
      // find_first_of gives npos and the count stays huge, so the rest of the line is taken.
      section = trimmed(line.substr(1, line.find_first_of("],") - 1));
      for (const char* name : staging_sections)
        staging = staging || section == name;
      for (const char* name : x_sections)
        x = x || section == name;
      continue;
    }
    // The telling settings count only inside [dosbox]; the same key in another section proves
    // nothing.
    if (section != "dosbox") continue;
    const std::string key = trimmed(line.substr(0, line.find('=')));
    for (const char* name : staging_settings)
      staging = staging || key == name;
    x = x || starts_with(key, "working directory");
  }
  // Equal flags mean no sign of either member or signs of both, and neither case is a decision.
  // This test cannot give DOSBox 0.74.
  if (staging == x) return false;
  *member = staging ? Emulator::dosbox_staging : Emulator::dosbox_x;
  return true;
}

// The last of the files in `folder` whose names begin with `start` and end in ".conf".
std::string last_conf(const std::string& folder, const char* start) {
  std::string found;
  for (const std::string& name : folder_names(folder)) {
    // The length test comes first because size() - 5 would wrap round for a shorter name and make
    // compare throw. A later match replaces an earlier one, so the order of folder_names picks the
    // winner.
    if (starts_with(name, start) && name.size() > 5 &&
        name.compare(name.size() - 5, 5, ".conf") == 0)
      found = path_from(folder, name);
  }
  return found;
}

std::string dosbox_folder(const SetupPlaces& places) {
  return places.home.empty() ? "" : places.home + "/.dosbox";
}

std::string staging_primary(const SetupPlaces& places) {
  return places.xdg_config_home.empty() ? ""
                                        : places.xdg_config_home + "/dosbox/dosbox-staging.conf";
}

std::string x_folder(const SetupPlaces& places) {
  return places.xdg_config_home.empty() ? "" : places.xdg_config_home + "/dosbox-x";
}

// The DOSBox 0.74 file of the user's folder: the one Debian's dosbox writes, else the last of
// another 0.74 release.
std::string dosbox_user_file(const SetupPlaces& places) {
  const std::string folder = dosbox_folder(places);
  if (folder.empty()) return "";
  if (is_setup_file(folder + "/dosbox-0.74-3.conf")) return folder + "/dosbox-0.74-3.conf";
  return last_conf(folder, "dosbox-0.74");
}

}  // namespace

// The || chain stops at the first test that succeeds, so a header naming DOSBox-X outweighs a file
// called dosbox-staging.conf.
bool tell_dosbox_member(const std::string& path, const std::string& contents, Emulator* member) {
  return member_of_header(contents, member) || member_of_name(path, member) ||
         member_of_sections(contents, member);
}

std::vector<std::string> dosbox_member_files(Emulator member, const std::string& given,
                                             const SetupPlaces& places) {
  std::vector<std::string> files;
  // Gives whether the path exists, not whether it was added: a file already in the list counts as
  // found and keeps its earlier place. The else-chains below rely on this to stop at the first
  // file present.
  const auto add = [&files](const std::string& path) {
    if (path.empty() || !is_setup_file(path)) return false;
    for (const std::string& file : files)
      if (same_setup_entry(file, path)) return true;
    files.push_back(path);
    return true;
  };
  const std::string local = path_from(places.working_directory, "dosbox.conf");
  switch (member) {
    // These add up instead of replacing one another, so a missing file does not stop the next.
    // With three different files present the order is primary, local, given.
    case Emulator::dosbox_staging:
      add(staging_primary(places));
      add(local);
      if (!given.empty()) add(given);
      break;
    case Emulator::dosbox_x:
      // A given file shuts out the fallbacks even when it does not exist, and the list is then
      // empty.
      if (!given.empty()) {
        add(given);
      } else if (!add(path_from(places.working_directory, "dosbox-x.conf")) && !add(local)) {
        add(last_conf(x_folder(places), "dosbox-x"));
      }
      break;
    default:
      if (!given.empty()) {
        add(given);
      } else if (!add(local)) {
        add(dosbox_user_file(places));
      }
      break;
  }
  return files;
}

std::string dosbox_member_places(Emulator member, const SetupPlaces& places) {
  const std::string local = path_from(places.working_directory, "dosbox.conf");
  switch (member) {
    case Emulator::dosbox_staging:
      return staging_primary(places) + " and " + local;
    case Emulator::dosbox_x:
      return path_from(places.working_directory, "dosbox-x.conf") + ", " + local + " and " +
             x_folder(places) + "/dosbox-x-*.conf";
    default:
      return local + " and " + dosbox_folder(places) + "/dosbox-0.74*.conf";
  }
}

std::vector<std::string> dosbox_member_user_files(Emulator member, const SetupPlaces& places,
                                                  std::vector<std::string>* looked) {
  std::vector<std::string> files;
  const auto conf_files = [&files](const std::string& folder, const char* start) {
    for (const std::string& name : folder_names(folder)) {
      if (starts_with(name, start) && name.size() > 5 &&
          name.compare(name.size() - 5, 5, ".conf") == 0 && is_setup_file(path_from(folder, name)))
        files.push_back(path_from(folder, name));
    }
  };
  switch (member) {
    case Emulator::dosbox_staging:
      looked->push_back(staging_primary(places));
      if (is_setup_file(staging_primary(places))) files.push_back(staging_primary(places));
      break;
    case Emulator::dosbox_x:
      looked->push_back(x_folder(places) + "/dosbox-x-*.conf");
      conf_files(x_folder(places), "dosbox-x");
      break;
    default:
      // The prefix is wider than the one dosbox_user_file loads by: dosbox-0.73.conf is listed
      // here, but is not picked there.
      looked->push_back(dosbox_folder(places) + "/dosbox-*.conf");
      conf_files(dosbox_folder(places), "dosbox-");
      break;
  }
  return files;
}

}  // namespace razadaruz
