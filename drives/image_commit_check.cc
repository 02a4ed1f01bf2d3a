#include "drives/image_commit_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "drives/image_copies.h"
#include "drives/image_drive_state.h"
#include "drives/image_fsck.h"
#include "drives/mtools.h"
#include "drives/mtools_batches.h"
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

// Whether the file `entry` reads back as `back` (-1 when it could not be read).
bool file_reads_back(int back, const WrittenEntry& entry, std::string* reason) {
  bool same = back >= 0;
  if (same && entry.bytes_fd >= 0) {
    same = same_bytes(back, entry.bytes_fd);
  } else if (same) {
    struct stat status {};
    same = ::fstat(back, &status) == 0 && status.st_size == 0;
  }
  if (!same) *reason = dos_path_of(entry) + " did not read back as it was written";
  return same;
}

// Files larger than this are read back one by one into a host file beside the image, the folder
// for temporary files being no place for them.
constexpr off_t read_together_limit = off_t{1} << 20;

// Whether the file `entry` on the copy `work_fd` reads back as written, copied out alone.
bool file_alone_reads_back(int work_fd, const std::string& folder, const WrittenEntry& entry,
                           std::string* reason) {
  const int back = unnamed_file_near(folder);
  if (back < 0) {
    *reason = dos_path_of(entry) + " cannot be read back: " + error_words(errno);
    return false;
  }
  const MtoolsRun run =
      run_mtools("mcopy", work_fd, entry.layout.offset,
                 {"-n", mtools_path(entry.levels, entry.levels.size()), mtools_host_file}, back);
  const bool same = file_reads_back(run.status == 0 ? back : -1, entry, reason);
  ::close(back);
  return same;
}

off_t size_meant(const WrittenEntry& entry) {
  struct stat status {};
  return entry.bytes_fd >= 0 && ::fstat(entry.bytes_fd, &status) == 0 ? status.st_size : 0;
}

// Whether the files of `written` in the file system at `offset` of the copy `work_fd`, beside
// the image in `folder`, read back as written: the small ones copied out together, in as few
// runs of mcopy as their names allow.
bool files_read_back(int work_fd, uint64_t offset, const std::string& folder,
                     const std::vector<const WrittenEntry*>& files, std::string* reason) {
  std::vector<const WrittenEntry*> left;
  for (const WrittenEntry* entry : files) {
    if (size_meant(*entry) <= read_together_limit) {
      left.push_back(entry);
    } else if (!file_alone_reads_back(work_fd, folder, *entry, reason)) {
      return false;
    }
  }
  while (!left.empty()) {
    std::vector<const WrittenEntry*> batch;
    std::vector<const WrittenEntry*> later;
    std::vector<std::string> paths;
    std::set<std::string> names;  // two files of one name cannot share the folder they go to
    for (const WrittenEntry* entry : left) {
      const bool clash = !names.insert(entry->levels.back()).second;
      (clash ? later : batch).push_back(entry);
      if (!clash) paths.push_back(mtools_path(entry->levels, entry->levels.size()));
    }
    std::vector<int> backs;
    if (!copy_out_files(work_fd, offset, paths, &backs, reason)) return false;
    bool same = true;
    for (size_t i = 0; i < batch.size(); ++i) {
      same = same && file_reads_back(backs[i], *batch[i], reason);
      if (backs[i] >= 0) ::close(backs[i]);
    }
    if (!same) return false;
    left = later;
  }
  return true;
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

// Whether the entries of `written` in the file system at `offset` of the copy `work_fd` stand
// there as written: each file read back, each directory seen in its parent's listing.
bool entries_stand(int work_fd, uint64_t offset, const std::string& folder,
                   const std::vector<WrittenEntry>& written, std::string* reason) {
  // A directory with a file written in it is seen to stand when that file reads back.
  std::vector<const WrittenEntry*> files;
  for (const WrittenEntry& entry : written) {
    if (entry.layout.offset == offset && !entry.directory) files.push_back(&entry);
  }
  if (!files_read_back(work_fd, offset, folder, files, reason)) return false;
  for (const WrittenEntry& entry : written) {
    if (entry.layout.offset != offset || !entry.directory) continue;
    const bool holds_file = std::any_of(files.begin(), files.end(), [&](const WrittenEntry* file) {
      return file->levels.size() > entry.levels.size() &&
             std::equal(entry.levels.begin(), entry.levels.end(), file->levels.begin());
    });
    if (!holds_file && !directory_stands(work_fd, entry, reason)) return false;
  }
  return true;
}

}  // namespace

void note_written_file(int drive, const std::vector<std::string>& levels, int bytes_fd) {
  keep(WrittenEntry{drive, images[drive].work_layout, levels, false, bytes_fd});
}

void note_made_directory(int drive, const std::vector<std::string>& levels) {
  keep(WrittenEntry{drive, images[drive].work_layout, levels, true, -1});
}

void forget_written_entry(int drive, const std::vector<std::string>& levels) {
  std::vector<WrittenEntry>& written = images[drive].written;
  std::erase_if(written, [&](const WrittenEntry& entry) {
    const bool below = entry.levels.size() >= levels.size() &&
                       std::equal(levels.begin(), levels.end(), entry.levels.begin());
    if (below && entry.bytes_fd >= 0) ::close(entry.bytes_fd);
    return below;
  });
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
    bool seen = false;
    for (const DiskImageLayout& checked : file_systems)
      seen = seen || checked.offset == entry.layout.offset;
    if (!seen) file_systems.push_back(entry.layout);
  }
  for (const DiskImageLayout& checked : file_systems) {
    // fsck.fat reads the copy while the files are read back from it; both only read. What the
    // files show is said first, as it tells more of what went wrong.
    FileSystemCheckUnderWay check;
    begin_file_system_check(work_fd, folder, checked, false, &check);
    const bool stands = entries_stand(work_fd, checked.offset, folder, written, reason);
    std::string found;
    const bool sound = end_file_system_check(&check, &found);
    if (!stands) return false;
    if (!sound) {
      *reason = "after the changes, its file system " + found;
      return false;
    }
  }
  return true;
}

}  // namespace razadaruz
