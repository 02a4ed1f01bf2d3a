#include "host/host_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace razadaruz {

void prepare_memory(void* start, size_t size) {
  constexpr size_t worth = size_t{1} << 20;
  if (size < worth) return;
  // The whole pages within the buffer.
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t skip = (page - reinterpret_cast<uintptr_t>(start) % page) % page;
  const size_t length = (size - skip) / page * page;
#ifdef MADV_POPULATE_WRITE
  // Older kernels do not know the advice and refuse it: the pages then come one by one.
  ::madvise(static_cast<char*>(start) + skip, length, MADV_POPULATE_WRITE);
#else
  static_cast<void>(skip);
  static_cast<void>(length);
#endif
}

}  // namespace razadaruz
