// The listings of host folders kept while a run looks names up in them.
//
// A name not spelled in upper case on the host is found by listing its folder. While a lookup
// scope is open (dos_paths.h), each folder's listing is kept, its names indexed without regard
// to case, so that every name looked up there during the scope (copies, startup files, CGI.CFG,
// backups) needs that one listing. A kept listing holds while the folder is as it was listed:
// the folder's change and status times tell when anything else changed it, and it is then
// listed again. The run's own changes in a folder are noted here as they are made (before and
// after each), so that they keep the listing true without another listing.
#pragma once

#include <string>

namespace razadaruz {

// Opens and closes a scope of kept listings; scopes nest and the outermost one's end drops
// every listing.
void open_folder_listings();
void close_folder_listings();

enum class ListedName { found, missing, failed };

// Looks up the upper-case DOS level `level` in the host folder `folder`, open at `fd`: the
// first name in byte order equal to it without regard to case. Within a scope the folder's
// kept listing answers while it holds; outside one the folder is listed for this name alone.
// A name the listing found must still be there to count.
ListedName look_up_in_listing(int fd, const std::string& folder, const std::string& level,
                              std::string* name);

// A change the run makes in a folder, noted around it: begun before the change, ended after it
// with the names made and removed there (empty for none). A kept listing of the folder then
// follows the change; should the folder have changed otherwise since it was listed, or the
// change not be known to have gone as said, the listing is dropped and made again when needed.
struct FolderChange {
  std::string folder;
  bool listing_held = false;  // the kept listing held when the change began
};
FolderChange begin_folder_change(const std::string& folder);
void end_folder_change(const FolderChange& change, bool done, const std::string& made,
                       const std::string& removed);

}  // namespace razadaruz
