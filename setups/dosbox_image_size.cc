/*
 * Works out whether DOSBox 0.74 can mount a hard disk image without being told its size, and
 * writes advice for the [autoexec] lines where it cannot. dosbox074_image_advice picks out the
 * imgmount lines of a set-up, finds the image on the host and passes its size in bytes to
 * dosbox074_image_geometry. The fit that comes back decides between no advice, the same line with
 * a -size option added, and a message that no size will do.
 */
#include "setups/dosbox_image_size.h"

#include <sys/stat.h>

#include "host/host_files.h"
#include "setups/dosbox_line_words.h"
#include "setups/dosbox_mount_line.h"

namespace razadaruz {

namespace {

// One cylinder of 16 heads and 63 sectors is 1008 sectors, or 516096 bytes. The 64-bit type keeps
// the arithmetic on large images from overflowing.
constexpr uint64_t cylinder_sectors = uint64_t{16} * 63;
// DOSBox 0.74 counts an image's sectors in 32 bits.
constexpr uint64_t sector_limit = uint64_t{1} << 32;

// The words of an imgmount line that are no option or option value, and whether it has -size
// and which -t.
struct ImgmountWords {
  // For a usual line the first entry is the drive letter or number and the second is the image
  // path.
  std::vector<std::string> positional;
  std::string type;
  bool sized = false;
};

ImgmountWords imgmount_words(const std::vector<Word>& words) {
  ImgmountWords found;
  for (size_t i = 1; i < words.size(); ++i) {
    // A quoted word is a path even when it begins with a dash, and so is a dash on its own.
    if (!words[i].quoted && words[i].text.size() > 1 && words[i].text[0] == '-') {
      const std::string name = lower(words[i].text.substr(1));
      if (name == "size") found.sized = true;
      // Skips the option's value as well, or the "512,63,16,142" after -size would be taken for
      // the image path.
      if (mount_option_takes_value(name) && i + 1 < words.size()) {
        ++i;
        if (name == "t") found.type = lower(words[i].text);
      }
      continue;
    }
    found.positional.push_back(words[i].text);
  }
  return found;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

DosboxImageGeometry dosbox074_image_geometry(uint64_t bytes) {
  DosboxImageGeometry geometry{DosboxImageFit::none, bytes / 512, 0};
  // Rounds up so that the geometry holds every sector: 1008 sectors give 1 cylinder and fit as
  // they stand, while 1009 give 2 and need -size. Bytes after the last full 512 are not counted.
  geometry.cylinders = (geometry.sectors + cylinder_sectors - 1) / cylinder_sectors;
  if (geometry.sectors == 0 || geometry.sectors >= sector_limit) return geometry;
  geometry.fit = geometry.sectors % cylinder_sectors == 0 ? DosboxImageFit::as_it_stands
                                                          : DosboxImageFit::with_size;
  return geometry;
}

// The order is bytes per sector, sectors per track, heads, cylinders.
std::string dosbox074_size_option(uint64_t cylinders) {
  return "-size 512,63,16," + std::to_string(cylinders);
}

std::vector<std::string> dosbox074_image_advice(const EmulatorSetup& setup, const char* home,
                                                const std::string& working_directory) {
  std::vector<std::string> advice;
  for (const SetupLine& autoexec : setup.autoexec) {
    const std::string& line = autoexec.text;
    const std::vector<Word> words = command_words(line);
    if (words.empty() || (words[0].text != "imgmount" && words[0].text != "imgmount.com")) continue;
    const ImgmountWords parts = imgmount_words(words);
    // A line that already has -size is left as the user wrote it, and one without an image path
    // has nothing to measure.
    if (parts.sized || parts.positional.size() < 2 || parts.positional[1].empty()) continue;
    std::string path = expand_home(parts.positional[1], home);
    // The path must be complete before stat, which would otherwise start from the installer's own
    // current directory.
    if (path[0] != '/' && !working_directory.empty()) {
      path = working_directory + (working_directory.back() == '/' ? "" : "/") + path;
    }
    const std::string name = lower(path);
    // Without -t the ending decides: .iso and .cue mean a CD-ROM, and anything else counts as a
    // hard disk. An explicit "-t hdd" wins over the ending.
    const bool cd_image = ends_with(name, ".iso") || ends_with(name, ".cue");
    if (!(parts.type == "hdd" || (parts.type.empty() && !cd_image))) continue;
    struct stat status {};
    // A missing image, or a path that is no regular file, gets no advice, as there is no size to
    // judge.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    const DosboxImageGeometry geometry =
        dosbox074_image_geometry(static_cast<uint64_t>(status.st_size));
    if (geometry.sectors == 0) continue;  // no disk at all: the probe says so
    const std::string where = autoexec.file + ":" + std::to_string(autoexec.line_number) + ": ";
    const std::string sectors = std::to_string(geometry.sectors) + " sectors";
    if (geometry.fit == DosboxImageFit::with_size) {
      advice.push_back(where + "DOSBox 0.74 cannot mount the disk image " + path +
                       " as it stands: its " + sectors +
                       " are not a whole number of 16-head, 63-sector cylinders. This line "
                       "gives it the geometry that holds it:\n    " +
                       line + " " + dosbox074_size_option(geometry.cylinders));
    } else if (geometry.fit == DosboxImageFit::none) {
      // Images without a full sector were passed over above, so `none` here can only mean too many
      // sectors.
      advice.push_back(where + "DOSBox 0.74 cannot mount the disk image " + path + " (" + sectors +
                       "): no -size fits it, as DOSBox 0.74 mounts no image of " +
                       std::to_string(sector_limit) + " sectors (2 TiB) or more.");
    }
  }
  return advice;
}

}  // namespace razadaruz
