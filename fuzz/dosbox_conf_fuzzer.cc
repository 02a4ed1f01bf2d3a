// Any bytes as a DOSBox configuration. The [autoexec] lines are kept trimmed, in the order of
// the file; each letter is mounted once, by a mount or imgmount line of [autoexec], at an
// absolute path; every note names a line of it; the file read from disk gives what its bytes
// give; the drives go into the drive map as --drive would put them; and a call of a mounted
// drive's AUTOEXEC.BAT added at the end is seen to run it, without changing the mounts.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "setups/dosbox_conf.h"
#include "setups/dosbox_line_words.h"

namespace razadaruz {
namespace {

constexpr char conf_name[] = "fuzz.conf";
constexpr char home[] = "/home/fuzz";
constexpr char working_directory[] = "/work/fuzz";

std::string scratch_path;

void remove_scratch() {
  if (!scratch_path.empty()) ::unlink(scratch_path.c_str());
}

// The file the configuration is written to for read_dosbox_conf, made once per process.
const std::string& scratch_file() {
  if (!scratch_path.empty()) return scratch_path;
  std::string name = fuzz_scratch_template("razadaruz_dosbox_fuzz");
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    std::perror(name.c_str());
    std::abort();
  }
  ::close(fd);
  scratch_path = name;
  std::atexit(remove_scratch);
  return scratch_path;
}

std::string mounts_text(const std::vector<DosboxMount>& mounts) {
  std::string text;
  for (const DosboxMount& mount : mounts) {
    text += std::string(" [") + mount.letter +
            (mount.kind == DosboxDriveKind::image ? " image " : " folder ") + escaped(mount.path) +
            " line " + std::to_string(mount.line_number) + "]";
  }
  return text;
}

bool same_mounts(const std::vector<DosboxMount>& first, const std::vector<DosboxMount>& second) {
  if (first.size() != second.size()) return false;
  for (size_t i = 0; i < first.size(); ++i) {
    if (first[i].letter != second[i].letter || first[i].kind != second[i].kind ||
        first[i].path != second[i].path || first[i].line_number != second[i].line_number) {
      return false;
    }
  }
  return true;
}

// The [autoexec] line of the file at `line_number`; null when none is.
const std::string* autoexec_line(const DosboxConf& conf, int line_number) {
  for (size_t i = 0; i < conf.autoexec_line_numbers.size(); ++i) {
    if (conf.autoexec_line_numbers[i] == line_number) return &conf.autoexec_lines[i];
  }
  return nullptr;
}

void check_conf(const DosboxConf& conf, const std::string& contents) {
  if (conf.autoexec_lines.size() != conf.autoexec_line_numbers.size()) {
    fuzz_failure("the [autoexec] lines and their numbers differ in count");
  }
  int last = 0;
  for (size_t i = 0; i < conf.autoexec_lines.size(); ++i) {
    const std::string& line = conf.autoexec_lines[i];
    if (conf.autoexec_line_numbers[i] <= last || line.empty() || line != trimmed(line) ||
        line[0] == '#' || line[0] == '%' || line[0] == '[') {
      fuzz_failure("an [autoexec] line is out of order, untrimmed, a comment or a section",
                   std::to_string(conf.autoexec_line_numbers[i]) + ": " + escaped(line) +
                       "\nfile: " + escaped(contents));
    }
    last = conf.autoexec_line_numbers[i];
  }

  bool seen[26] = {};
  last = 0;
  for (const DosboxMount& mount : conf.mounts) {
    const std::string found = mounts_text({mount}) + "\nfile: " + escaped(contents);
    if (mount.letter < 'A' || mount.letter > 'Z' || seen[mount.letter - 'A']) {
      fuzz_failure("a mount's letter is no drive letter, or is mounted twice", found);
    }
    seen[mount.letter - 'A'] = true;
    if (mount.path.empty() || mount.path[0] != '/') {
      fuzz_failure("a mount's path is not absolute", found);
    }
    if (mount.line_number <= last)
      fuzz_failure("the mounts are not in the order of the lines", found);
    last = mount.line_number;
    const std::string* line = autoexec_line(conf, mount.line_number);
    const std::vector<Word> words = line == nullptr ? std::vector<Word>{} : command_words(*line);
    const std::string command = words.empty() ? "" : words[0].text;
    const bool image = command == "imgmount" || command == "imgmount.com";
    if (!image && command != "mount" && command != "mount.com") {
      fuzz_failure("a mount comes from no mount or imgmount line of [autoexec]", found);
    }
    if (image != (mount.kind == DosboxDriveKind::image)) {
      fuzz_failure("a mount's kind is not its command's", found);
    }
  }

  const std::string prefix = std::string(conf_name) + ":";
  for (const std::string& note : conf.notes) {
    bool names_line = note.compare(0, prefix.size(), prefix) == 0;
    if (names_line) {
      char* end = nullptr;
      const long number = std::strtol(note.c_str() + prefix.size(), &end, 10);
      names_line = number > 0 && autoexec_line(conf, static_cast<int>(number)) != nullptr &&
                   std::strncmp(end, ": ", 2) == 0;
    }
    if (!names_line) {
      fuzz_failure("a note does not name a line of [autoexec]",
                   escaped(note) + "\nfile: " + escaped(contents));
    }
  }
}

// The drives go into the drive map as --drive puts them, a --drive of the same letter winning.
void check_applied(const DosboxConf& conf) {
  DriveSpecs given;
  const std::string given_path = "/given/by/--drive";
  given.paths['Z' - 'A'] = given_path;
  std::string error;
  if (!apply_dosbox_conf(conf, &given, &error)) {
    fuzz_failure("the drives of a configuration cannot be applied", error);
  }
  if (!given.any || given.paths['Z' - 'A'] != given_path) {
    fuzz_failure("applying the configuration lost a drive that --drive gave");
  }
  for (const DosboxMount& mount : conf.mounts) {
    if (mount.letter != 'Z' && given.paths[mount.letter - 'A'] != mount.path) {
      fuzz_failure("a mount did not become its drive", mounts_text({mount}));
    }
  }
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  const std::string contents(reinterpret_cast<const char*>(data), size);
  DosboxConf conf;
  conf.file = conf_name;
  parse_dosbox_conf(contents, home, working_directory, &conf);
  check_conf(conf, contents);
  check_applied(conf);

  // A drive's AUTOEXEC.BAT is run only where a line runs it after the drive is mounted; the
  // line the installer tells the user to add, added at the end, is seen to run it.
  std::string called = contents + "\n[autoexec]\n";
  for (const DosboxMount& mount : conf.mounts)
    called += dosbox_autoexec_call_line(mount.letter) + "\n";
  DosboxConf with_calls;
  with_calls.file = conf_name;
  parse_dosbox_conf(called, home, working_directory, &with_calls);
  if (!same_mounts(conf.mounts, with_calls.mounts)) {
    fuzz_failure(
        "adding calls of AUTOEXEC.BAT changed the mounts",
        "before:" + mounts_text(conf.mounts) + "\nafter: " + mounts_text(with_calls.mounts));
  }
  // Each mounted letter, and of the others C:, Z: (where DOSBox starts) and one the input's
  // size picks: asking of all 26 would take most of the time of an input.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    bool mounted = false;
    for (const DosboxMount& mount : conf.mounts)
      mounted = mounted || mount.letter == letter;
    const bool asked =
        letter == 'C' || letter == 'Z' || letter == 'A' + static_cast<int>(size % 26);
    if (!mounted && asked && dosbox_autoexec_runs_batch(conf, letter)) {
      fuzz_failure("the AUTOEXEC.BAT of a drive that is never mounted is said to run",
                   std::string(1, letter) + ":\nfile: " + escaped(contents));
    }
    if (mounted && !dosbox_autoexec_runs_batch(with_calls, letter)) {
      fuzz_failure("the call of a mounted drive's AUTOEXEC.BAT is not seen to run it",
                   std::string(1, letter) + ":\nfile: " + escaped(called));
    }
  }

  // The file read from disk gives what its bytes give, and is refused when it mounts nothing.
  const std::string& path = scratch_file();
  fuzz_write_file(path, contents, "cannot write the configuration");
  DosboxConf read;
  std::string error;
  const bool taken = read_dosbox_conf(path, home, working_directory, &read, &error);
  if (taken == conf.mounts.empty() || (!taken && error.empty())) {
    fuzz_failure(
        "the file is taken though it mounts nothing, refused though it mounts a drive, "
        "or refused without a reason",
        error + "\nmounts:" + mounts_text(conf.mounts));
  }
  conf.file = path;
  parse_dosbox_conf(contents, home, working_directory, &conf);
  if (!same_mounts(conf.mounts, read.mounts) || conf.notes != read.notes ||
      conf.autoexec_lines != read.autoexec_lines) {
    fuzz_failure("the file read from disk gives other drives than its bytes",
                 "bytes:" + mounts_text(conf.mounts) + "\nfile: " + mounts_text(read.mounts));
  }
  return 0;
}
