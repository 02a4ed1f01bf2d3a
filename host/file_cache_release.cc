#include "host/file_cache_release.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

namespace razadaruz {

namespace {

struct Release {
  pthread_t thread;
  int fd;  // a descriptor of the release's own, closed when it is over
  off_t offset;
  off_t length;
};

// The releases under way; each is its own heap record, which its thread reads.
std::vector<Release*> releases;

void* release(void* record) {
  const auto* what = static_cast<const Release*>(record);
  ::posix_fadvise(what->fd, what->offset, what->length, POSIX_FADV_DONTNEED);
  return nullptr;
}

}  // namespace

void release_cached_pages(int fd, off_t offset, off_t length) {
  const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return;
  auto* record = new Release{{}, own, offset, length};
  // The thread takes no signal: they stay the main thread's, whose handlers expect them.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  const bool started = ::pthread_create(&record->thread, nullptr, release, record) == 0;
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (started) {
    releases.push_back(record);
    return;
  }
  release(record);
  ::close(own);
  delete record;
}

void wait_for_cached_page_releases() {
  for (Release* record : releases) {
    ::pthread_join(record->thread, nullptr);
    ::close(record->fd);
    delete record;
  }
  releases.clear();
}

}  // namespace razadaruz
