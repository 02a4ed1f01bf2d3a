#include "drives/folder_listings.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "drives/dos_paths.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// A DOS level in its 8.3 form has at most 12 bytes: longer host names never match one.
constexpr size_t longest_level = 12;

// What tells that a folder changed: its identity, its size and its change and status times.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

FolderStamp stamp_of(const struct stat& status) {
  return FolderStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool same_stamp(const FolderStamp& first, const FolderStamp& second) {
  return first.device == second.device && first.inode == second.inode &&
         first.size == second.size && first.modified.tv_sec == second.modified.tv_sec &&
         first.modified.tv_nsec == second.modified.tv_nsec &&
         first.changed.tv_sec == second.changed.tv_sec &&
         first.changed.tv_nsec == second.changed.tv_nsec;
}

// One name of a listing: the first in byte order of the names alike without regard to case.
struct ListedEntry {
  char text[longest_level + 1];
  uint8_t size;
  bool gone;      // removed by the run since the listing
  bool variants;  // other names alike without regard to case were there too
};

struct Listing {
  std::string folder;
  FolderStamp stamp;
  std::vector<ListedEntry> entries;
  std::vector<uint32_t> slots;  // open addressing: an entry's index + 1, or 0
};

int open_scopes = 0;
std::vector<Listing> listings;
unsigned long listing_count = 0;

uint32_t hash_upper(const char* text, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ static_cast<unsigned char>(upper_case_ascii(text[i]))) * 16777619u;
  return hash;
}

bool alike(const ListedEntry& entry, const char* text, size_t size) {
  if (entry.size != size) return false;
  for (size_t i = 0; i < size; ++i) {
    if (upper_case_ascii(entry.text[i]) != upper_case_ascii(text[i])) return false;
  }
  return true;
}

// The slot of the names alike `text`: holding one, or the empty slot where one would go.
uint32_t* slot_of(Listing* listing, const char* text, size_t size) {
  const size_t mask = listing->slots.size() - 1;
  for (size_t at = hash_upper(text, size) & mask;; at = (at + 1) & mask) {
    uint32_t* const slot = &listing->slots[at];
    if (*slot == 0 || alike(listing->entries[*slot - 1], text, size)) return slot;
  }
}

void grow(Listing* listing) {
  std::vector<uint32_t> old = std::move(listing->slots);
  listing->slots.assign(old.empty() ? 64 : old.size() * 2, 0);
  for (const uint32_t index : old) {
    if (index == 0) continue;
    const ListedEntry& entry = listing->entries[index - 1];
    *slot_of(listing, entry.text, entry.size) = index;
  }
}

// Adds the name `text` to the listing (a longer name than a level cannot match and is left
// out).
void add_name(Listing* listing, const char* text, size_t size) {
  if (size == 0 || size > longest_level) return;
  if (2 * (listing->entries.size() + 1) > listing->slots.size()) grow(listing);
  uint32_t* const slot = slot_of(listing, text, size);
  if (*slot == 0) {
    ListedEntry entry{};
    std::memcpy(entry.text, text, size);
    entry.size = static_cast<uint8_t>(size);
    listing->entries.push_back(entry);
    *slot = static_cast<uint32_t>(listing->entries.size());
    return;
  }
  ListedEntry& entry = listing->entries[*slot - 1];
  if (entry.gone) {
    std::memcpy(entry.text, text, size);
    entry.gone = false;
    return;
  }
  if (std::memcmp(text, entry.text, size) == 0) return;
  entry.variants = true;
  if (std::memcmp(text, entry.text, size) < 0) std::memcpy(entry.text, text, size);
}

// Reads every name of the folder open as `listing`, listing it again should it change
// meanwhile (another run renaming a file over a name), a few times at most. False on a
// failed read.
bool read_listing(DIR* directory, Listing* listing) {
  struct stat before;
  const bool seen = ::fstat(::dirfd(directory), &before) == 0;
  for (int pass = 0;; ++pass) {
    ++listing_count;
    listing->entries.clear();
    listing->slots.clear();
    grow(listing);
    for (;;) {
      errno = 0;
      const dirent* const entry = ::readdir(directory);
      if (entry == nullptr) {
        if (errno != 0) return false;
        break;
      }
      add_name(listing, entry->d_name, std::strlen(entry->d_name));
    }
    struct stat after;
    if (!seen || ::fstat(::dirfd(directory), &after) != 0) return false;
    const bool changed = !same_stamp(stamp_of(before), stamp_of(after));
    listing->stamp = stamp_of(after);
    if (!changed || pass == 3) return true;
    before = after;
    ::rewinddir(directory);
  }
}

