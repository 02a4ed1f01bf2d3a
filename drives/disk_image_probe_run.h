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
  bool listing = false;  // whether mdir runs on it
  StartedMtools mdir;
};

// The begin reads the image's own sectors and starts mdir on its file system; the end waits
// for mdir and gives what probe_disk_image gives. Each probe begun must be ended.
void begin_disk_image_probe(const std::string& path, int partition, DiskImageProbeUnderWay* probe);
bool end_disk_image_probe(DiskImageProbeUnderWay* probe, DiskImageLayout* layout,
                          std::string* error);

}  // namespace razadaruz
