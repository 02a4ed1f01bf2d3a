#include "setups/setup_edit.h"

#include "host/text_helpers.h"
#include "setups/dosbox_conf.h"
#include "setups/dosbox_line_words.h"

namespace razadaruz {

const char* setup_emulator_name(SetupEmulator emulator) {
  switch (emulator) {
    case SetupEmulator::dosbox:
      return "DOSBox 0.74";
    case SetupEmulator::dosbox_staging:
      return "dosbox-staging";
    case SetupEmulator::dosbox_x:
      return "DOSBox-X";
    case SetupEmulator::box86:
      return "86Box";
    case SetupEmulator::pcem:
      return "PCem";
  }
  return "the emulator";
}

bool is_dosbox_family(SetupEmulator emulator) {
  return emulator == SetupEmulator::dosbox || emulator == SetupEmulator::dosbox_staging ||
         emulator == SetupEmulator::dosbox_x;
}

namespace {

// One line of the file: where its text begins and ends, and where its line end ends.
struct FileLine {
  size_t begin;
  size_t text_end;  // before the "\r\n" or "\n"
  size_t end;       // after it
};

// The lines as the configuration is read: each ends at a line feed, a carriage return before
// it belonging to the line end; a last line without one counts.
std::vector<FileLine> file_lines(const std::string& contents) {
  std::vector<FileLine> lines;
  size_t begin = 0;
  while (begin < contents.size()) {
    const size_t feed = contents.find('\n', begin);
    if (feed == std::string::npos) {
      lines.push_back(FileLine{begin, contents.size(), contents.size()});
      break;
    }
    const size_t text_end = feed > begin && contents[feed - 1] == '\r' ? feed - 1 : feed;
    lines.push_back(FileLine{begin, text_end, feed + 1});
    begin = feed + 1;
  }
  return lines;
}

bool is_command(const std::vector<Word>& words, const char* name) {
  return !words.empty() && (words[0].text == name || words[0].text == std::string(name) + ".com");
}

// Whether an [autoexec] line boots a real DOS: `boot` with a disk or drive to boot from.
bool boots_dos(const DosboxConf& conf) {
  for (const std::string& line : conf.autoexec_lines) {
    const std::vector<Word> words = command_words(line);
    if (is_command(words, "boot") && words.size() > 1) return true;
  }
  return false;
}

// The last line that makes `drive` what DOS sees: its mount, or an overlay put on it later.
int drive_line(const DosboxConf& conf, char drive) {
  int line = 0;
  for (const DosboxMount& mount : conf.mounts)
    if (mount.letter == drive) line = mount.line_number;
  if (line == 0) return 0;
  for (size_t i = 0; i < conf.autoexec_lines.size(); ++i) {
    if (conf.autoexec_line_numbers[i] <= line) continue;
    const std::vector<Word> words = command_words(conf.autoexec_lines[i]);
    if (!is_command(words, "mount")) continue;
    bool overlay = false;
    std::string target;
    for (size_t w = 1; w < words.size(); ++w) {
      if (!words[w].quoted && lower(words[w].text) == "-t" && w + 1 < words.size()) {
        overlay = overlay || lower(words[++w].text) == "overlay";
      } else if (target.empty() && (words[w].quoted || words[w].text[0] != '-')) {
        target = words[w].text;
      }
    }
    const bool letter = (target.size() == 1 || (target.size() == 2 && target[1] == ':')) &&
                        upper_case_ascii(target[0]) == drive;
    if (overlay && letter) line = conf.autoexec_line_numbers[i];
  }
  return line;
}

// The first [autoexec] line after line `after` that loads `driver` with DEVICE, or 0.
int device_line(const DosboxConf& conf, const std::string& driver, int after) {
  const std::string path = upper_case_ascii(driver.substr(0, driver.find(' ')));
  for (size_t i = 0; i < conf.autoexec_lines.size(); ++i) {
    if (conf.autoexec_line_numbers[i] <= after) continue;
    const std::vector<Word> words = command_words(conf.autoexec_lines[i]);
    if (is_command(words, "device") && words.size() > 1 &&
        upper_case_ascii(words[1].text) == path) {
      return conf.autoexec_line_numbers[i];
    }
  }
  return 0;
}

// Whether [autoexec] runs the AUTOEXEC.BAT of `drive` on a line after line `after`.
bool calls_batch_after(const DosboxConf& conf, char drive, int after) {
  DosboxConf later = conf;
  later.autoexec_lines.clear();
  later.autoexec_line_numbers.clear();
  for (size_t i = 0; i < conf.autoexec_lines.size(); ++i) {
    if (conf.autoexec_line_numbers[i] <= after) continue;
    later.autoexec_lines.push_back(conf.autoexec_lines[i]);
    later.autoexec_line_numbers.push_back(conf.autoexec_line_numbers[i]);
  }
  // The lines before hold no call of it; a cd among them could only move away from the root.
  return dosbox_autoexec_runs_batch(later, drive);
}

std::string drive_file(char drive, const char* name) {
  return std::string(1, drive) + ":\\" + name;
}

}  // namespace

SetupEdit plan_setup_edit(const DosboxConf& conf, SetupEmulator emulator, char boot_drive,
                          const std::vector<std::string>& drivers) {
  SetupEdit edit;
  const char drive = upper_case_ascii(boot_drive);
  const std::string name = setup_emulator_name(emulator);
  const std::string config_sys = drive_file(drive, "CONFIG.SYS");
  const std::string autoexec_bat = drive_file(drive, "AUTOEXEC.BAT");
  edit.boots_dos = !is_dosbox_family(emulator) || boots_dos(conf);
  if (edit.boots_dos) {
    edit.advice.push_back(name + " boots DOS from a disk image, and DOS reads " + config_sys +
                          " and " + autoexec_bat + " itself: nothing in " + conf.file +
                          " needs to change for the drivers to load.");
    return edit;
  }
  edit.mount_line = drive_line(conf, drive);
  // Each line goes after the one before it in the order a booted DOS would take them: the
  // drivers of CONFIG.SYS in its order, then AUTOEXEC.BAT.
  int after = edit.mount_line;
  const auto add = [&edit, &after](std::string line) {
    edit.missing.push_back(line);
    edit.insertions.emplace_back(after, std::move(line));
  };
  if (emulator == SetupEmulator::dosbox_x) {
    for (const std::string& driver : drivers) {
      const int found = edit.mount_line == 0 ? 0 : device_line(conf, driver, after);
      if (found != 0) {
        after = found;
      } else {
        add("DEVICE " + driver);
      }
    }
  }
  // The call may stand anywhere after the mount: AUTOEXEC.BAT sets only what the drivers do
  // not need to load.
  if (edit.mount_line == 0 || !calls_batch_after(conf, drive, edit.mount_line)) {
    add(dosbox_autoexec_call_line(drive));
  }
  if (!edit.missing.empty()) {
    const std::string where =
        edit.mount_line == 0
            ? std::string(", after a line that mounts ") + drive + ": (it has none yet)"
            : std::string(", right after the mount of ") + drive + ": on line " +
                  std::to_string(edit.mount_line);
    const bool one = edit.missing.size() == 1;
    std::string text =
        emulator == SetupEmulator::dosbox_x
            ? name + " loads the drivers of " + config_sys + " and runs " + autoexec_bat +
                  " only from its [autoexec] section (its [config] device= lines run before "
                  "[autoexec] mounts " +
                  drive + ":)"
            : name + " runs " + autoexec_bat + " only when its [autoexec] section calls it";
    text += std::string(": add ") + (one ? "this line" : "these lines") + " to [autoexec] in " +
            conf.file + where + ":";
    for (const std::string& line : edit.missing)
      text += "\n    " + line;
    if (edit.mount_line != 0) text += std::string("\n--edit-setup adds ") + (one ? "it." : "them.");
    edit.advice.push_back(text);
  }
  if (emulator != SetupEmulator::dosbox_x) {
    edit.advice.push_back(name +
                          " reads no CONFIG.SYS and loads no DOS device driver unless a real "
                          "DOS is booted in it from a disk image (its boot command): the "
                          "DEVICE lines of " +
                          config_sys + " take effect only there.");
  }
  return edit;
}

std::string edited_setup(const std::string& contents, const SetupEdit& edit) {
  const std::vector<FileLine> lines = file_lines(contents);
  if (edit.insertions.empty() || edit.mount_line < 1 ||
      static_cast<size_t>(edit.mount_line) > lines.size()) {
    return contents;
  }
  const FileLine& pattern = lines[static_cast<size_t>(edit.mount_line - 1)];
  size_t indent_end = pattern.begin;
  while (indent_end < pattern.text_end &&
         (contents[indent_end] == ' ' || contents[indent_end] == '\t'))
    ++indent_end;
  const std::string indent = contents.substr(pattern.begin, indent_end - pattern.begin);
  std::string line_end = contents.substr(pattern.text_end, pattern.end - pattern.text_end);
  if (line_end.empty()) {
    // The last line, without a line end of its own: the file's first line end, if any.
    const size_t feed = contents.find('\n');
    line_end = feed != std::string::npos && feed > 0 && contents[feed - 1] == '\r' ? "\r\n" : "\n";
  }
  std::string edited;
  size_t next = 0;  // the first insertion not yet made
  for (size_t index = 0; index < lines.size(); ++index) {
    const FileLine& line = lines[index];
    edited.append(contents, line.begin, line.end - line.begin);
    const int number = static_cast<int>(index) + 1;
    if (next < edit.insertions.size() && edit.insertions[next].first == number &&
        line.end == line.text_end) {
      edited += line_end;
    }
    for (; next < edit.insertions.size() && edit.insertions[next].first == number; ++next)
      edited += indent + edit.insertions[next].second + line_end;
  }
  return edited;
}

SetupFileEdit plan_setup_file_edit(const std::string& contents, const std::string& file,
                                   SetupEmulator emulator, char boot_drive,
                                   const std::vector<std::string>& drivers) {
  DosboxConf conf;
  conf.file = file;
  // Only the lines and letters count here, not where the paths lead.
  if (is_dosbox_family(emulator)) parse_dosbox_conf(contents, nullptr, "", &conf);
  SetupFileEdit planned{plan_setup_edit(conf, emulator, boot_drive, drivers), contents};
  planned.edited = edited_setup(contents, planned.edit);
  return planned;
}

}  // namespace razadaruz
