#include "setups/dosbox_conf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "host/text_helpers.h"
#include "setups/autoexec_batch.h"
#include "setups/dosbox_line_words.h"
#include "setups/dosbox_mount_line.h"

namespace razadaruz {

namespace {

bool has_autoexec_section(const std::string& contents) {
  std::istringstream lines(contents);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string text = lower(trimmed(line));
    if (text.rfind("[autoexec]", 0) == 0) return true;
  }
  return false;
}

}  // namespace

void parse_dosbox_conf(const std::string& contents, const char* home,
                       const std::string& working_directory, DosboxConf* conf) {
  conf->mounts.clear();
  conf->notes.clear();
  conf->autoexec_lines.clear();
  conf->autoexec_line_numbers.clear();
  std::istringstream lines(contents);
  std::string raw;
  bool in_autoexec = false;
  int line_number = 0;
  while (std::getline(lines, raw)) {
    ++line_number;
    const std::string line = trimmed(raw);
    if (line.empty() || line[0] == '#' || line[0] == '%') continue;
    if (line[0] == '[') {
      // Every [autoexec] section adds its lines to the one before.
      const size_t close = line.find(']');
      in_autoexec = close != std::string::npos && lower(line.substr(1, close - 1)) == "autoexec";
      continue;
    }
    if (!in_autoexec) continue;
    conf->autoexec_lines.push_back(line);
    conf->autoexec_line_numbers.push_back(line_number);
    const std::vector<Word> words = command_words(line);
    if (words.empty()) continue;
    const std::string& command = words[0].text;
    const bool image_command = command == "imgmount" || command == "imgmount.com";
    if (image_command || command == "mount" || command == "mount.com") {
      parse_mount_line(words, image_command, line_number, home, working_directory, conf);
    }
  }
}

bool read_dosbox_conf(const std::string& path, const char* home,
                      const std::string& working_directory, DosboxConf* conf, std::string* error) {
  conf->file = path;
  std::string contents;
  // A FIFO or a device is never waited on, nor read without end: only a file is a
  // configuration.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && ::fstat(fd, &status) == 0 && !S_ISREG(status.st_mode) &&
      !S_ISDIR(status.st_mode)) {
    ::close(fd);
    *error = "cannot read the DOSBox configuration " + path + ": it is not a regular file";
    return false;
  }
  bool read_all = fd >= 0;
  while (read_all) {
    char buffer[8192];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      read_all = got == 0;
      break;
    }
    contents.append(buffer, static_cast<size_t>(got));
  }
  if (!read_all) {
    *error = "cannot read the DOSBox configuration " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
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
    std::string& path = given->paths[mount.letter - 'A'];
    if (path.empty()) path = mount.path;  // --drive wins
  }
  given->any = true;
  for (int i = 0; i < 26; ++i) {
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
    for (const DosboxMount& mount : conf.mounts)
      if (mount.letter == letter && mount.line_number < conf.autoexec_line_numbers[index])
        return true;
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
  for (size_t i = 0; i < conf.autoexec_lines.size(); ++i)
    setup->autoexec.push_back({conf.autoexec_lines[i], conf.file, conf.autoexec_line_numbers[i]});
  for (const DosboxMount& mount : conf.mounts) {
    int index = -1;
    for (size_t i = 0; i < conf.autoexec_line_numbers.size(); ++i)
      if (conf.autoexec_line_numbers[i] == mount.line_number) index = static_cast<int>(i);
    const bool image = mount.kind == DosboxDriveKind::image;
    setup->drives.push_back({mount.letter, image ? SetupDriveKind::image : SetupDriveKind::folder,
                             mount.path, "", false, conf.file, mount.line_number, index,
                             image ? "imgmount" : "mount"});
  }
}

std::string dosbox_autoexec_call_line(char drive) {
  return "call " + std::string(1, upper_case_ascii(drive)) + ":\\AUTOEXEC.BAT";
}

}  // namespace razadaruz
