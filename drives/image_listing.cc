/*
 * Answers what an image's directory holds and whether a path exists, from listings cached in the
 * drive's state, with mdir run for a directory not listed yet. look_up walks a path level by level
 * through list_directory, which first has check_listings drop the cache when the image's file
 * state has changed. For the command's work copy no such check is made: the changes still held are
 * laid over its listings instead.
 */
#include "drives/image_listing.h"

#include <sys/stat.h>

#include <algorithm>

#include "drives/image_drive_state.h"
#include "drives/image_pending.h"
#include "drives/mtools.h"
#include "drives/mtools_output.h"
#include "host/host_files.h"

namespace razadaruz {

const std::vector<ImageEntry>* list_directory(int drive, int fd, const std::string& directory) {
  ImageDrive& state = images[drive];
  check_listings(drive, fd);
  for (const Listing& listing : state.listings) {
    if (listing.directory == directory) return &listing.entries;
  }
  Listing listing{directory, {}};
  // A directory the command under way made is not on the copy yet, and holds only what the
  // command put there.
  if (fd != state.work_fd || !made_by_command(state, directory)) {
    const MtoolsRun run =
        run_mtools("mdir", fd, layout_on(state, fd).offset, {"-a", "-f", directory});
    // mdir's status alone is not taken for a listing read whole.
    if (run.status != 0 || !mdir_listing_whole(run.output)) return nullptr;
    listing.entries = parse_mdir_listing(run.output);
  }
  if (fd == state.work_fd) show_pending(state, &listing);
  state.listings.push_back(std::move(listing));
  // The pointer reaches into the cache, so it is good only until the cached listings next change.
  return &state.listings.back().entries;
}

void take_probed_listing(int drive, const std::string& path, const DiskImageLayout& layout) {
  ImageDrive& state = images[drive];
  struct stat now;
  if (layout.root_listing.empty() || ::stat(path.c_str(), &now) != 0 ||
      !same_file_state(now, layout.probed_file)) {
    return;
  }
  forget_listings(state);
  state.listed_file = now;
  state.listings.push_back(Listing{"::/", parse_mdir_listing(layout.root_listing)});
}

void check_listings(int drive, int fd) {
  ImageDrive& state = images[drive];
  if (fd == state.work_fd) return;
  struct stat now;
  if (::fstat(fd, &now) != 0) {
    forget_listings(state);
    return;
  }
  if (!same_file_state(now, state.listed_file)) {
    forget_listings(state);
    // Noted only after the old listings are gone, so that those read from now on are kept while
    // the file stays in this state.
    state.listed_file = now;
  }
}

bool look_up(int drive, int fd, const std::vector<std::string>& levels, ImageLookupResult* result) {
  *result = ImageLookupResult{};
  for (size_t level = 0; level < levels.size() && result->directory; ++level) {
    // For LQ50, CGI.CFG the root is listed first, then "::/LQ50". When CGI.CFG is missing there,
    // `existing` stays 1 and the lookup still succeeds: only a directory that cannot be listed
    // makes it fail.
    const std::vector<ImageEntry>* entries = list_directory(drive, fd, mtools_path(levels, level));
    if (entries == nullptr) return false;
    const ImageEntry* found = nullptr;
    for (const ImageEntry& entry : *entries) {
      if (entry.name == levels[level]) found = &entry;
    }
    if (found == nullptr) break;
    ++result->existing;
    result->directory = found->directory;
    result->size = found->size;
  }
  // A plain file that was looked up is one the run may read next (open_image_file).
  std::vector<std::vector<std::string>>& found_files = images[drive].found_files;
  if (result->existing == levels.size() && !result->directory && !levels.empty() &&
      std::find(found_files.begin(), found_files.end(), levels) == found_files.end()) {
    found_files.push_back(levels);
  }
  return true;
}

}  // namespace razadaruz
