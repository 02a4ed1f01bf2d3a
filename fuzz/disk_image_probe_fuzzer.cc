// Any bytes as the start of a disk image, probed through its sectors alone (mtools is never
// run): an image the probe takes has its FAT file system inside the file, at a sector
// boundary, starting with a FAT boot sector whose size is the layout's; on a hard-disk image
// it is the MBR entry asked for, or the first FAT one; and a refusal says why.
//
// The input: one byte that picks the partition asked for (its value modulo 5), four bytes (low
// byte first) that give the file's length in sectors when that is more than the rest, and the
// rest, the image's first bytes. Each partition the first sector's table names beyond those
// bytes gets the image's second sector as its first one, so that a partition far into a large
// image (the file is sparse) can hold a boot sector too.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drives/disk_image_probe.h"
#include "fuzz_check.h"

namespace razadaruz {
namespace {

constexpr size_t header_size = 5;
constexpr uint64_t sector_size = 512;

std::string scratch_path;
int scratch_fd = -1;

void remove_scratch() {
  if (!scratch_path.empty()) ::unlink(scratch_path.c_str());
}

// The image file of every input, made once per process where no disk is behind it.
int scratch_file() {
  if (scratch_fd >= 0) return scratch_fd;
  std::string name = fuzz_scratch_template("razadaruz_probe_fuzz");
  scratch_fd = ::mkstemp(name.data());
  if (scratch_fd < 0) {
    std::perror(name.c_str());
    std::abort();
  }
  scratch_path = name;
  std::atexit(remove_scratch);
  return scratch_fd;
}

// The four bytes at `at` of `bytes` (zeros past its end), low byte first.
uint32_t read32(const uint8_t* bytes, size_t size, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;)
    value = value << 8 | (at + i < size ? bytes[at + i] : 0);
  return value;
}

uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
  return read32(bytes.data(), bytes.size(), at);
}

unsigned read16(const uint8_t* bytes) {
  return static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8;
}

bool is_fat_type(unsigned type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C ||
         type == 0x0E;
}

void write_at(int fd, const uint8_t* bytes, size_t size, uint64_t offset) {
  if (::pwrite(fd, bytes, size, static_cast<off_t>(offset)) != static_cast<ssize_t>(size)) {
    fuzz_failure("cannot write the image", std::strerror(errno));
  }
}

std::string layout_text(const DiskImageLayout& layout) {
  return "offset " + std::to_string(layout.offset) + ", length " + std::to_string(layout.length) +
         ", partition " + std::to_string(layout.partition);
}

// The sector at `offset` of the image as written, zeros where nothing was.
void sector_at(int fd, uint64_t offset, uint8_t sector[sector_size]) {
  std::memset(sector, 0, sector_size);
  const ssize_t got = ::pread(fd, sector, sector_size, static_cast<off_t>(offset));
  if (got != static_cast<ssize_t>(sector_size)) {
    fuzz_failure("the layout's first sector cannot be read back", std::to_string(offset));
  }
}

void check_taken(int fd, const std::vector<uint8_t>& image, uint64_t file_bytes, int asked,
                 const DiskImageLayout& layout) {
  const std::string found = layout_text(layout) + " in a file of " + std::to_string(file_bytes);
  if (layout.length == 0 || layout.offset % sector_size != 0 || layout.offset > file_bytes ||
      layout.length > file_bytes - layout.offset) {
    fuzz_failure("the layout does not lie within the file, at a sector boundary", found);
  }
  if (asked != 0 && layout.partition != asked) {
    fuzz_failure("the layout is not the partition asked for", found);
  }
  if ((layout.partition == 0) != (layout.offset == 0)) {
    fuzz_failure("a floppy image's file system does not start the file, or a partition's does",
                 found);
  }
  uint8_t boot[sector_size];
  sector_at(fd, layout.offset, boot);
  const unsigned bytes_per_sector = read16(boot + 11);
  uint64_t sectors = read16(boot + 19);
  if (sectors == 0) sectors = read32(boot, sector_size, 32);
  if ((boot[0] != 0xEB && boot[0] != 0xE9) || boot[510] != 0x55 || boot[511] != 0xAA ||
      sectors * bytes_per_sector != layout.length) {
    fuzz_failure("the layout does not start with a FAT boot sector of its length", found);
  }
  if (layout.partition == 0) return;
  // The MBR entry: a FAT partition holding the file system, the first one unless asked.
  for (int number = 1; number <= layout.partition; ++number) {
    const size_t entry = 446 + 16 * static_cast<size_t>(number - 1);
    const unsigned type = entry + 4 < image.size() ? image[entry + 4] : 0;
    if (number < layout.partition) {
      if (asked == 0 && is_fat_type(type)) {
        fuzz_failure("the layout is not the MBR's first FAT partition", found);
      }
      continue;
    }
    if (!is_fat_type(type) || uint64_t{read32(image, entry + 8)} * sector_size != layout.offset ||
        uint64_t{read32(image, entry + 12)} * sector_size < layout.length) {
      fuzz_failure("the layout is not held by its MBR entry, a FAT partition", found);
    }
  }
}

}  // namespace
}  // namespace razadaruz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace razadaruz;
  if (size < header_size) return 0;
  const int asked = data[0] % 5;
  const uint64_t length_sectors = read32(data, size, 1);
  const std::vector<uint8_t> image(data + header_size, data + size);
  const uint64_t file_bytes = std::max<uint64_t>(image.size(), length_sectors * sector_size);

  const int fd = scratch_file();
  if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(file_bytes)) != 0) {
    fuzz_failure("cannot size the image", std::strerror(errno));
  }
  if (!image.empty()) write_at(fd, image.data(), image.size(), 0);
  if (image.size() >= sector_size) {
    uint8_t second[sector_size] = {};
    std::memcpy(second, image.data() + sector_size,
                std::min<size_t>(sector_size, image.size() - sector_size));
    for (size_t entry = 446; entry < 510; entry += 16) {
      const uint64_t offset = uint64_t{read32(image, entry + 8)} * sector_size;
      if (offset >= image.size() && offset + sector_size <= file_bytes) {
        write_at(fd, second, sector_size, offset);
      }
    }
  }

  DiskImageLayout layout;
  layout.offset = 1;
  std::string error;
  if (!probe_disk_image_sectors(fd, asked, &layout, &error)) {
    if (error.empty()) fuzz_failure("the probe refused the image without a reason");
    if (layout.offset != 0 || layout.length != 0 || layout.partition != 0) {
      fuzz_failure("a refused image left a layout", layout_text(layout));
    }
    return 0;
  }
  check_taken(fd, image, file_bytes, asked, layout);
  // The partition the probe found is the one it takes when asked for by its number.
  if (asked == 0 && layout.partition != 0) {
    DiskImageLayout again;
    std::string again_error;
    if (!probe_disk_image_sectors(fd, layout.partition, &again, &again_error) ||
        again.offset != layout.offset || again.length != layout.length) {
      fuzz_failure(
          "the partition found first is not the one taken when asked for by number",
          layout_text(layout) + "; asked for by number: " + layout_text(again) + " " + again_error);
    }
  }
  return 0;
}
