/*
 * Finds where a FAT file system lies in a disk image by reading a few sectors and checking each
 * size they give against the bytes there are. The first sector is tried as a FAT boot sector, then
 * as an MBR; with an MBR, an entry is chosen, checked for bounds and overlap, and its own first
 * sector must pass the same boot sector check. The layout is filled in just before success, while
 * a refusal puts its reason in `error` and returns false. probe_disk_image wraps this in a begin
 * and end pair, whose first half calls back into probe_disk_image_sectors with the raw disk's
 * descriptor.
 */
#include "drives/disk_image_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drives/disk_image_probe_run.h"

namespace razadaruz {

namespace {

constexpr size_t sector_size = 512;  // of a boot sector, and of the MBR's sector numbers
constexpr size_t first_entry = 446;  // the MBR's partition table: four entries of 16 bytes

using Sector = unsigned char[sector_size];

// Low byte first, as on disk, whatever the host's byte order or alignment: bytes 00h 02h give 512.
unsigned read16(const unsigned char* bytes) {
  return static_cast<unsigned>(bytes[0]) | static_cast<unsigned>(bytes[1]) << 8;
}

uint32_t read32(const unsigned char* bytes) {
  return static_cast<uint32_t>(read16(bytes)) | static_cast<uint32_t>(read16(bytes + 2)) << 16;
}

std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02Xh", value & 0xFF);
  return text;
}

std::string bytes_text(uint64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// Both a FAT boot sector and an MBR carry this signature, so it cannot tell one from the other.
bool has_boot_signature(const Sector sector) {
  return sector[510] == 0x55 && sector[511] == 0xAA;
}

// What a FAT boot sector tells of its file system.
struct FatBootSector {
  unsigned bytes_per_sector = 0;
  uint64_t total_sectors = 0;
  // The product is taken in 64 bits, since a 32-bit sector count times 4096 can pass 4 GiB. A
  // floppy's 2880 sectors of 512 bytes give 1474560.
  uint64_t bytes() const { return total_sectors * bytes_per_sector; }
};

// Whether `sector` is the boot sector of a FAT file system, its parameters sane; otherwise
// `why` says the first thing that is not.
bool read_fat_boot_sector(const Sector sector, FatBootSector* boot, std::string* why) {
  if (sector[0] != 0xEB && sector[0] != 0xE9) {
    *why = "it does not begin with a jump (EBh or E9h) but with " + hex_byte(sector[0]);
    return false;
  }
  if (!has_boot_signature(sector)) {
    *why = "it does not end in the signature 55h AAh";
    return false;
  }
  // These fields have fixed offsets in the boot sector. They are read only after the jump and
  // signature checks, as in other sectors the same bytes mean something else.
  const unsigned bytes_per_sector = read16(sector + 11);
  const unsigned sectors_per_cluster = sector[13];
  const unsigned reserved_sectors = read16(sector + 14);
  const unsigned fats = sector[16];
  // The name goes into messages, so bytes outside printable ASCII become dots and the padding
  // spaces at its end are dropped.
  std::string oem;
  for (int i = 3; i < 11; ++i)
    oem += sector[i] >= 0x20 && sector[i] < 0x7F ? static_cast<char>(sector[i]) : '.';
  while (!oem.empty() && oem.back() == ' ')
    oem.pop_back();
  const std::string named = " (its system name is \"" + oem + "\")";
  if (bytes_per_sector != 512 && bytes_per_sector != 1024 && bytes_per_sector != 2048 &&
      bytes_per_sector != 4096) {
    *why = "its bytes per sector are " + std::to_string(bytes_per_sector) +
           ", not 512, 1024, 2048 or 4096" + named;
    return false;
  }
  // A power of two has a single bit set, which `n & (n - 1)` clears: 8 & 7 is 0 and passes, 6 & 5
  // is 4 and is refused. Zero needs its own test because it would pass the second one.
  if (sectors_per_cluster == 0 || (sectors_per_cluster & (sectors_per_cluster - 1)) != 0) {
    *why = "its sectors per cluster are " + std::to_string(sectors_per_cluster) +
           ", not a power of two" + named;
    return false;
  }
  if (reserved_sectors == 0) {
    *why = "it reserves no sectors for itself" + named;
    return false;
  }
  if (fats != 1 && fats != 2) {
    *why = "it counts " + std::to_string(fats) + " FATs, not 1 or 2" + named;
    return false;
  }
  // The 16-bit count is 0 when the number of sectors is kept in the 32-bit field at offset 32, as
  // it must be from 65536 sectors on.
  uint64_t total_sectors = read16(sector + 19);
  if (total_sectors == 0) total_sectors = read32(sector + 32);
  if (total_sectors == 0) {
    *why = "it gives no count of sectors" + named;
    return false;
  }
  // Written only after the last check, so a refused sector leaves `*boot` as it was.
  boot->bytes_per_sector = bytes_per_sector;
  boot->total_sectors = total_sectors;
  return true;
}

// The name of a common partition type other than FAT's, for a message; empty for the rest.
const char* partition_type_name(unsigned type) {
  switch (type) {
    case 0x05:
    case 0x0F:
    case 0x85:
      return "extended";
    case 0x07:
      return "NTFS or exFAT";
    case 0x82:
      return "Linux swap";
    case 0x83:
      return "Linux";
    case 0x8E:
      return "Linux LVM";
    case 0xA5:
      return "FreeBSD";
    case 0xEE:
      return "GPT";
    case 0xEF:
      return "EFI system";
    case 0xFD:
      return "Linux RAID";
    default:
      return "";
  }
}

std::string type_text(unsigned type) {
  // The name may be empty but not null, which building a std::string from it relies on.
  const std::string name = partition_type_name(type);
  return name.empty() ? hex_byte(type) : hex_byte(type) + " (" + name + ")";
}

// The refusals in probe_disk_image_sectors spell out these same six types, so a change here must
// be made there too. Type 0, an empty entry, is not among them.
bool is_fat_type(unsigned type) {
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0B || type == 0x0C ||
         type == 0x0E;
}

// One entry of an MBR partition table.
struct MbrEntry {
  unsigned boot_flag;
  unsigned type;
  uint32_t first_sector;
  uint32_t sectors;
};

// `number` counts from 1 and is not checked here. Entry 1 starts at byte 446 and entry 4 at 494,
// ending at 510 where the signature begins. The bytes skipped, 1 to 3 and 5 to 7, hold the
// cylinder, head and sector addresses.
MbrEntry mbr_entry(const Sector sector, int number) {
  const size_t start = first_entry + 16 * static_cast<size_t>(number - 1);
  const unsigned char* entry = &sector[start];
  return MbrEntry{entry[0], entry[4], read32(entry + 8), read32(entry + 12)};
}

// Whether `sector` is an MBR: the signature, a boot flag of 00h or 80h in each entry, and no
// entry that describes the sector itself (as the table that some formatters leave in a
// floppy's boot sector does) unless another entry lies beyond it. A table with no entries
// at all is one too, unless the sector begins as a boot sector does.
bool is_partition_table(const Sector sector) {
  if (!has_boot_signature(sector)) return false;
  bool points_on = false;
  bool all_empty = true;
  for (int number = 1; number <= 4; ++number) {
    const MbrEntry entry = mbr_entry(sector, number);
    // Empty entries are held to this as well, which helps to turn down sectors that have code or
    // text where the table would be.
    if (entry.boot_flag != 0x00 && entry.boot_flag != 0x80) return false;
    if (entry.type != 0) all_empty = false;
    if (entry.type != 0 && entry.first_sector != 0) points_on = true;
  }
  const bool jumps = sector[0] == 0xEB || sector[0] == 0xE9;
  // A lone entry of type 06h starting at sector 0 clears `all_empty` without setting `points_on`,
  // so the sector is refused whether it begins with a jump or not.
  return points_on || (all_empty && !jumps);
}

// Reads `sector_size` bytes at `offset` of `fd`; false with the reason in `error` otherwise.
bool read_sector(int fd, uint64_t offset, Sector sector, std::string* error) {
  size_t done = 0;
  // One pread may return fewer bytes than asked for, so the rest is asked for from where it
  // stopped. The descriptor's own position is neither used nor moved.
  while (done < sector_size) {
    const ssize_t got =
        ::pread(fd, sector + done, sector_size - done, static_cast<off_t>(offset + done));
    // An interrupted read is no failure and is tried again; it must be caught before the test
    // below, which ends the loop.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *error = got < 0 ? std::string("it cannot be read: ") + std::strerror(errno)
                       : "it ended while it was read";
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

// What a first sector that is neither a FAT boot sector nor a partition table looks like.
std::string describe_unknown_start(int fd, const Sector sector, const std::string& why_not_fat) {
  const bool jumps = sector[0] == 0xEB || sector[0] == 0xE9;
  if (jumps && has_boot_signature(sector)) {
    return "it begins with a boot sector that is not FAT's: " + why_not_fat;
  }
  // The tests below run in order and the first match names the find, so the more telling ones come
  // first. A read past the end of a short file just fails its test, and its reason goes to
  // `ignored`.
  bool all_zero = true;
  for (size_t i = 0; i < sector_size; ++i)
    all_zero = all_zero && sector[i] == 0;
  // (A container's own header is met here only on the disk inside another container.)
  std::string found;
  Sector more;
  std::string ignored;
  if (std::memcmp(sector, "QFI\xFB", 4) == 0) {
    found = "a QCOW disk image";
  } else if (std::memcmp(sector, "conectix", 8) == 0) {
    found = "a VHD disk image";
  } else if (std::memcmp(sector, "KDMV", 4) == 0) {
    found = "a VMDK disk image";
  } else if (read_sector(fd, 1024, more, &ignored) && more[56] == 0x53 && more[57] == 0xEF) {
    // The superblock starts at byte 1024, with its magic number EF53h at byte 56, low byte first.
    found = "an ext2, ext3 or ext4 file system";
  } else if (read_sector(fd, 32768, more, &ignored) && std::memcmp(more + 1, "CD001", 5) == 0) {
    // The volume descriptors start at sector 16 of 2048 bytes, which is byte 32768; the identifier
    // follows a type byte.
    found = "a CD image (ISO 9660)";
  } else if (all_zero) {
    // Comes after the ext and ISO 9660 tests because both leave the start of the disk unused, so
    // it may be all zeros there too.
    found = "a first sector of zeros";
  } else if (!has_boot_signature(sector)) {
    found = "a first sector that does not end in the signature 55h AAh";
  } else {
    // The sector has the signature and no jump, so is_partition_table turned it down for a boot
    // flag other than 00h or 80h, or because no entry in use starts beyond sector 0.
    found = "a first sector that ends in 55h AAh, but whose partition entries are not an MBR's";
  }
  return "neither a FAT boot sector nor an MBR partition table at its start, but " + found;
}

// Gives false every time, so that a check can set its reason and return in one statement.
bool refuse(std::string* error, std::string reason) {
  *error = std::move(reason);
  return false;
}

// Whether `partition` is 0 (the first FAT partition, or none) or one of the MBR's entries.
bool partition_in_range(int partition, std::string* error) {
  if (partition >= 0 && partition <= 4) return true;
  return refuse(error, "partition " + std::to_string(partition) +
                           " is none of the MBR's four entries (1 to 4)");
}

}  // namespace

// `*layout` is reset first, so a format set before the call would be lost; begin_disk_image_probe
// sets it afterwards.
bool probe_disk_image_sectors(int fd, int partition, DiskImageLayout* layout, std::string* error) {
  *layout = DiskImageLayout{};
  // Must stay ahead of any use of `fd`: begin_disk_image_probe passes -1 with a number out of
  // range, just to get this message.
  if (!partition_in_range(partition, error)) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return refuse(error, std::string("it cannot be examined: ") + std::strerror(errno));
  }
  // The bounds below rest on st_size, which need not tell the length of a device.
  if (!S_ISREG(status.st_mode)) return refuse(error, "it is not a regular file");
  const uint64_t file_bytes = static_cast<uint64_t>(status.st_size);
  if (file_bytes == 0) return refuse(error, "the file is empty");
  if (file_bytes < sector_size) {
    return refuse(error, "the file has only " + bytes_text(file_bytes) +
                             ", too few for a boot sector (512 bytes)");
  }
  Sector first;
  if (!read_sector(fd, 0, first, error)) return false;

  FatBootSector boot;
  std::string why_not_fat;
  // Tried before the MBR because a floppy's boot sector may also hold something that passes for a
  // partition table.
  if (read_fat_boot_sector(first, &boot, &why_not_fat)) {
    if (partition != 0) {
      return refuse(error, "there is no partition " + std::to_string(partition) +
                               ": the image holds one FAT file system from its start and no "
                               "partition table");
    }
    // Only a file that is too short is refused; bytes after the file system are allowed and stay
    // out of `length`. With 2880 sectors of 512 bytes, a file of 1474048 bytes is 512 too few.
    if (boot.bytes() > file_bytes) {
      return refuse(error, "the image is cut short: its FAT file system spans " +
                               bytes_text(boot.bytes()) + " (" +
                               std::to_string(boot.total_sectors) + " sectors of " +
                               std::to_string(boot.bytes_per_sector) + "), but the file has " +
                               bytes_text(file_bytes) + ", " +
                               bytes_text(boot.bytes() - file_bytes) + " too few");
    }
    layout->offset = 0;
    layout->length = boot.bytes();
    layout->partition = 0;
    return true;
  }
  if (!is_partition_table(first)) {
    return refuse(error, describe_unknown_start(fd, first, why_not_fat));
  }

  int number = partition;
  if (number == 0) {
    std::string types;
    // Stops at the first FAT entry. `types` gathers the other types met on the way and is used
    // only when no entry matches.
    for (int entry = 1; entry <= 4 && number == 0; ++entry) {
      const unsigned type = mbr_entry(first, entry).type;
      if (is_fat_type(type)) {
        number = entry;
      } else if (type != 0) {
        types += (types.empty() ? "" : ", ") + type_text(type);
      }
    }
    if (number == 0) {
      if (types.empty()) return refuse(error, "its MBR partition table holds no partition");
      return refuse(error,
                    "its MBR partition table holds no FAT partition (of type 01h, 04h, 06h, "
                    "0Bh, 0Ch or 0Eh); the types found: " +
                        types);
    }
  }
  const std::string name = "partition " + std::to_string(number);
  const MbrEntry entry = mbr_entry(first, number);
  // This check and the next can refuse only an entry the caller asked for by number, since the
  // search above picks none but FAT types.
  if (entry.type == 0) return refuse(error, name + " of its MBR partition table is empty");
  if (!is_fat_type(entry.type)) {
    return refuse(error, name + " is of type " + type_text(entry.type) +
                             ", not FAT (01h, 04h, 06h, 0Bh, 0Ch or 0Eh)");
  }
  // A partition at sector 0 would cover the MBR itself.
  if (entry.first_sector == 0 || entry.sectors == 0) {
    return refuse(error, name + " of type " + hex_byte(entry.type) +
                             (entry.sectors == 0 ? " has no sectors" : " starts at sector 0"));
  }
  // Writing a partition that shares sectors with another would change the other too.
  const uint64_t end_sector = uint64_t{entry.first_sector} + entry.sectors;
  for (int other = 1; other <= 4; ++other) {
    const MbrEntry next = mbr_entry(first, other);
    // Entries of every other type count, not just FAT's; those with no type or no sectors take up
    // no room.
    if (other == number || next.type == 0 || next.sectors == 0) continue;
    const uint64_t next_end = uint64_t{next.first_sector} + next.sectors;
    // Both ends are exclusive and summed in 64 bits, so they cannot wrap. A partition of 2048
    // sectors from 2048 ends at 4096: a neighbour starting at 4096 is fine, one starting at 4095
    // overlaps.
    if (next.first_sector < end_sector && entry.first_sector < next_end) {
      return refuse(error, name + " (sectors " + std::to_string(entry.first_sector) + " to " +
                               std::to_string(end_sector - 1) + ") overlaps partition " +
                               std::to_string(other) + " (sectors " +
                               std::to_string(next.first_sector) + " to " +
                               std::to_string(next_end - 1) + ")");
    }
  }
  // The MBR counts in 512-byte sectors even if the file system's own are larger: sector 2048 is
  // byte 1048576. Offset and size each stay below 2^41, so their sum cannot overflow.
  const uint64_t offset = uint64_t{entry.first_sector} * sector_size;
  const uint64_t bytes = uint64_t{entry.sectors} * sector_size;
  if (offset + bytes > file_bytes) {
    return refuse(error, "the image is cut short: " + name + " spans bytes " +
                             std::to_string(offset) + " to " + std::to_string(offset + bytes) +
                             " (" + bytes_text(bytes) + "), but the file has " +
                             bytes_text(file_bytes) + ", " +
                             bytes_text(offset + bytes - file_bytes) + " too few");
  }
  Sector partition_start;
  // The partition has at least one sector and lies within the file by now, so this read ends early
  // only if the file shrinks meanwhile.
  if (!read_sector(fd, offset, partition_start, error)) return false;
  std::string why;
  if (!read_fat_boot_sector(partition_start, &boot, &why)) {
    return refuse(error, name + " (of type " + hex_byte(entry.type) +
                             ") holds no FAT file system: its first sector is no FAT boot "
                             "sector, as " +
                             why);
  }
  // A file system smaller than its partition is accepted. The file's length needs no second test,
  // as the partition was found to fit in it.
  if (boot.bytes() > bytes) {
    return refuse(error, "the FAT file system of " + name + " spans " + bytes_text(boot.bytes()) +
                             " (" + std::to_string(boot.total_sectors) + " sectors of " +
                             std::to_string(boot.bytes_per_sector) + "), " +
                             bytes_text(boot.bytes() - bytes) + " more than the partition's " +
                             bytes_text(bytes));
  }
  layout->offset = offset;
  // The span of the file system, which may be less than the partition's.
  layout->length = boot.bytes();
  layout->partition = number;
  return true;
}

bool probe_disk_image(const std::string& path, int partition, DiskImageLayout* layout,
                      std::string* error) {
  DiskImageProbeUnderWay probe;
  // Returns nothing: a failure is kept in `probe`, and end_disk_image_probe hands it on. That call
  // must follow even then, since it also closes the file opened here.
  begin_disk_image_probe(path, partition, &probe);
  return end_disk_image_probe(&probe, layout, error);
}

}  // namespace razadaruz
