// Probing disk images side by side: probe_disk_image (disk_image_probe.h) in two halves, the
// image's own sectors read and its run of mtools started in the first, that run waited for and
// judged in the second, so that the runs of several images overlap.
#pragma once

#include <string>

#include "drives/disk_image_probe.h"
#include "drives/image_format.h"
#include "drives/mtools.h"

namespace razadaruz {

// A probe of an image begun by begin_disk_image_probe, its run of mtools under way.
struct DiskImageProbeUnderWay {
  std::string path;
  int fd = -1;       // the image, open until the probe ends
  int disk_fd = -1;  // its raw disk: `fd`, or the view of a container
  ImageFormat format = ImageFormat::raw;
  DiskImageLayout found;
  bool sound = false;  // whether nothing refused the image so far; else `error` says why
  std::string error;
  bool listing_due = false;  // whether mdir is still to be started on it
  bool listing = false;      // whether mdir runs on it
  StartedMtools mdir;
};

// The begin reads the image's own sectors and starts mdir on its file system; the end waits
// for mdir and gives what probe_disk_image gives. Each probe begun must be ended.
// With `start_listing` false, the begin leaves mdir to start_probe_listing.
void begin_disk_image_probe(const std::string& path, int partition, DiskImageProbeUnderWay* probe,
                            bool start_listing = true);

// Starts the run of mdir that the begin of `probe` left to it, if any. It touches nothing but
// the probe's own record: probes of several images can start their runs at once, each from a
// thread of its own, for the parent waits for each program it starts until that program runs.
void start_probe_listing(DiskImageProbeUnderWay* probe);
bool end_disk_image_probe(DiskImageProbeUnderWay* probe, DiskImageLayout* layout,
                          std::string* error);

}  // namespace razadaruz
