#include "drives/image_fsck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "drives/image_copies.h"
#include "drives/image_raw_view.h"
#include "drives/qemu_image.h"
#include "host/host_files.h"
#include "host/host_program.h"
#include "host/text_helpers.h"

extern char** environ;

namespace razadaruz {

namespace {

constexpr const char* fsck_program = "fsck.fat";

bool starts_with(const std::string& text, const char* start) {
  return text.compare(0, std::char_traits<char>::length(start), start) == 0;
}

// What fsck.fat says of a file system that is no fault of it: the dirty bit, the volume label,
// the free-cluster count, lost clusters, a backup boot sector it calls mostly harmless.
bool is_harmless(const std::string& line) {
  for (const char* start :
       {"Dirty bit is set", "Label in boot sector is", "Volume label", "There is no label",
        "Free cluster summary", "Reclaimed ", "There are differences between boot sector",
        "This is mostly harmless"}) {
    if (starts_with(line, start)) return true;
  }
  return false;
}

// Lines of fsck.fat's that tell no finding: its name and version, its closing words, the summary.
bool is_frame(const std::string& line) {
  if (starts_with(line, "fsck.fat ") || starts_with(line, "Leaving filesystem unchanged")) {
    return true;
  }
  return line.find(" files, ") != std::string::npos && line.size() > 9 &&
         line.compare(line.size() - 9, 9, " clusters") == 0;
}

// A path of fsck.fat's ("/LQ50/CGI.CFG") as DOS writes it, shown escaped.
std::string dos_form(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return escaped_text(path);
}

std::string quoted(const std::string& text) {
  return "\"" + escaped_text(text) + "\"";
}

// A finding about the files `paths`, from the first line fsck.fat gave under them.
std::string file_finding(const std::vector<std::string>& paths, std::string message) {
  while (!message.empty() && message.front() == ' ')
    message.erase(0, 1);
  std::string names;
  for (size_t i = 0; i < paths.size(); ++i)
    names += (i == 0 ? "" : " and ") + dos_form(paths[i]);
  if (message.find("share clusters") != std::string::npos) {
    return "cross-linked clusters: " + names + " share clusters";
  }
  if (starts_with(message, "Contains a free cluster")) {
    return "a cluster in use by " + names + " is marked free";
  }
  if (starts_with(message, "File size is")) {
    return "the size of " + names + " does not match its cluster chain";
  }
  if (message.find("luster") != std::string::npos) {
    return "the cluster chain of " + names + " is broken (" + quoted(message) + ")";
  }
  return "the directory entry of " + names + " is broken (" + quoted(message) + ")";
}

// A finding fsck.fat gave on a line of its own.
std::string line_finding(const std::string& line) {
  if (starts_with(line, "FATs differ")) return "its FATs differ";
  if (starts_with(line, "Root directory has zero size")) {
    return "its root directory has room for no entries";
  }
  if (starts_with(line, "Filesystem has ") && line.find("FAT entries") != std::string::npos) {
    return "its FATs are too small for its clusters (" + quoted(line) + ")";
  }
  if (starts_with(line, "Cluster ") && line.find("out of range") != std::string::npos) {
    return "a cluster chain leads out of the file system (" + quoted(line) + ")";
  }
  return "fsck.fat found " + quoted(line);
}

std::vector<std::string> fsck_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (starts_with(text, "LC_") || starts_with(text, "LANG")) continue;
    environment.push_back(text);
  }
  environment.push_back("LC_ALL=C");
  return environment;
}

// The verdicts given so far, each for the file as it was when checked.
struct Verdict {
  std::string path;
  uint64_t offset;
  struct stat status;
  bool sound;
  std::string found;
  int copy_fd = -1;  // the partition copy the check read, kept for a command; -1 when none
};
std::vector<Verdict> verdicts;
bool copies_kept = false;

bool same_file_as(const Verdict& verdict, const std::string& path, uint64_t offset,
                  const struct stat& status) {
  return verdict.path == path && verdict.offset == offset &&
         same_file_state(status, verdict.status);
}

void keep_verdict(const std::string& path, uint64_t offset, const struct stat& status, bool sound,
                  const std::string& found, int copy_fd = -1) {
  for (Verdict& verdict : verdicts) {
    if (verdict.path == path && verdict.offset == offset) {
      if (verdict.copy_fd >= 0) ::close(verdict.copy_fd);
      verdict = Verdict{path, offset, status, sound, found, copy_fd};
      return;
    }
  }
  verdicts.push_back(Verdict{path, offset, status, sound, found, copy_fd});
}

