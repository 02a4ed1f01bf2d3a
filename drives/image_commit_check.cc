#include "drives/image_commit_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "drives/image_copies.h"
#include "drives/image_fsck.h"
#include "drives/mtools.h"
#include "drives/mtools_output.h"
#include "host/host_files.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// The DOS path of an entry: "C:\LQ50\CGI.CFG".
std::string dos_path_of(const WrittenEntry& entry) {
  std::string path(1, static_cast<char>('A' + entry.drive));
  path += ":";
  for (const std::string& level : entry.levels)
    path += "\\" + level;
  if (entry.levels.empty()) path += "\\";
  return escaped_text(path);
}

void keep(WrittenEntry entry) {
  std::vector<WrittenEntry>& written = images[entry.drive].written;
  for (auto it = written.begin(); it != written.end(); ++it) {
    if (it->levels == entry.levels) {
      if (it->bytes_fd >= 0) ::close(it->bytes_fd);
      written.erase(it);
      break;
    }
  }
  written.push_back(std::move(entry));
}

// Whether the host files `first` and `second` hold the same bytes.
bool same_bytes(int first, int second) {
  struct stat one {};
  struct stat other {};
  if (::fstat(first, &one) != 0 || ::fstat(second, &other) != 0) return false;
  if (one.st_size != other.st_size) return false;
  char first_bytes[1 << 15];
  char second_bytes[1 << 15];
  for (off_t at = 0; at < one.st_size;) {
    const ssize_t got = ::pread(first, first_bytes, sizeof first_bytes, at);
    if (got <= 0 || ::pread(second, second_bytes, static_cast<size_t>(got), at) != got ||
        std::memcmp(first_bytes, second_bytes, static_cast<size_t>(got)) != 0) {
      return false;
    }
    at += got;
  }
  return true;
}

// Whether the file `entry` on the copy `work_fd` reads back as written.
bool file_reads_back(int work_fd, const std::string& folder, const WrittenEntry& entry,
                     std::string* reason) {
  int back = unnamed_file_in(folder);
  if (back < 0) back = unnamed_file_in("/tmp");
  if (back < 0) {
    *reason = dos_path_of(entry) + " cannot be read back: " + error_words(errno);
    return false;
  }
  std::string path = "::";
  for (const std::string& level : entry.levels)
    path += "/" + level;
  const MtoolsRun run =
      run_mtools("mcopy", work_fd, entry.layout.offset, {"-n", path, mtools_host_file}, back);
  bool same = run.status == 0;
  if (same && entry.bytes_fd >= 0) {
    same = same_bytes(back, entry.bytes_fd);
  } else if (same) {
    struct stat status {};
    same = ::fstat(back, &status) == 0 && status.st_size == 0;
  }
  ::close(back);
  if (!same) *reason = dos_path_of(entry) + " did not read back as it was written";
  return same;
}

// Whether the directory `entry` stands in its parent's listing on the copy `work_fd`.
bool directory_stands(int work_fd, const WrittenEntry& entry, std::string* reason) {
  std::string parent = "::/";
  for (size_t i = 0; i + 1 < entry.levels.size(); ++i)
    parent += (i == 0 ? "" : "/") + entry.levels[i];
  const MtoolsRun run = run_mtools("mdir", work_fd, entry.layout.offset, {"-a", "-f", parent});
  if (run.status == 0 && mdir_listing_whole(run.output)) {
    for (const ImageEntry& listed : parse_mdir_listing(run.output)) {
      if (listed.directory && listed.name == entry.levels.back()) return true;
    }
  }
  *reason = "the directory " + dos_path_of(entry) + " is not on the disk image as it was made";
  return false;
}

}  // namespace

void note_written_file(int drive, const std::vector<std::string>& levels, int bytes_fd) {
  keep(WrittenEntry{drive, images[drive].layout, levels, false, bytes_fd});
}

void note_made_directory(int drive, const std::vector<std::string>& levels) {
  keep(WrittenEntry{drive, images[drive].layout, levels, true, -1});
}

void forget_written(std::vector<WrittenEntry>* written) {
  for (const WrittenEntry& entry : *written) {
    if (entry.bytes_fd >= 0) ::close(entry.bytes_fd);
  }
  written->clear();
}

bool work_copy_verified(int work_fd, const std::string& folder, const DiskImageLayout& layout,
                        const std::vector<WrittenEntry>& written, std::string* reason) {
  std::vector<DiskImageLayout> file_systems = {layout};
  for (const WrittenEntry& entry : written) {
    const bool stands = entry.directory ? directory_stands(work_fd, entry, reason)
                                        : file_reads_back(work_fd, folder, entry, reason);
    if (!stands) return false;
    bool seen = false;
    for (const DiskImageLayout& checked : file_systems)
      seen = seen || checked.offset == entry.layout.offset;
    if (!seen) file_systems.push_back(entry.layout);
  }
  for (const DiskImageLayout& checked : file_systems) {
    std::string found;
    if (!check_file_system(work_fd, folder, checked, &found)) {
      *reason = "after the changes, its file system " + found;
      return false;
    }
  }
  return true;
}

}  // namespace razadaruz
