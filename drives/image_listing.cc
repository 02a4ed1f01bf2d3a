#include "drives/image_listing.h"

#include <sys/stat.h>

#include "drives/image_drive_state.h"
#include "drives/mtools.h"
#include "drives/mtools_output.h"

namespace razadaruz {

const std::vector<ImageEntry>* list_directory(int drive, int fd, const std::string& directory) {
  ImageDrive& state = images[drive];
  check_listings(drive, fd);
  for (const Listing& listing : state.listings) {
    if (listing.directory == directory) return &listing.entries;
  }
  const MtoolsRun run = run_mtools("mdir", fd, state.layout.offset, {"-a", "-f", directory});
  // mdir's status alone is not taken for a listing read whole.
  if (run.status != 0 || !mdir_listing_whole(run.output)) return nullptr;
  Listing listing{directory, parse_mdir_listing(run.output)};
  state.listings.push_back(std::move(listing));
  return &state.listings.back().entries;
}

void check_listings(int drive, int fd) {
  ImageDrive& state = images[drive];
  if (fd == state.work_fd) return;
  struct stat now;
  if (::fstat(fd, &now) != 0) {
    state.listings.clear();
    return;
  }
  const struct stat& was = state.listed_file;
  if (now.st_dev != was.st_dev || now.st_ino != was.st_ino || now.st_size != was.st_size ||
      now.st_mtim.tv_sec != was.st_mtim.tv_sec || now.st_mtim.tv_nsec != was.st_mtim.tv_nsec) {
    state.listings.clear();
    state.listed_file = now;
  }
}

void forget_listing(int drive, const std::vector<std::string>& levels) {
  std::vector<Listing>& listings = images[drive].listings;
  const std::string directory = mtools_path(levels, levels.empty() ? 0 : levels.size() - 1);
  for (size_t i = 0; i < listings.size(); ++i) {
    if (listings[i].directory != directory) continue;
    listings.erase(listings.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

bool look_up(int drive, int fd, const std::vector<std::string>& levels, ImageLookupResult* result) {
  *result = ImageLookupResult{};
  for (size_t level = 0; level < levels.size() && result->directory; ++level) {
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
  return true;
}

}  // namespace razadaruz