// The checks begun ahead (begin_check_ahead), each of the file as it was when it began.
struct CheckAhead {
  std::string path;
  uint64_t offset;
  struct stat status;
  FileSystemCheckUnderWay check;
};
std::vector<CheckAhead> checks_ahead;

// Ends the checks begun ahead that no one asked for, so that no fsck.fat outlives the run.
void end_checks_ahead() {
  for (CheckAhead& ahead : checks_ahead) {
    std::string found;
    end_file_system_check(&ahead.check, &found);
  }
  checks_ahead.clear();
}

// Ends the check begun ahead of the file system at `offset` of `path`; true with its verdict
// (`found`, the kept copy in `copy_fd` when `keep`) when it was of the file as `status` says
// it is now.
bool end_check_ahead(const std::string& path, uint64_t offset, const struct stat& status,
                     bool keep, bool* sound, std::string* found, int* copy_fd) {
  for (auto it = checks_ahead.begin(); it != checks_ahead.end(); ++it) {
    if (it->path != path || it->offset != offset) continue;
    CheckAhead ahead = std::move(*it);
    checks_ahead.erase(it);
    const bool same = same_file_state(status, ahead.status);
    *sound = end_file_system_check(&ahead.check, found, same && keep ? copy_fd : nullptr);
    return same;
  }
  return false;
}

}  // namespace

bool fsck_installed() {
  return programs_installed({fsck_program});
}

std::string fsck_findings(const std::string& output, int status) {
  std::vector<std::string> findings;
  std::vector<std::string> paths;  // the files the lines below speak of
  bool heard_of_paths = false;     // whether their first line has been read
  bool in_harmless = false;        // whether the lines below continue a harmless one
  size_t at = 0;
  while (at <= output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || is_frame(line)) continue;
    if (line.front() == ' ') {
      if (in_harmless) continue;
      if (!paths.empty() && !heard_of_paths) {
        findings.push_back(file_finding(paths, line));
        heard_of_paths = true;
      }
      continue;  // what fsck.fat would do about it
    }
    if (line.front() == '/') {
      // "/A  and" names the first of two files the next line names the second of.
      if (heard_of_paths || paths.empty()) paths.clear();
      heard_of_paths = false;
      in_harmless = false;
      const bool and_next = line.size() > 4 && line.compare(line.size() - 4, 4, " and") == 0;
      if (and_next) line.erase(line.size() - 4);
      while (!line.empty() && line.back() == ' ')
        line.pop_back();
      paths.push_back(line);
      continue;
    }
    paths.clear();
    in_harmless = is_harmless(line);
    if (!in_harmless) findings.push_back(line_finding(line));
  }
  if (findings.empty() && status != 0 && status != 1) {
    findings.push_back("fsck.fat could not check it (status " + std::to_string(status) + ")");
  }
  std::string words;
  for (const std::string& finding : findings) {
    if (words.find(finding) != std::string::npos) continue;
    words += (words.empty() ? "" : "; ") + finding;
  }
  return words;
}

void begin_file_system_check(int image_fd, const std::string& folder,
                             const DiskImageLayout& layout, bool keep_copy,
                             FileSystemCheckUnderWay* check) {
  *check = FileSystemCheckUnderWay{};
  int checked_fd = image_fd;
  if (layout.offset != 0) {
    // fsck.fat takes no offset: it reads the partition from a file of its own, beside the
    // image where a reflink may make it free, else among the temporary files.
    for (const std::string& place : {folder, temporary_folder()}) {
      check->part_fd = unnamed_file_in(place);
      if (check->part_fd < 0) continue;
      // Only a copy beside the image can become the image.
      check->copy_kept = keep_copy && place == folder;
      // A copy that may become the image goes to the disk as it is made.
      if (copy_file_part(image_fd, static_cast<off_t>(layout.offset),
                         static_cast<off_t>(layout.length), check->part_fd, check->copy_kept)) {
        break;
      }
      ::close(check->part_fd);
      check->part_fd = -1;
    }
    if (check->part_fd < 0) {
      check->found = "cannot be checked: its partition cannot be copied for fsck.fat (" +
                     error_words(errno) + ")";
      return;
    }
    checked_fd = check->part_fd;
  }
  // fsck.fat reads the file from its own descriptor: the caller's may close once it has begun.
  check->run =
      start_host_program({fsck_program, "-n", "/dev/fd/3"}, fsck_environment(), {{checked_fd, 3}});
  check->running = true;
}

