/*
 * Holds a command's removals, new directories and file writes in order in the drive's `pending`
 * list, and makes them on the work copy together, in few mtools runs. Each change held or
 * cancelled is shown at once in the cached listings, so that lookups see it before the copy has
 * it. Holding a file or a removal first drops the held writes of the same path, so a removal left
 * in the list stands before any write of its path. make_pending_changes relies on this: it removes
 * first, then copies in, then sets the attributes back.
 */
#include "drives/image_pending.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "drives/image_commit_check.h"
#include "drives/image_copies.h"
#include "drives/image_listing.h"
#include "drives/mtools.h"
#include "drives/mtools_batches.h"
#include "drives/mtools_output.h"

namespace razadaruz {

namespace {

using Kind = PendingChange::Kind;

// The root has no parent and gives itself; without the test, size() - 1 would wrap round to a huge
// count.
std::string parent_of(const std::vector<std::string>& levels) {
  return mtools_path(levels, levels.empty() ? 0 : levels.size() - 1);
}

std::string path_of(const std::vector<std::string>& levels) {
  return mtools_path(levels, levels.size());
}

// Whether `inner` is `outer` or lies below it.
bool at_or_below(const std::vector<std::string>& inner, const std::vector<std::string>& outer) {
  return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// No descriptor, or one that cannot be examined, counts as 0 bytes, so a directory and a file held
// without bytes are both listed with size 0.
uint64_t size_of(int fd) {
  struct stat status {};
  return fd >= 0 && ::fstat(fd, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// Shows `change` in `listing`, the listing of its directory.
void show_in(const PendingChange& change, Listing* listing) {
  // `levels` must not be empty here: the root itself is never a change that can be shown.
  const std::string& name = change.levels.back();
  std::vector<ImageEntry>& entries = listing->entries;
  auto at = std::find_if(entries.begin(), entries.end(),
                         [&](const ImageEntry& entry) { return entry.name == name; });
  // A removal of a name that is not listed does nothing, so showing it twice does no harm.
  if (change.kind == Kind::removal) {
    if (at != entries.end()) entries.erase(at);
    return;
  }
  const ImageEntry entry{name, change.kind == Kind::directory, size_of(change.bytes_fd)};
  if (at == entries.end()) {
    entries.push_back(entry);
  } else {
    *at = entry;
  }
}

// Shows a change just held in the listings kept of its drive.
void show_held(ImageDrive& state, const PendingChange& change) {
  const std::string directory = parent_of(change.levels);
  for (Listing& listing : state.listings) {
    if (listing.directory == directory) show_in(change, &listing);
  }
  if (change.kind == Kind::directory) {
    const std::string made = path_of(change.levels);
    const bool listed =
        std::any_of(state.listings.begin(), state.listings.end(),
                    [&](const Listing& listing) { return listing.directory == made; });
    // The new directory gets an empty listing at once, so that list_directory finds it in the
    // cache and does not ask mdir for a directory the copy does not have.
    if (!listed) state.listings.push_back(Listing{made, {}});
  } else if (change.kind == Kind::removal && change.directory) {
    const std::string gone = path_of(change.levels);
    // The "/" keeps neighbours apart: removing "::/LQ50" drops the listing of "::/LQ50/A" but not
    // that of "::/LQ500".
    std::erase_if(state.listings, [&](const Listing& listing) {
      return listing.directory == gone || listing.directory.starts_with(gone + "/");
    });
  }
  // What was read of the changed path, or of files below it, no longer tells what is there.
  std::erase_if(state.read_files,
                [&](const ReadFile& file) { return at_or_below(file.levels, change.levels); });
}

// The last change held for `levels`, or null.
const PendingChange* last_change_of(const ImageDrive& state,
                                    const std::vector<std::string>& levels) {
  // Searched from the back, for a path can have a removal and a later write held, and the later
  // one is what stands now.
  for (auto it = state.pending.rbegin(); it != state.pending.rend(); ++it) {
    if (it->levels == levels) return &*it;
  }
  return nullptr;
}

// Drops the held writes of `levels`; gives whether the last of them wrote over an entry of the
// image's own, and the attributes it knew of that entry.
bool drop_writes_of(ImageDrive& state, const std::vector<std::string>& levels, bool* dropped,
                    AttributesRead* old_attributes = nullptr) {
  bool over_image = false;
  *dropped = false;
  for (auto it = state.pending.begin(); it != state.pending.end();) {
    // Removals stay held: the image's own entry must still go, even when the command wrote a new
    // one in its place.
    if (it->levels != levels || it->kind == Kind::removal) {
      ++it;
      continue;
    }
    over_image = it->keeps_attributes;
    if (old_attributes != nullptr) *old_attributes = it->old_attributes;
    *dropped = true;
    // The list owns the descriptors of its bytes, so a dropped write closes its own here.
    if (it->bytes_fd >= 0) ::close(it->bytes_fd);
    it = state.pending.erase(it);
  }
  return over_image;
}

// Takes over the change and its descriptor; the listings are brought up to date from the element
// now in the list.
void hold(ImageDrive& state, PendingChange change) {
  state.pending.push_back(std::move(change));
  show_held(state, state.pending.back());
}

bool run_on_copy(const ImageDrive& state, const char* program, std::vector<std::string> arguments,
                 const std::vector<std::string>& paths, const char* fallback, std::string* reason) {
  // With no paths there is nothing to do, which counts as success; callers can pass empty groups
  // without a test of their own.
  if (paths.empty()) return true;
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  // The offset belongs to the descriptor: it is 0 while the work copy holds the partition alone.
  const MtoolsRun run = run_mtools(program, state.work_fd, state.work_layout.offset, arguments);
  if (run.status == 0) return true;
  refuse_after(run, fallback);
  *reason = reason_after(run, fallback);
  return false;
}

// The attributes of each of `paths` as mattrib sets them, read in one run.
bool attributes_of(const ImageDrive& state, const std::vector<std::string>& paths,
                   std::vector<std::vector<std::string>>* attributes, std::string* reason) {
  // On success the sets are used by position, one for each path in the order of `paths`.
  attributes->clear();
  if (paths.empty()) return true;
  const MtoolsRun run = run_mtools("mattrib", state.work_fd, state.work_layout.offset, paths);
  if (run.status != 0 || !parse_mattrib_run(run.output, paths, attributes)) {
    *reason = "the attributes of the old files cannot be read";
    refuse(EIO, *reason);
    return false;
  }
  return true;
}

// The entries that the held writes make, as a tree below the root in the order they were made.
std::vector<StagedEntry> staged_writes(const ImageDrive& state) {
  std::vector<StagedEntry> root;
  for (const PendingChange& change : state.pending) {
    if (change.kind == Kind::removal) continue;
    std::vector<StagedEntry>* level = &root;
    for (size_t i = 0; i < change.levels.size(); ++i) {
      const std::string& name = change.levels[i];
      auto at = std::find_if(level->begin(), level->end(),
                             [&](const StagedEntry& entry) { return entry.name == name; });
      if (at == level->end()) {
        // A missing level starts as a directory, and only the last level of a file change is
        // turned into a file below. A held LQ50/CGI.CFG thus gives a directory LQ50, even if the
        // image already has one, with the file inside it.
        level->push_back(StagedEntry{name, true, -1, {}});
        at = level->end() - 1;
      }
      if (i + 1 == change.levels.size() && change.kind == Kind::file) {
        at->directory = false;
        // The descriptor is only lent to the tree; the held change still owns it.
        at->bytes_fd = change.bytes_fd;
      }
      level = &at->inside;
    }
  }
  return root;
}

}  // namespace

// Takes over `bytes_fd`. A file written twice keeps one held write, with the newer bytes, but what
// the first write knew of the image's entry is carried over to it.
void hold_file(int drive, const std::vector<std::string>& levels, int bytes_fd) {
  ImageDrive& state = images[drive];
  bool dropped = false;
  AttributesRead old_attributes;
  bool over_image = drop_writes_of(state, levels, &dropped, &old_attributes);
  // The image is asked only when the command has not touched this path. After a held removal
  // `over_image` stays false: the file is made anew and does not take the attributes of the one
  // removed.
  if (!dropped && last_change_of(state, levels) == nullptr) {
    ImageLookupResult found;
    over_image = look_up(drive, state.work_fd, levels, &found) && found.existing == levels.size();
    for (const ReadFile& file : state.read_files) {
      if (over_image && file.levels == levels) old_attributes = file.attributes;
    }
  }
  hold(state, PendingChange{Kind::file, levels, bytes_fd, over_image, false,
                            std::move(old_attributes)});
}

// An earlier removal of the same path may stay held before this; the old directory then goes
// before the new one is made.
void hold_directory(int drive, const std::vector<std::string>& levels) {
  hold(images[drive], PendingChange{Kind::directory, levels, -1, false, true, {}});
}

void hold_removal(int drive, const std::vector<std::string>& levels, bool directory) {
  ImageDrive& state = images[drive];
  forget_written_entry(drive, levels);
  bool dropped = false;
  const bool over_image = drop_writes_of(state, levels, &dropped);
  // Only removals of `levels` are left held. The image holds the entry when none is and the
  // command wrote none or wrote over the image's; what the command made over nothing goes
  // with nothing left to remove.
  const PendingChange removal{Kind::removal, levels, -1, false, directory, {}};
  // An image file, untouched or written over, gets a removal held. A file the command made over
  // nothing gets none, nor does one removed, written and removed again, whose first removal is
  // still held. In those cases the entry only leaves the listings.
  if (last_change_of(state, levels) == nullptr && (!dropped || over_image)) {
    hold(state, removal);
  } else {
    show_held(state, removal);
  }
}

void show_pending(const ImageDrive& state, Listing* listing) {
  // Replayed in the order held, so that a path removed and then written ends up listed.
  for (const PendingChange& change : state.pending) {
    if (parent_of(change.levels) == listing->directory) show_in(change, listing);
  }
}

bool made_by_command(const ImageDrive& state, const std::string& directory) {
  // Also true for a directory that was removed from the image and made again: its old content may
  // still be on the copy and must not be listed.
  return std::any_of(state.pending.begin(), state.pending.end(), [&](const PendingChange& change) {
    const std::string made = path_of(change.levels);
    return change.kind == Kind::directory &&
           (directory == made || directory.starts_with(made + "/"));
  });
}

bool holds_change_of(const ImageDrive& state, const std::vector<std::string>& levels) {
  return last_change_of(state, levels) != nullptr;
}

// With `held` false the -1 is no error: the command has not changed the file, and its bytes are
// the image's. With `held` true, errno tells a directory (EISDIR) from a removed file (ENOENT).
int held_file_bytes(const ImageDrive& state, const std::vector<std::string>& levels, bool* held) {
  const PendingChange* last = last_change_of(state, levels);
  *held = last != nullptr;
  if (last == nullptr) return -1;
  if (last->kind != Kind::file) {
    errno = last->kind == Kind::directory ? EISDIR : ENOENT;
    return -1;
  }
  return last->bytes_fd >= 0 ? reopen_for_reading(state, last->bytes_fd) : unnamed_host_file(state);
}

// On failure the changes stay held with their descriptors open, and the copy may have some of them
// already; drop_pending is what lets them go.
bool make_pending_changes(ImageDrive& state, std::string* reason) {
  std::vector<std::string> removed_files;
  std::vector<std::string> removed_directories;
  std::vector<const PendingChange*> kept;  // files written over the image's, which keep
  std::vector<std::string> unknown;        // their attributes: those not read along yet
  std::vector<const PendingChange*> removed_directory_changes;
  for (const PendingChange& change : state.pending) {
    if (change.kind == Kind::removal && change.directory) {
      removed_directory_changes.push_back(&change);
    } else if (change.kind == Kind::removal) {
      removed_files.push_back(path_of(change.levels));
    } else if (change.keeps_attributes) {
      kept.push_back(&change);
      // These are read in one mattrib run before the new files are copied in, while the old
      // entries still have their attributes.
      if (!change.old_attributes.known) unknown.push_back(path_of(change.levels));
    }
  }
  // The deepest directories go first, so that each is empty when its turn comes.
  std::stable_sort(removed_directory_changes.begin(), removed_directory_changes.end(),
                   [](const PendingChange* first, const PendingChange* second) {
                     return first->levels.size() > second->levels.size();
                   });
  removed_directories.reserve(removed_directory_changes.size());
  for (const PendingChange* change : removed_directory_changes)
    removed_directories.push_back(path_of(change->levels));
  // Files and directories have their attributes cleared together; then the files go before the
  // directories that may hold them.
  std::vector<std::string> removed = removed_files;
  removed.insert(removed.end(), removed_directories.begin(), removed_directories.end());
  std::vector<std::vector<std::string>> attributes;
  // mdel and mrd would ask before removing a read-only or system entry: they are asked nothing.
  const bool done =
      run_on_copy(state, "mattrib", {"-r", "-s", "-h"}, removed,
                  "the attributes of the entries to remove cannot be cleared", reason) &&
      run_on_copy(state, "mdel", {}, removed_files, "the file cannot be removed", reason) &&
      run_on_copy(state, "mrd", {}, removed_directories, "the directory cannot be removed",
                  reason) &&
      attributes_of(state, unknown, &attributes, reason);
  if (!done) return false;
  if (!copy_in_entries(state.work_fd, state.work_layout.offset, "::/", staged_writes(state),
                       reason)) {
    // A full image is told from other failures by the word "full" in the reason, and is then given
    // the system's own words for ENOSPC.
    const bool full = reason->find("full") != std::string::npos;
    if (full) *reason = std::strerror(ENOSPC);
    refuse(full ? ENOSPC : EIO, *reason);
    return false;
  }
  // The files written over the image's own keep their attributes, set in one run for each set.
  std::map<std::vector<std::string>, std::vector<std::string>> by_attributes;
  // Counts through `attributes`, which has sets only for the paths in `unknown`. If the first kept
  // file's attributes are known and the next two are not, those two take sets 0 and 1, so both
  // loops must go through the changes in the same order.
  size_t read = 0;
  for (const PendingChange* change : kept) {
    const std::vector<std::string>& letters =
        change->old_attributes.known ? change->old_attributes.letters : attributes[read++];
    // A file whose old entry had no attributes to set needs no run.
    if (!letters.empty()) by_attributes[letters].push_back(path_of(change->levels));
  }
  for (const auto& [letters, paths] : by_attributes) {
    if (!run_on_copy(state, "mattrib", letters, paths,
                     "the attributes of the old files cannot be kept", reason)) {
      return false;
    }
  }
  drop_pending(state);
  return true;
}

void drop_pending(ImageDrive& state) {
  for (const PendingChange& change : state.pending) {
    if (change.bytes_fd >= 0) ::close(change.bytes_fd);
  }
  // Emptied once the descriptors are closed, so that a second call closes nothing twice.
  state.pending.clear();
}

}  // namespace razadaruz
