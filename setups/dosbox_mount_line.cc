/*
 * Applies one mount or imgmount line to the drives gathered so far in conf. The words are first
 * sorted into options and positional words, then a chain of checks either returns, often with a
 * note saying why, or reaches the end and adds one mount. Unmounting and overlays change the list
 * that earlier lines left, so the lines have to be given in the order DOSBox runs them.
 */
#include "setups/dosbox_mount_line.h"

#include <sys/stat.h>

#include <cstring>

#include "host/host_files.h"
#include "host/text_helpers.h"

namespace razadaruz {

// A name left out of this list would have its value read as a drive or a path: in -size
// 512,63,16,142 c disk.img the numbers would become the first positional word.
bool mount_option_takes_value(const std::string& name) {
  static const char* const names[] = {"t",  "label", "size", "freesize",   "usecd",
                                      "fs", "ide",   "chs",  "reservecyl", "el-torito"};
  for (const char* known : names)
    if (name == known) return true;
  return false;
}

namespace {

// Only a relative path is joined: games under /srv/dos gives /srv/dos/games. An empty path stays
// empty instead of turning into the folder itself.
std::string absolute_path(const std::string& path, const std::string& working_directory) {
  if (path.empty() || path[0] == '/' || working_directory.empty()) return path;
  if (working_directory.back() == '/') return working_directory + path;
  return working_directory + "/" + path;
}

bool ends_with(const std::string& text, const char* end) {
  const size_t size = std::strlen(end);
  return text.size() >= size && text.compare(text.size() - size, size, end) == 0;
}

// "mount X OVERLAY -t overlay": the folder mounted at X already is seen through OVERLAY.
void add_overlay(const std::string& where, char letter, const std::string& overlay, int line_number,
                 const std::string& file, DosboxConf* conf) {
  const std::string drive = std::string(1, letter) + ":";
  for (DosboxMount& mount : conf->mounts) {
    if (mount.letter != letter) continue;
    // An overlay already applied has changed the kind, so a second overlay on the same letter is
    // refused here too.
    if (mount.kind != DosboxDriveKind::folder) {
      conf->notes.push_back(where + "the overlay " + overlay + " of " + drive +
                            " is over no folder: skipped, as DOSBox refuses it");
      return;
    }
    struct stat status {};
    if (::stat(overlay.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      conf->notes.push_back(where + "the overlay folder " + overlay + " of " + drive +
                            " does not exist: skipped, as DOSBox refuses it");
      return;
    }
    // The mount is changed in place: path stays the folder beneath, while the line and file now
    // point to the overlay's line.
    mount.kind = DosboxDriveKind::overlay;
    mount.overlay = overlay;
    mount.line_number = line_number;
    mount.file = file == conf->file ? "" : file;
    return;
  }
  conf->notes.push_back(where + "the overlay " + overlay + " needs a folder mounted at " + drive +
                        " before it: skipped, as DOSBox refuses it");
}

}  // namespace

void parse_mount_line(const std::vector<Word>& words, bool image_command, size_t index,
                      const char* home, const std::string& working_directory, DosboxConf* conf) {
  const int line_number = conf->autoexec_line_numbers[index];
  const std::string& file = dosbox_line_file(*conf, index);
  const std::string where = file + ":" + std::to_string(line_number) + ": ";
  const bool staging = conf->member == Emulator::dosbox_staging;
  std::vector<std::string> positional;
  std::string type;
  bool unmount = false;
  bool from_config = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const Word& word = words[i];
    // A quoted word is positional even when it begins with a dash, and so is a dash alone.
    if (!word.quoted && word.text.size() > 1 && word.text[0] == '-') {
      const std::string name = lower(word.text.substr(1));
      if (name == "u") unmount = true;
      // DOSBox 0.74 has no -pr: there the option is ignored like any other it does not know.
      if (name == "pr" && conf->member != Emulator::dosbox) from_config = true;
      if (mount_option_takes_value(name) && i + 1 < words.size()) {
        // Steps over the value so that it is not taken for a positional word; of the values, only
        // that of -t is kept.
        ++i;
        if (name == "t") type = lower(words[i].text);
      }
      continue;
    }
    positional.push_back(word.text);
  }
  if (positional.empty()) return;  // lists the mounts, or fails: no drive either way
  const std::string& target = positional[0];
  const bool letter_given = (target.size() == 1 || (target.size() == 2 && target[1] == ':')) &&
                            is_ascii_letter(target[0]);
  // Handled before the test for a second word, since -u needs the drive alone. A letter that is
  // not mounted is passed over without a note.
  if (unmount) {
    if (!letter_given) return;
    const char letter = upper_case_ascii(target[0]);
    for (size_t i = 0; i < conf->mounts.size(); ++i) {
      if (conf->mounts[i].letter == letter) {
        conf->mounts.erase(conf->mounts.begin() + static_cast<long>(i));
        break;
      }
    }
    return;
  }
  const std::string command = image_command ? "imgmount" : "mount";
  // An empty path (a pair of quotes) names nothing: DOSBox refuses it as it refuses none.
  if (positional.size() < 2 || positional[1].empty()) {
    conf->notes.push_back(where + command + " " + target + " names no " +
                          (image_command ? "image" : "folder") + ": skipped");
    return;
  }
  // With -pr a relative path starts from the configuration's folder; when that folder is unknown
  // the working directory serves.
  const std::string base =
      from_config && !conf->config_folder.empty() ? conf->config_folder : working_directory;
  const std::string path = absolute_path(expand_home(positional[1], home), base);
  if (type.empty()) {
    const std::string name = lower(positional[1]);
    const bool cd_image = ends_with(name, ".iso") || ends_with(name, ".cue");
    type = image_command ? (cd_image ? "iso" : "hdd") : "dir";
  }
  // Comes before the letter test, which would report a digit as a bad drive. For example, 3 gives
  // 'C' + 3 - 2, the letter D.
  if (image_command && target.size() == 1 && target[0] >= '0' && target[0] <= '3') {
    // DOSBox boots from disks 0 and 1 as A: and B:, from 2 and 3 as C: and D:.
    const int number = target[0] - '0';
    const char letter = static_cast<char>(number < 2 ? 'A' + number : 'C' + number - 2);
    conf->notes.push_back(where + "imgmount " + target + " mounts " + path +
                          " as a disk to boot from, not as a drive letter: skipped; give the "
                          "image with --drive " +
                          std::string(1, letter) + "=" + path + " instead");
    return;
  }
  if (!letter_given) {
    conf->notes.push_back(where + command + " " + target + ": '" + target +
                          "' is not a drive letter: skipped");
    return;
  }
  const char letter = upper_case_ascii(target[0]);
  const std::string drive = std::string(1, letter) + ":";
  if (type == "cdrom" || type == "iso") {
    conf->notes.push_back(where + drive + " is a CD-ROM (" + path +
                          "), not a drive for the installer: skipped");
    return;
  }
  // For DOSBox 0.74 the overlay type falls through to the unknown types below.
  if (type == "overlay" && !image_command && conf->member != Emulator::dosbox) {
    return add_overlay(where, letter, path, line_number, file, conf);
  }
  if (type != "dir" && type != "floppy" && type != "hdd") {
    conf->notes.push_back(where + drive + " is mounted with -t " + type +
                          ", which the installer does not know: skipped");
    return;
  }
  struct stat status {};
  bool image = image_command;
  // The type has only filtered so far; the kind comes from the command and from what is on the
  // host. A path that stat cannot find is still recorded, as a folder for mount and as an image
  // for imgmount.
  if (!image_command && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    if (!staging) {
      conf->notes.push_back(where + "mount " + target + " names the file " + path +
                            ", not a folder: skipped, as " + emulator_title(conf->member) +
                            " refuses it (imgmount mounts a disk image)");
      return;
    }
    image = true;  // dosbox-staging's mount takes a disk image as imgmount does
  }
  // The first mount of a letter stays, which keeps letters unique; the unmount and overlay loops
  // count on that when they stop at the first match.
  for (const DosboxMount& mount : conf->mounts) {
    if (mount.letter == letter) {
      conf->notes.push_back(where + drive + " is mounted already by " +
                            (mount.line_number == 0 ? std::string("automount")
                                                    : "line " + std::to_string(mount.line_number)) +
                            ": skipped, as DOSBox refuses a second mount");
      return;
    }
  }
  conf->mounts.push_back(DosboxMount{letter,
                                     image ? DosboxDriveKind::image : DosboxDriveKind::folder, path,
                                     line_number, file == conf->file ? "" : file, ""});
}

}  // namespace razadaruz
