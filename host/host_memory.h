// Memory of the host made ready before a large buffer is filled.
#pragma once

#include <cstddef>

namespace razadaruz {

// Makes the memory of `size` bytes from `start` ready to be written in one call to the host
// instead of a fault for each page: worth it for large buffers only. Nothing is written.
void prepare_memory(void* start, size_t size);

}  // namespace razadaruz
