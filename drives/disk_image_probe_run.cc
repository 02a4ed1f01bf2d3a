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

bool end_disk_image_probe(DiskImageProbeUnderWay* probe, DiskImageLayout* layout,
                          std::string* error) {
  *layout = DiskImageLayout{};
  DiskImageLayout& found = probe->found;
  if (probe->listing) {
    const MtoolsRun run = finish_mtools(&probe->mdir);
    probe->listing = false;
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
