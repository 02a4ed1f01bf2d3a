// Letting go of the host's cached pages of a file while the program goes on: for a file whose
// bytes the program has copied and will not read again, so that the kernel need not drop them
// all at the moment the file goes (a disk image renamed over).
#pragma once

#include <sys/types.h>

namespace razadaruz {

// Sets the kernel dropping its cached pages of `length` bytes at `offset` of the open file
// `fd`, on a thread of its own; the file's bytes and whatever reads them later are not
// changed, only slower to read. Does it here and now where no thread can be started.
void release_cached_pages(int fd, off_t offset, off_t length);

// Waits until every release started is over.
void wait_for_cached_page_releases();

}  // namespace razadaruz
