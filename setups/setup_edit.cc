#include "setups/setup_edit.h"

#include "host/text_helpers.h"
#include "setups/autoexec_batch.h"
#include "setups/dosbox_conf.h"
#include "setups/dosbox_line_words.h"

namespace razadaruz {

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
bool boots_dos(const EmulatorSetup& setup) {
  if (!is_dosbox_family(setup.emulator) || setup.boots_dos_from_image) return true;
  for (const SetupLine& line : setup.autoexec) {
    const std::vector<Word> words = command_words(line.text);
    if (is_command(words, "boot") && words.size() > 1) return true;
  }
  return false;
}

// Whether the line mounts an overlay on `drive`.
bool overlays(const std::string& line, char drive) {
  const std::vector<Word> words = command_words(line);
  if (!is_command(words, "mount")) return false;
  bool overlay = false;
  std::string target;
  for (size_t w = 1; w < words.size(); ++w) {
    if (!words[w].quoted && lower(words[w].text) == "-t" && w + 1 < words.size()) {
      overlay = overlay || lower(words[++w].text) == "overlay";
    } else if (target.empty() && (words[w].quoted || words[w].text[0] != '-')) {
      target = words[w].text;
    }
  }
  return overlay && (target.size() == 1 || (target.size() == 2 && target[1] == ':')) &&
         upper_case_ascii(target[0]) == drive;
}

// Whether the line loads `driver` (its path, parameters aside) with DEVICE.
bool loads_driver(const std::string& line, const std::string& driver) {
  const std::vector<Word> words = command_words(line);
  return is_command(words, "device") && words.size() > 1 &&
         upper_case_ascii(words[1].text) == upper_case_ascii(driver.substr(0, driver.find(' ')));
}

// Whether the [autoexec] lines after the one at `after` run the AUTOEXEC.BAT of `drive`.
bool calls_batch_after(const EmulatorSetup& setup, char drive, int after) {
  std::vector<std::string> lines;
  for (size_t i = static_cast<size_t>(after) + 1; i < setup.autoexec.size(); ++i)
    lines.push_back(setup.autoexec[i].text);
  // The lines before hold no call of it; a cd among them could only move away from the root.
  const auto mounted = [&setup, after](char letter, size_t index) {
    const SetupDrive* found = setup_drive(setup, letter);
    return found != nullptr && found->autoexec_index < static_cast<int>(index) + after + 1;
  };
  return autoexec_lines_run_batch(lines, mounted, drive);
}

std::string drive_file(char drive, const char* name) {
  return std::string(1, drive) + ":\\" + name;
}

}  // namespace