// Lists the folder open at `fd` (taken over) into `listing`; false when it cannot be read.
bool list_folder(int fd, Listing* listing) {
  DIR* const directory = ::fdopendir(fd);
  if (directory == nullptr) {
    ::close(fd);
    return false;
  }
  const bool read = read_listing(directory, listing);
  ::closedir(directory);
  errno = 0;  // a name not there is no host failure
  return read;
}

Listing* kept_listing(const std::string& folder) {
  for (Listing& listing : listings) {
    if (listing.folder == folder) return &listing;
  }
  return nullptr;
}

void drop_listing(const std::string& folder) {
  for (size_t i = 0; i < listings.size(); ++i) {
    if (listings[i].folder == folder) {
      listings.erase(listings.begin() + static_cast<long>(i));
      return;
    }
  }
}

// The listing's answer for `level`, or null when it has none.
const ListedEntry* listed(Listing* listing, const std::string& level) {
  const uint32_t index = *slot_of(listing, level.data(), level.size());
  if (index == 0 || listing->entries[index - 1].gone) return nullptr;
  return &listing->entries[index - 1];
}

}  // namespace

void open_folder_listings() {
  ++open_scopes;
}

void close_folder_listings() {
  if (--open_scopes == 0) {
    listings.clear();
    listings.shrink_to_fit();
  }
}

ListedName look_up_in_listing(int fd, const std::string& folder, const std::string& level,
                              std::string* name) {
  const bool keep = open_scopes > 0 && level.size() <= longest_level;
  Listing* listing = keep ? kept_listing(folder) : nullptr;
  struct stat status;
  if (listing != nullptr &&
      (::fstat(fd, &status) != 0 || !same_stamp(listing->stamp, stamp_of(status)))) {
    drop_listing(folder);
    listing = nullptr;
  }
  if (listing != nullptr) {
    const ListedEntry* const entry = listed(listing, level);
    if (entry == nullptr) {
      ::close(fd);
      return ListedName::missing;
    }
    const std::string text(entry->text, entry->size);
    const bool still_there = ::fstatat(fd, text.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    errno = 0;
    if (still_there) {
      ::close(fd);
      *name = text;
      return ListedName::found;
    }
    drop_listing(folder);
  }
  Listing fresh;
  fresh.folder = folder;
  if (level.size() > longest_level) {
    // No kept listing holds such a name: the folder is searched for it alone.
    DIR* const directory = ::fdopendir(fd);
    if (directory == nullptr) {
      ::close(fd);
      return ListedName::failed;
    }
    ++listing_count;
    bool found = false;
    for (;;) {
      errno = 0;
      const dirent* const entry = ::readdir(directory);
      if (entry == nullptr) break;
      const char* const candidate = entry->d_name;
      if (std::strlen(candidate) != level.size()) continue;
      bool same = true;
      for (size_t i = 0; same && i < level.size(); ++i)
        same = upper_case_ascii(candidate[i]) == level[i];
      if (same && (!found || *name > candidate)) *name = candidate;
      found = found || same;
    }
    const bool failed = errno != 0;
    ::closedir(directory);
    errno = failed ? errno : 0;
    return failed ? ListedName::failed : found ? ListedName::found : ListedName::missing;
  }
  if (!list_folder(fd, &fresh)) return ListedName::failed;
  const ListedEntry* const entry = listed(&fresh, level);
  if (entry != nullptr) *name = std::string(entry->text, entry->size);
  if (keep) listings.push_back(std::move(fresh));
  return entry != nullptr ? ListedName::found : ListedName::missing;
}

FolderChange begin_folder_change(const std::string& folder) {
  FolderChange change{folder, false};
  const Listing* const listing = kept_listing(folder);
  struct stat status;
  change.listing_held = listing != nullptr && ::stat(folder.c_str(), &status) == 0 &&
                        same_stamp(listing->stamp, stamp_of(status));
  return change;
}

void end_folder_change(const FolderChange& change, bool done, const std::string& made,
                       const std::string& removed) {
  Listing* const listing = kept_listing(change.folder);
  if (listing == nullptr) return;
  struct stat status;
  if (!change.listing_held || !done || ::stat(change.folder.c_str(), &status) != 0) {
    drop_listing(change.folder);
    return;
  }
  if (!removed.empty() && removed.size() <= longest_level) {
    const uint32_t index = *slot_of(listing, removed.data(), removed.size());
    if (index != 0) {
      ListedEntry& entry = listing->entries[index - 1];
      const bool first = !entry.gone && entry.size == removed.size() &&
                         std::memcmp(entry.text, removed.data(), removed.size()) == 0;
      if (first && entry.variants) {
        // Which of the other names comes first now only a listing tells.
        drop_listing(change.folder);
        return;
      }
      if (first) entry.gone = true;
    }
  }
  if (!made.empty()) add_name(listing, made.data(), made.size());
  listing->stamp = stamp_of(status);
}

unsigned long host_folder_listings() {
  return listing_count;
}

}  // namespace razadaruz
