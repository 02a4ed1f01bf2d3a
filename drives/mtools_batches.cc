#include "drives/mtools_batches.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "drives/image_copies.h"
#include "drives/mtools.h"
#include "host/host_files.h"
#include "host/safe_replacement.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// A folder of this run's own for files on their way into or out of an image, removed with all
// it holds when the record goes, or by the handler of a signal that ends the run meanwhile. It
// lies in the folder for temporary files, never beside the image.
struct StageFolder {
  std::string path;
  std::vector<std::pair<int, std::string>> noted;  // what a signal would remove
  StageFolder() = default;
  StageFolder(const StageFolder&) = delete;
  StageFolder& operator=(const StageFolder&) = delete;
  ~StageFolder() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    for (auto& [entry, noted_path] : noted)
      forget_temporary_path(&entry, noted_path);
  }
  // Notes `made`, just made in the folder (or the folder itself).
  void note(const std::string& made) { noted.emplace_back(note_temporary_path(made), made); }
};

constexpr const char* stage_prefix = "razadaruz-stage.";

// Removes the stage folders in `folder` that runs killed meanwhile left: each is named by the
// process that made it, and one whose process is gone is no one's. Done once a run.
void sweep_stage_folders(const std::string& folder) {
  static bool swept = false;
  if (swept) return;
  swept = true;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, std::strlen(stage_prefix), stage_prefix) != 0) continue;
    const long pid = std::strtol(name.c_str() + std::strlen(stage_prefix), nullptr, 10);
    const bool gone = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    struct stat status {};
    if (!gone || ::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid()) {
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove_all(it->path(), ignored);
  }
}

bool make_stage_folder(StageFolder* stage, std::string* reason) {
  const std::string folder = temporary_folder();
  sweep_stage_folders(folder);
  std::string name =
      folder + "/" + stage_prefix + std::to_string(static_cast<long>(::getpid())) + ".XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    const int error_number = errno;
    *reason = "no folder for the files on their way can be made: " + error_words(error_number);
    errno = error_number;
    return false;
  }
  stage->path = name;
  stage->note(name);
  return true;
}

std::string last_level_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts the bytes of `bytes_fd` (none when -1) at the new host file `path`: a link to that
// file where the two share a file system, else a copy.
bool stage_file(int bytes_fd, const std::string& path) {
  if (bytes_fd >= 0) {
    const std::string unnamed = "/proc/self/fd/" + std::to_string(bytes_fd);
    if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat status {};
  bool copied = bytes_fd < 0 || (::fstat(bytes_fd, &status) == 0 &&
                                 copy_file_part(bytes_fd, 0, status.st_size, fd));
  const int error_number = errno;
  copied = ::close(fd) == 0 && copied;
  if (!copied) errno = error_number;
  return copied;
}

// Makes `entry` at `path` in a stage folder: a file, or a directory holding its first entry
// (and that entry's first, and so on down). The rest of a directory's entries are queued in
// `later` with the directory's path in the image, to be put in by runs of their own.
bool stage_entry(StageFolder* stage, const StagedEntry& entry, const std::string& path,
                 const std::string& in_image,
                 std::vector<std::pair<std::string, const StagedEntry*>>* later,
                 std::string* reason) {
  stage->note(path);
  if (!entry.directory) {
    if (stage_file(entry.bytes_fd, path)) return true;
    *reason = "the bytes of " + escaped_text(in_image) + " cannot be staged: " + error_words(errno);
    return false;
  }
  if (::mkdir(path.c_str(), 0700) != 0) {
    *reason =
        "the directory " + escaped_text(in_image) + " cannot be staged: " + error_words(errno);
    return false;
  }
  if (entry.inside.empty()) return true;
  for (size_t i = 1; i < entry.inside.size(); ++i)
    later->emplace_back(in_image, &entry.inside[i]);
  const StagedEntry& first = entry.inside.front();
  return stage_entry(stage, first, path + "/" + first.name, in_image + "/" + first.name, later,
                     reason);
}

// One run of mcopy that puts `entries` (and the first entry of each directory among them, all
// the way down) into `directory`; the rest join `later`.
bool copy_in_once(int image_fd, uint64_t offset, const std::string& directory,
                  const std::vector<const StagedEntry*>& entries,
                  std::vector<std::pair<std::string, const StagedEntry*>>* later,
                  std::string* reason) {
  StageFolder stage;
  if (!make_stage_folder(&stage, reason)) return false;
  std::vector<std::string> arguments = {"-s", "-D", "o"};
  const std::string base = directory == "::/" ? "::" : directory;
  for (const StagedEntry* entry : entries) {
    const std::string path = stage.path + "/" + entry->name;
    if (!stage_entry(&stage, *entry, path, base + "/" + entry->name, later, reason)) return false;
    arguments.push_back(path);
  }
  arguments.push_back(directory);
  const MtoolsRun run = run_mtools("mcopy", image_fd, offset, arguments);
  if (run.status == 0) return true;
  *reason = escaped_text(mtools_complaint(run, "the files cannot be written"));
  return false;
}

}  // namespace

bool copy_out_files(int image_fd, uint64_t offset, const std::vector<std::string>& paths,
                    std::vector<int>* fds, std::string* reason) {
  fds->assign(paths.size(), -1);
  if (paths.empty()) return true;
  StageFolder stage;
  if (!make_stage_folder(&stage, reason)) return false;
  std::vector<std::string> arguments = {"-n"};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  arguments.push_back(stage.path);
  for (const std::string& path : paths)
    stage.note(stage.path + "/" + last_level_of(path));
  // A file that cannot be copied fails the run, but the others are copied all the same: each
  // is judged by what reached the folder. A run that was ended copied nothing to be trusted.
  const MtoolsRun run = run_mtools("mcopy", image_fd, offset, arguments);
  if (run.status != 0) *reason = escaped_text(mtools_complaint(run, "the files cannot be read"));
  if (run.timed_out) {
    errno = EIO;
    return false;
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string copied = stage.path + "/" + last_level_of(paths[i]);
    (*fds)[i] = ::open(copied.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if ((*fds)[i] >= 0) {
      ::unlink(copied.c_str());
    } else if (errno != ENOENT) {
      const int error_number = errno;
      for (int& fd : *fds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
      }
      *reason = "the files read cannot be opened: " + error_words(error_number);
      errno = error_number;
      return false;
    }
  }
  return true;
}

bool copy_in_entries(int image_fd, uint64_t offset, const std::string& directory,
                     const std::vector<StagedEntry>& entries, std::string* reason) {
  std::vector<std::pair<std::string, const StagedEntry*>> later;
  std::vector<const StagedEntry*> first_run;
  first_run.reserve(entries.size());
  for (const StagedEntry& entry : entries)
    first_run.push_back(&entry);
  if (!first_run.empty() && !copy_in_once(image_fd, offset, directory, first_run, &later, reason)) {
    return false;
  }
  // Each directory that takes more than one entry takes the rest by a run of its own, in order;
  // the runs of its entries' own rest follow.
  for (size_t next = 0; next < later.size();) {
    const std::string target = later[next].first;
    std::vector<const StagedEntry*> batch;
    while (next < later.size() && later[next].first == target)
      batch.push_back(later[next++].second);
    std::vector<std::pair<std::string, const StagedEntry*>> deeper;
    if (!copy_in_once(image_fd, offset, target, batch, &deeper, reason)) return false;
    later.insert(later.begin() + static_cast<std::ptrdiff_t>(next), deeper.begin(), deeper.end());
  }
  return true;
}

}  // namespace razadaruz