bool end_file_system_check(FileSystemCheckUnderWay* check, std::string* found, int* kept_copy) {
  if (!check->running) {
    *found = check->found;
    return false;
  }
  check->running = false;
  const ProgramRun run = finish_host_program(&check->run);
  if (kept_copy != nullptr && check->copy_kept && check->part_fd >= 0 && run.status == 0) {
    *kept_copy = check->part_fd;
  } else if (check->part_fd >= 0) {
    ::close(check->part_fd);
  }
  check->part_fd = -1;
  if (run.status < 0) {
    *found = "cannot be checked: " + program_complaint(fsck_program, run, "fsck.fat did not end");
    return false;
  }
  const std::string findings =
      run.status == 0 ? "" : fsck_findings(run.output + run.errors, run.status);
  *found = findings.empty() ? "" : "is damaged: " + findings;
  return findings.empty();
}

bool check_file_system(int image_fd, const std::string& folder, const DiskImageLayout& layout,
                       std::string* found, int* kept_copy) {
  FileSystemCheckUnderWay check;
  begin_file_system_check(image_fd, folder, layout, kept_copy != nullptr, &check);
  return end_file_system_check(&check, found, kept_copy);
}

bool image_file_system_sound_at(int image_fd, int disk_fd, const std::string& path,
                                const DiskImageLayout& layout, std::string* found) {
  struct stat status {};
  if (::fstat(image_fd, &status) != 0) {
    *found = "cannot be examined: " + error_words(errno);
    return false;
  }
  for (const Verdict& verdict : verdicts) {
    if (same_file_as(verdict, path, layout.offset, status)) {
      *found = verdict.found;
      return verdict.sound;
    }
  }
  int copy_fd = -1;
  const bool keep = copies_kept && disk_fd == image_fd && layout.offset != 0;
  bool sound = false;
  if (!end_check_ahead(path, layout.offset, status, keep, &sound, found, &copy_fd)) {
    sound = check_file_system(disk_fd, folder_of(path), layout, found, keep ? &copy_fd : nullptr);
  }
  keep_verdict(path, layout.offset, status, sound, *found, copy_fd);
  return sound;
}

void begin_check_ahead(const std::string& path, const DiskImageLayout& layout) {
  if (needs_qemu(layout.format) || !fsck_installed()) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  CheckAhead ahead{path, layout.offset, {}, {}};
  if (::fstat(fd, &ahead.status) == 0) {
    // Kept as image_file_system_sound_at would keep it.
    begin_file_system_check(fd, folder_of(path), layout, copies_kept && layout.offset != 0,
                            &ahead.check);
    [[maybe_unused]] static const bool ended_at_exit = std::atexit(end_checks_ahead) == 0;
    checks_ahead.push_back(std::move(ahead));
  }
  ::close(fd);
}

bool image_file_system_sound(const std::string& path, const DiskImageLayout& layout,
                             std::string* found) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *found = "cannot be opened: " + error_words(errno);
    return false;
  }
  int disk_fd = fd;
  if (needs_qemu(layout.format)) {
    disk_fd = raw_view_of(path, layout.format, found);
    if (disk_fd < 0) {
      ::close(fd);
      *found = "cannot be read: " + *found;
      return false;
    }
  }
  const bool sound = image_file_system_sound_at(fd, disk_fd, path, layout, found);
  ::close(fd);
  return sound;
}

void keep_checked_copies(bool keep) {
  copies_kept = keep;
}

int take_checked_copy(const std::string& path, const DiskImageLayout& layout,
                      const struct stat& status) {
  for (Verdict& verdict : verdicts) {
    if (verdict.copy_fd < 0 || !verdict.sound ||
        !same_file_as(verdict, path, layout.offset, status)) {
      continue;
    }
    const int fd = verdict.copy_fd;
    verdict.copy_fd = -1;
    return fd;
  }
  return -1;
}

void note_file_system_sound(const std::string& path, const DiskImageLayout& layout) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) keep_verdict(path, layout.offset, status, true, "");
}

}  // namespace razadaruz
