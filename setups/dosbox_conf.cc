/*
 * Reads a DOSBox configuration for the drives its [autoexec] section mounts and makes them
 * available in two forms: as paths filled into DriveSpecs and as a general EmulatorSetup.
 * read_dosbox_conf() loads the file and parse_dosbox_conf() collects the section's lines, which
 * mount_dosbox_autoexec() then goes through for mount and boot commands. The kept lines and their
 * numbers stay in DosboxConf, where they later tell which mounts come before a given line.
 */
#include "setups/dosbox_conf.h"

#include <cstring>

#include "host/text_helpers.h"
#include "setups/autoexec_batch.h"
#include "setups/dosbox_line_words.h"
#include "setups/dosbox_mount_line.h"
#include "setups/setup_files.h"

namespace razadaruz {

namespace {

// Serves only the wording of an error: it tells a section that mounts nothing from one that is not
// there. Case and surrounding blanks do not matter.
bool has_autoexec_section(const std::string& contents) {
  size_t at = 0;
  std::string line;
  while (next_line(contents, &at, &line)) {
    const std::string text = lower(trimmed(line));
    if (text.rfind("[autoexec]", 0) == 0) return true;
  }
  return false;
}

}  // namespace

void parse_dosbox_conf(const std::string& contents, const char* home,
                       const std::string& working_directory, DosboxConf* conf) {
  // Empties what an earlier parse left, since the steps below add to these lists. `file` is kept,
  // as the caller sets it beforehand.
  conf->mounts.clear();
  conf->notes.clear();
  conf->autoexec_lines.clear();
  conf->autoexec_line_numbers.clear();
  conf->autoexec_files.clear();
  conf->boots_image = false;
  autoexec_section_lines(contents, &conf->autoexec_lines, &conf->autoexec_line_numbers);
  mount_dosbox_autoexec(home, working_directory, conf);
}

// `autoexec_files` may be shorter than the list of lines, or empty. A line without an entry there
// belongs to the main configuration file.
const std::string& dosbox_line_file(const DosboxConf& conf, size_t index) {
  return index < conf.autoexec_files.size() ? conf.autoexec_files[index] : conf.file;
}

// Adds to the mounts already in `conf` without clearing them, so a second run over the same lines
// would repeat them.
void mount_dosbox_autoexec(const char* home, const std::string& working_directory,
                           DosboxConf* conf) {
  for (size_t index = 0; index < conf->autoexec_lines.size(); ++index) {
    const std::vector<Word> words = command_words(conf->autoexec_lines[index]);
    if (words.empty()) continue;
    const std::string& command = words[0].text;
    const bool image_command = command == "imgmount" || command == "imgmount.com";
    if (image_command || command == "mount" || command == "mount.com") {
      parse_mount_line(words, image_command, index, home, working_directory, conf);
    } else if (command == "boot" || command == "boot.com") {
      conf->boots_image = true;  // a real DOS from a disk image: CONFIG.SYS is read
    }
  }
}

bool read_dosbox_conf(const std::string& path, const char* home,
                      const std::string& working_directory, DosboxConf* conf, std::string* error) {
  conf->file = path;
  std::string contents;
  if (!read_setup_file(path, "DOSBox configuration", &contents, error)) return false;
  parse_dosbox_conf(contents, home, working_directory, conf);
  if (conf->mounts.empty()) {
    *error = "the DOSBox configuration " + path +
             (has_autoexec_section(contents) ? " mounts no drive in its [autoexec] section"
                                             : " has no [autoexec] section, so it mounts no drive");
    for (const std::string& note : conf->notes)
      *error += "\n  " + note;
    return false;
  }
  return true;
}

bool apply_dosbox_conf(const DosboxConf& conf, DriveSpecs* given, std::string* error) {
  // A disk image is a drive like a folder: its path is probed with the others afterwards.
  for (const DosboxMount& mount : conf.mounts) {
    // Letters must be A to Z, with D giving slot 3. A filled slot is kept, so of two mounts on one
    // letter the first one counts.
    std::string& path = given->paths[mount.letter - 'A'];
    if (path.empty()) path = mount.path;  // --drive wins
  }
  given->any = true;
  for (int i = 0; i < 26; ++i) {
    // Checked after the mounts are filled in, so a partition may belong to a drive that only the
    // configuration gives.
    if (given->partitions[i] != 0 && given->paths[i].empty()) {
      const std::string letter(1, static_cast<char>('A' + i));
      *error = "--partition " + letter + "=" + std::to_string(given->partitions[i]) + ": drive " +
               letter + ": is given neither by --drive nor by " + conf.file;
      return false;
    }
  }
  return true;
}

bool dosbox_autoexec_runs_batch(const DosboxConf& conf, char drive) {
  // A drive is there for the lines after the one that mounted it.
  const auto mounted = [&conf](char letter, size_t index) {
    for (const DosboxMount& mount : conf.mounts) {
      if (mount.letter != letter) continue;
      if (mount.line_number == 0) return true;  // an automount folder, there before any line
      // Only lines before `index` count, so a mount does not serve its own line. Number and file
      // are both compared, because lines from different files can share a number.
      for (size_t before = 0; before < index; ++before) {
        if (conf.autoexec_line_numbers[before] == mount.line_number &&
            dosbox_line_file(conf, before) == (mount.file.empty() ? conf.file : mount.file)) {
          return true;
        }
      }
    }
    return false;
  };
  return autoexec_lines_run_batch(conf.autoexec_lines, mounted, drive);
}

void dosbox_conf_as_setup(const DosboxConf& conf, Emulator member, EmulatorSetup* setup) {
  *setup = EmulatorSetup{};
  setup->emulator = member;
  const size_t slash = conf.file.rfind('/');
  setup->name = slash == std::string::npos ? conf.file : conf.file.substr(slash + 1);
  setup->files = {conf.file};
  setup->notes = conf.notes;
  setup->boots_dos_from_image = conf.boots_image;
  for (size_t i = 0; i < conf.autoexec_lines.size(); ++i) {
    // The lines go in before the drives, whose `index` below points into this list.
    setup->autoexec.push_back(
        {conf.autoexec_lines[i], dosbox_line_file(conf, i), conf.autoexec_line_numbers[i]});
  }
  for (const DosboxMount& mount : conf.mounts) {
    const std::string& file = mount.file.empty() ? conf.file : mount.file;
    // Stays -1 for an automount folder, which has line number 0 and so skips the search. The loop
    // does not stop at a match, so the last one is kept.
    int index = -1;
    for (size_t i = 0; i < setup->autoexec.size() && mount.line_number > 0; ++i) {
      if (setup->autoexec[i].line_number == mount.line_number && setup->autoexec[i].file == file)
        index = static_cast<int>(i);
    }
    SetupDriveKind kind = SetupDriveKind::folder;
    const char* how = mount.line_number == 0 ? "automount" : "mount";
    if (mount.kind == DosboxDriveKind::image) {
      kind = SetupDriveKind::image;
      // The mount itself does not record which command made it, so its line is split again: an
      // image can come from either mount or imgmount.
      const std::vector<Word> words =
          index >= 0 ? command_words(setup->autoexec[static_cast<size_t>(index)].text)
                     : std::vector<Word>{};
      if (!words.empty() && words[0].text.rfind("imgmount", 0) == 0) how = "imgmount";
    }
    if (mount.kind == DosboxDriveKind::overlay) kind = SetupDriveKind::overlay;
    setup->drives.push_back({mount.letter, kind, mount.path, mount.overlay, false, file,
                             mount.line_number, index, how});
  }
}

// Gives a line that autoexec_lines_run_batch() recognises: for c it is call C:\AUTOEXEC.BAT, whose
// leading backslash makes it independent of any cd before it.
std::string dosbox_autoexec_call_line(char drive) {
  return "call " + std::string(1, upper_case_ascii(drive)) + ":\\AUTOEXEC.BAT";
}

}  // namespace razadaruz
