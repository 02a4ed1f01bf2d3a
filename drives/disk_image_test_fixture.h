// Disk images made in the test with the host's own tools, for the tests of image drives: a
// 1.44 MB floppy image (mformat) and a small hard-disk image (a sparse file, an MBR written by
// sfdisk, mformat at each FAT partition's offset). The tools run from an argument vector, no
// shell in between; their output comes back with the error when one fails.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace razadaruz {

// Runs `argv` (the program looked up in PATH) with its standard input from `input_path` (or
// /dev/null when empty) and its standard output and error both into `output`. Gives true when
// it ran and exited with status 0; otherwise false, with the command's output and how it ended
// in `error`.
inline bool run_host_tool(const std::vector<std::string>& argv, std::string* output,
                          std::string* error, const std::string& input_path = "") {
  output->clear();
  std::string command;
  for (const std::string& word : argv)
    command += (command.empty() ? "" : " ") + word;
  int ends[2];
  if (::pipe(ends) != 0) {
    *error = "pipe: " + std::string(std::strerror(errno));
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(
      &actions, 0, input_path.empty() ? "/dev/null" : input_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  posix_spawn_file_actions_addclose(&actions, ends[0]);
  posix_spawn_file_actions_addclose(&actions, ends[1]);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& word : argv)
    args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    *error = command + ": " + std::strerror(spawned);
    return false;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
    if (got > 0) {
      output->append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *error = command + (WIFEXITED(status) ? ": exit status " + std::to_string(WEXITSTATUS(status))
                                        : ": killed by signal " + std::to_string(WTERMSIG(status)));
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && output->empty()) *error += " (not found?)";
  *error += "\n" + *output;
  return false;
}

// Makes `path` a formatted 1.44 MB floppy image (FAT12, 2880 sectors, the file system at
// offset 0).
inline bool make_floppy_image(const std::string& path, std::string* error) {
  std::string output;
  return run_host_tool({"mformat", "-C", "-f", "1440", "-i", path, "::"}, &output, error);
}

// One entry of a test hard disk's partition table.
struct TestPartition {
  uint8_t type = 0x06;   // the MBR partition type; 0 leaves the entry empty
  uint32_t sectors = 0;  // the partition's size in 512-byte sectors
  bool format = true;    // whether a FAT type (01h, 04h, 06h, 0Bh, 0Ch, 0Eh) gets a file system
};

inline bool is_fat_partition_type(uint8_t type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C ||
         type == 0x0E;
}

// The first sector of the first partition: the customary 1 MiB alignment.
inline constexpr uint64_t test_first_partition_sector = 2048;

// Makes `path` a sparse hard-disk image whose MBR holds `partitions` as entries 1, 2, ... in
// order, laid out one after the other from sector 2048 (a partition of type 0 takes no room
// and leaves its entry empty), the image ending 1 MiB after the last one. Each partition of a
// FAT type with `format` gets a file system made by mformat at its offset (FAT32 for 0Bh and
// 0Ch, else as mformat chooses for the size), with the geometry the table implies: 16 heads,
// 63 sectors a track, the partition's start as its hidden sectors. `offsets` gets each entry's
// byte offset in the image (0 for an empty entry).
inline bool make_hard_disk_image(const std::string& path,
                                 const std::vector<TestPartition>& partitions,
                                 std::vector<uint64_t>* offsets, std::string* error) {
  offsets->clear();
  std::string script = "label: dos\nunit: sectors\n\n";
  uint64_t next = test_first_partition_sector;
  for (size_t index = 0; index < partitions.size(); ++index) {
    const TestPartition& partition = partitions[index];
    if (partition.type == 0) {
      offsets->push_back(0);
      continue;
    }
    offsets->push_back(next * 512);
    char line[120];
    std::snprintf(line, sizeof line, "%zu : start=%llu, size=%lu, type=%x\n", index + 1,
                  static_cast<unsigned long long>(next),
                  static_cast<unsigned long>(partition.sectors), partition.type);
    script += line;
    next += partition.sectors;
  }
  const uint64_t image_bytes = (next + test_first_partition_sector) * 512;
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(image_bytes)) != 0) {
    *error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);

  const std::string script_path = path + ".sfdisk";
  {
    std::ofstream out(script_path, std::ios::binary);
    out << script;
    if (!out.flush()) {
      *error = script_path + ": could not be written";
      return false;
    }
  }
  std::string output;
  const bool partitioned = run_host_tool(
      {"sfdisk", "--quiet", "--no-reread", "--no-tell-kernel", path}, &output, error, script_path);
  ::unlink(script_path.c_str());
  if (!partitioned) return false;

  for (size_t index = 0; index < partitions.size(); ++index) {
    const TestPartition& partition = partitions[index];
    if (!partition.format || !is_fat_partition_type(partition.type)) continue;
    const uint64_t offset = (*offsets)[index];
    std::vector<std::string> argv = {"mformat", "-i", path + "@@" + std::to_string(offset)};
    if (partition.type == 0x0B || partition.type == 0x0C) argv.push_back("-F");
    for (const std::string& word :
         {std::string("-T"), std::to_string(partition.sectors), std::string("-h"),
          std::string("16"), std::string("-s"), std::string("63"), std::string("-H"),
          std::to_string(offset / 512), std::string("::")}) {
      argv.push_back(word);
    }
    if (!run_host_tool(argv, &output, error)) return false;
  }
  return true;
}

}  // namespace razadaruz
