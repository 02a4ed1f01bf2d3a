#include "drives/disk_image_probe_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/image_fsck.h"
#include "drives/image_raw_view.h"
#include "drives/mtools_output.h"
#include "host/host_files.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// Whether mtools, the one way to the image's files, can read the FAT file system at `offset`
// of `fd`, as its run of mdir `run` found: a boot sector can look sane over a FAT that mtools
// will not take.
bool mtools_reads(const MtoolsRun& run, int fd, const std::string& folder, DiskImageLayout* layout,
                  const std::string& what, std::string* error) {
  if (run.status == 0) {
    if (mdir_listing_whole(run.output)) layout->root_listing = run.output;
    return true;
  }
  // A damaged file system is named by what fsck.fat finds in it, not by mtools' own words.
  std::string found;
  if (fsck_installed() && !check_file_system(fd, folder, *layout, &found) &&
      found.compare(0, 11, "is damaged:") == 0) {
    *error = what + " " + found;
    return false;
  }
  *error = "mtools cannot read " + what + ": " +
           escaped_text(mtools_complaint(run, "it found no directory to list"));
  return false;
}

}  // namespace

void begin_disk_image_probe(const std::string& path, int partition, DiskImageProbeUnderWay* probe,
                            bool start_listing) {
  *probe = DiskImageProbeUnderWay{};
  probe->path = path;
  // A partition that is none of the MBR's is refused before the file is opened: the sectors'
  // probe checks the number before anything else.
  if (partition < 0 || partition > 4) {
    probe_disk_image_sectors(-1, partition, &probe->found, &probe->error);
    return;
  }
  probe->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (probe->fd < 0) {
    probe->error = std::string("it cannot be opened: ") + std::strerror(errno);
    return;
  }
  probe->disk_fd = raw_disk_of_image(path, probe->fd, &probe->format, &probe->error);
  if (probe->disk_fd < 0 ||
      !probe_disk_image_sectors(probe->disk_fd, partition, &probe->found, &probe->error)) {
    return;
  }
  probe->found.format = probe->format;
  probe->sound = true;
  // Where mtools is missing the drive map says so in its own words.
  probe->listing_due = mtools_installed();
  if (start_listing) start_probe_listing(probe);
}

void start_probe_listing(DiskImageProbeUnderWay* probe) {
  if (!probe->listing_due) return;
  probe->listing_due = false;
  probe->mdir = start_mtools("mdir", probe->disk_fd, probe->found.offset, {"-a", "-f", "::/"});
  probe->listing = true;
}

void start_shared_listing(const std::vector<DiskImageProbeUnderWay*>& probes,
                          SharedListing* shared) {
  *shared = SharedListing{};
  std::vector<MtoolsDrive> drives;
  std::vector<std::string> arguments = {"-a", "-f"};
  for (DiskImageProbeUnderWay* probe : probes) {
    if (!probe->listing_due) continue;
    shared->probes.push_back(probe);
    drives.push_back({probe->disk_fd, probe->found.offset});
    arguments.push_back(std::to_string(drives.size()) + ":/");
  }
  if (drives.size() < 2 || drives.size() > 9) {
    shared->probes.clear();
    return;
  }
  shared->run = start_mtools_on_drives("mdir", drives, arguments);
  shared->running = true;
  for (DiskImageProbeUnderWay* probe : shared->probes)
    probe->listing_due = false;
}

void finish_shared_listing(SharedListing* shared) {
  if (!shared->running) return;
  shared->running = false;
  const MtoolsRun run = finish_mtools(&shared->run);
  // Each drive's part begins with the line naming its volume; in it, the drive is named as
  // the drive of a run of its own.
  std::vector<std::string> parts;
  const std::string volume = " Volume in drive ";
  for (size_t at = run.output.compare(0, volume.size(), volume) == 0 ? 0 : std::string::npos;
       at != std::string::npos;) {
    const size_t next = run.output.find("\n" + volume, at);
    const size_t end = next == std::string::npos ? run.output.size() : next + 1;
    std::string part = run.output.substr(at, end - at);
    const std::string drive = std::to_string(parts.size() + 1);
    const size_t named = volume.size();
    const size_t listed = part.find("\nDirectory for " + drive + ":/");
    if (part.compare(named, drive.size() + 1, drive + " ") == 0 && listed != std::string::npos) {
      part.replace(listed + 15, drive.size(), ":");
      part.replace(named, drive.size(), ":");
    }
    parts.push_back(std::move(part));
    at = next == std::string::npos ? next : next + 1;
  }
  bool whole = run.status == 0 && parts.size() == shared->probes.size();
  for (size_t i = 0; whole && i < parts.size(); ++i) {
    whole = parts[i].compare(volume.size(), 2, ": ") == 0 && mdir_listing_whole(parts[i]);
  }
  for (size_t i = 0; i < shared->probes.size(); ++i) {
    DiskImageProbeUnderWay* probe = shared->probes[i];
    if (!whole) {
      probe->listing_due = true;  // its own run, at its end
      continue;
    }
    probe->listed = true;
    probe->listed_run = MtoolsRun{};
    probe->listed_run.status = 0;
    probe->listed_run.output = parts[i];
    probe->listed_run.program = "mdir";
  }
  shared->probes.clear();
}

bool end_disk_image_probe(DiskImageProbeUnderWay* probe, DiskImageLayout* layout,
                          std::string* error) {
  *layout = DiskImageLayout{};
  DiskImageLayout& found = probe->found;
  start_probe_listing(probe);
  if (probe->listing || probe->listed) {
    const MtoolsRun run = probe->listed ? probe->listed_run : finish_mtools(&probe->mdir);
    probe->listing = false;
    probe->listed = false;
    const std::string what = found.partition == 0 ? std::string("its FAT file system")
                                                  : "the FAT file system of partition " +
                                                        std::to_string(found.partition);
    probe->sound =
        mtools_reads(run, probe->disk_fd, folder_of(probe->path), &found, what, &probe->error);
  }
  // The listing is of the file as it is now; for a container its raw disk is another file.
  if (probe->sound && (probe->format != ImageFormat::raw || probe->disk_fd != probe->fd ||
                       ::fstat(probe->fd, &found.probed_file) != 0)) {
    found.root_listing.clear();
  }
  if (probe->fd >= 0) ::close(probe->fd);
  probe->fd = -1;
  if (!probe->sound) {
    *error = probe->error;
    return false;
  }
  *layout = found;
  return true;
}

}  // namespace razadaruz