SetupEdit plan_setup_edit(const EmulatorSetup& setup, char boot_drive,
                          const std::vector<std::string>& drivers) {
  SetupEdit edit;
  const char drive = upper_case_ascii(boot_drive);
  const std::string name = emulator_title(setup.emulator);
  const std::string config_sys = drive_file(drive, "CONFIG.SYS");
  const std::string autoexec_bat = drive_file(drive, "AUTOEXEC.BAT");
  const std::string last_file = setup.files.empty() ? "" : setup.files.back();
  edit.boots_dos = boots_dos(setup);
  if (edit.boots_dos) {
    edit.advice.push_back(name + " boots DOS from a disk image, and DOS reads " + config_sys +
                          " and " + autoexec_bat + " itself: nothing in " +
                          (last_file.empty() ? "the set-up" : last_file) +
                          " needs to change for the drivers to load.");
    return edit;
  }
  // The [autoexec] line after which the drive is what DOS sees: its mount, or an overlay put
  // on it later; -1 when the drive is there before the section runs.
  int index = -1;
  const SetupDrive* boot = setup_drive(setup, drive);
  if (boot != nullptr) {
    edit.file = boot->file.empty() ? last_file : boot->file;
    index = boot->autoexec_index;
    edit.mount_line = index < 0 ? 0 : boot->line_number;
    for (size_t i = static_cast<size_t>(index) + 1; i < setup.autoexec.size(); ++i) {
      if (!overlays(setup.autoexec[i].text, drive)) continue;
      index = static_cast<int>(i);
      if (setup.autoexec[i].file == edit.file) edit.mount_line = setup.autoexec[i].line_number;
    }
  }
  // Each line goes after the one before it in the order a booted DOS would take them: the
  // drivers of CONFIG.SYS in its order, then AUTOEXEC.BAT.
  int after = edit.mount_line;
  const auto add = [&edit, &after](std::string line) {
    edit.missing.push_back(line);
    edit.insertions.emplace_back(after, std::move(line));
  };
  if (setup.emulator == Emulator::dosbox_x) {
    int from = index;
    for (const std::string& driver : drivers) {
      bool found = false;
      for (size_t i = static_cast<size_t>(from) + 1; boot != nullptr && i < setup.autoexec.size();
           ++i) {
        if (!loads_driver(setup.autoexec[i].text, driver)) continue;
        found = true;
        from = static_cast<int>(i);
        if (setup.autoexec[i].file == edit.file) after = setup.autoexec[i].line_number;
        break;
      }
      if (!found) add("DEVICE " + driver);
    }
  }
  // The call may stand anywhere after the mount: AUTOEXEC.BAT sets only what the drivers do
  // not need to load.
  if (boot == nullptr || !calls_batch_after(setup, drive, index)) {
    add(dosbox_autoexec_call_line(drive));
  }
  if (!edit.missing.empty()) {
    const std::string letter = std::string(1, drive) + ":";
    std::string where = " to [autoexec] in " + text_for_people(last_file) +
                        ", after a line that mounts " + letter + " (it has none yet)";
    if (edit.mount_line > 0) {
      where = " to [autoexec] in " + text_for_people(edit.file) + ", right after the mount of " +
              letter + " on line " + std::to_string(edit.mount_line);
    } else if (edit.mount_line == 0) {
      where = " at the start of [autoexec] in " + text_for_people(edit.file) + " (" + letter +
              " is there before it runs)";
    }
    const bool one = edit.missing.size() == 1;
    std::string text =
        setup.emulator == Emulator::dosbox_x
            ? name + " loads the drivers of " + config_sys + " and runs " + autoexec_bat +
                  " only from its [autoexec] section (its [config] device= lines run before "
                  "[autoexec] mounts " +
                  letter + ")"
            : name + " runs " + autoexec_bat + " only when its [autoexec] section calls it";
    text += std::string(": add ") + (one ? "this line" : "these lines") + where +
            (edit.mount_line < 0 ? ""
             : one               ? " (--edit-setup adds it)"
                                 : " (--edit-setup adds them)") +
            ":";
    for (const std::string& line : edit.missing)
      text += "\n    " + line;
    edit.advice.push_back(text);
  }
  if (setup.emulator != Emulator::dosbox_x) {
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
  if (edit.insertions.empty() || edit.mount_line < 0 ||
      static_cast<size_t>(edit.mount_line) > lines.size()) {
    return contents;
  }
  // The lines that open [autoexec] go after its last header, or under a new one at the end.
  int anchor = edit.mount_line;
  for (size_t index = 0; edit.mount_line == 0 && index < lines.size(); ++index) {
    const std::string text = lower(
        trimmed(contents.substr(lines[index].begin, lines[index].text_end - lines[index].begin)));
    if (text.rfind("[autoexec]", 0) == 0) anchor = static_cast<int>(index) + 1;
  }
  std::string indent;
  std::string line_end;
  if (anchor > 0) {
    const FileLine& pattern = lines[static_cast<size_t>(anchor - 1)];
    size_t indent_end = pattern.begin;
    while (edit.mount_line > 0 && indent_end < pattern.text_end &&
           (contents[indent_end] == ' ' || contents[indent_end] == '\t'))
      ++indent_end;
    indent = contents.substr(pattern.begin, indent_end - pattern.begin);
    line_end = contents.substr(pattern.text_end, pattern.end - pattern.text_end);
  }
  if (line_end.empty()) {
    // A last line without a line end of its own: the file's first line end, if any.
    const size_t feed = contents.find('\n');
    line_end = feed != std::string::npos && feed > 0 && contents[feed - 1] == '\r' ? "\r\n" : "\n";
  }
  std::string added;
  for (const auto& insertion : edit.insertions)
    added += indent + insertion.second + line_end;
  std::string edited;
  if (anchor == 0) {
    edited = contents;
    if (!edited.empty() && edited.back() != '\n') edited += line_end;
    return edited + "[autoexec]" + line_end + added;
  }
  size_t next = 0;  // the first insertion not yet made
  for (size_t index = 0; index < lines.size(); ++index) {
    const FileLine& line = lines[index];
    edited.append(contents, line.begin, line.end - line.begin);
    const int number = static_cast<int>(index) + 1;
    const auto due = [&] {
      return next < edit.insertions.size() &&
             (edit.mount_line == 0 ? number == anchor : edit.insertions[next].first == number);
    };
    if (due() && line.end == line.text_end) edited += line_end;
    for (; due(); ++next)
      edited += indent + edit.insertions[next].second + line_end;
  }
  return edited;
}

EmulatorSetup setup_with_edit(const EmulatorSetup& setup, const SetupEdit& edit) {
  EmulatorSetup edited = setup;
  if (edit.mount_line < 0) return edited;
  int made = 0;  // the lines put in so far, each before the ones after it
  for (const auto& insertion : edit.insertions) {
    const int number = insertion.first + made + 1;
    // Among the lines of the same file, before the first that comes after it.
    size_t at = edited.autoexec.size();
    bool seen = false;
    for (size_t i = 0; i < edited.autoexec.size(); ++i) {
      if (edited.autoexec[i].file != edit.file) continue;
      if (!seen && edit.mount_line == 0) at = i;
      seen = true;
      if (edit.mount_line > 0 && edited.autoexec[i].line_number < number) at = i + 1;
    }
    for (SetupLine& line : edited.autoexec)
      if (line.file == edit.file && line.line_number >= number) ++line.line_number;
    for (SetupDrive& drive : edited.drives) {
      if (drive.autoexec_index >= static_cast<int>(at)) ++drive.autoexec_index;
      if (drive.file == edit.file && drive.line_number >= number) ++drive.line_number;
    }
    edited.autoexec.insert(edited.autoexec.begin() + static_cast<long>(at),
                           SetupLine{insertion.second, edit.file, number});
    ++made;
  }
  return edited;
}

SetupFileEdit plan_setup_file_edit(const std::string& contents, const std::string& file,
                                   Emulator emulator, char boot_drive,
                                   const std::vector<std::string>& drivers) {
  DosboxConf conf;
  conf.file = file;
  // Only the lines and letters count here, not where the paths lead.
  parse_dosbox_conf(contents, nullptr, "", &conf);
  EmulatorSetup setup;
  dosbox_conf_as_setup(conf, emulator, &setup);
  setup.boots_dos_from_image = setup.boots_dos_from_image || !is_dosbox_family(emulator);
  SetupFileEdit planned{plan_setup_edit(setup, boot_drive, drivers), contents};
  planned.edited = edited_setup(contents, planned.edit);
  return planned;
}

}  // namespace razadaruz
