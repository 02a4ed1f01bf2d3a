// Probing disk images side by side: probe_disk_image (disk_image_probe.h) in two halves, the
// image's own sectors read and its run of mtools started in the first, that run waited for and
// judged in the second, so that the runs of several images overlap.
#pragma once

#include <string>
#include <vector>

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
  bool listed = false;       // whether a run shared with other probes listed it: `listed_run`
  MtoolsRun listed_run;
  StartedMtools mdir;
};

// The begin reads the image's own sectors and starts mdir on its file system; the end waits
// for mdir and gives what probe_disk_image gives. Each probe begun must be ended.
// With `start_listing` false, the begin leaves mdir to start_probe_listing.
void begin_disk_image_probe(const std::string& path, int partition, DiskImageProbeUnderWay* probe,
                            bool start_listing = true);

// Starts the run of mdir that the begin of `probe` left to it, if any (the end starts it
// otherwise).
void start_probe_listing(DiskImageProbeUnderWay* probe);

// One run of mdir that lists the roots of several probes' images at once, each image a drive
// of its own to it, in place of a run for each.
struct SharedListing {
  std::vector<DiskImageProbeUnderWay*> probes;
  bool running = false;
  StartedMtools run;
};

// Starts the shared run for those of `probes` whose listing is due, when there are from two to
// nine of them; else leaves each its own.
void start_shared_listing(const std::vector<DiskImageProbeUnderWay*>& probes,
                          SharedListing* shared);

// Waits for the shared run and gives each of its probes its part of what mdir listed, as a
// run of its own would have listed it. When the run failed, or a part is not whole, each probe
// is left to list its root on its own, so that what refuses an image is what its own run says.
void finish_shared_listing(SharedListing* shared);
bool end_disk_image_probe(DiskImageProbeUnderWay* probe, DiskImageLayout* layout,
                          std::string* error);

}  // namespace razadaruz
