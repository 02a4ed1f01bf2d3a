/*
 * Recognises a disk image's container by signatures at fixed places in the file, and maps each
 * format to its names and to the way it is reached. tell_image_format tries the first 512 bytes,
 * then a VHD footer at the end, then an Apple trailer, and the first match decides. Each stage
 * either accepts, refuses with words in `error`, or passes the file on; one that no stage claims
 * is raw. The file is read by position, so the caller's offset in it stays where it was.
 */
#include "drives/image_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string.h>
#include <cerrno>

#include <cstring>

namespace razadaruz {

namespace {

// Also the size of the footers looked for at the end. The last fixed field read from the start
// lies at bytes 76 to 79, well inside it.
constexpr size_t header_bytes = 512;

// The casts come before the shifts because a byte of 0x80 or more, shifted left by 24 as an int,
// would not fit. Bytes 00 00 00 03 give 3.
uint32_t big32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Bytes 7F 10 DA BE give 0xBEDA107F, the VDI signature tested below.
uint32_t little32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[3]) << 24 | static_cast<uint32_t>(bytes[2]) << 16 |
         static_cast<uint32_t>(bytes[1]) << 8 | bytes[0];
}

// Compares up to the magic's terminating zero, so a magic cannot hold a zero byte, and `bytes`
// must be at least as long as the magic.
bool starts_with(const unsigned char* bytes, const char* magic) {
  return std::memcmp(bytes, magic, std::strlen(magic)) == 0;
}

// Reads up to `size` bytes at `offset`; gives how many were read, or -1 with errno.
ssize_t read_at(int fd, unsigned char* bytes, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    // pread may give fewer bytes than asked, so each round goes on from `done`; a signal that
    // interrupts it only repeats the round.
    const ssize_t got = ::pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    // The file ended early: the short count is a result, not an error, and callers that need all
    // the bytes compare it.
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool refuse(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// The kind of disk a VHD footer (or its copy at a dynamic VHD's start) gives.
constexpr uint32_t vhd_fixed_type = 2;
constexpr uint32_t vhd_dynamic_type = 3;
constexpr uint32_t vhd_differencing_type = 4;

// Whether the last bytes of a file of `size` bytes are a VHD footer (512 bytes, or 511 as
// early VHDs end); gives the footer's disk type.
bool vhd_footer_at_end(int fd, off_t size, uint32_t* disk_type) {
  unsigned char footer[header_bytes];
  for (const off_t length : {off_t{512}, off_t{511}}) {
    // The size test keeps the offset from going negative. 64 bytes are enough, as the type fills
    // bytes 60 to 63. In a file of 1048576 bytes the two tries read at 1048064 and 1048065, and a
    // footer of 511 bytes is missed by the first because its signature starts one byte later.
    if (size < length || read_at(fd, footer, 64, size - length) != 64) continue;
    if (!starts_with(footer, "conectix")) continue;
    *disk_type = big32(footer + 60);
    return true;
  }
  return false;
}

bool refuse_differencing_vhd(std::string* error) {
  return refuse(error,
                "a differencing VHD, whose parent disk qemu-img cannot follow: merge it into "
                "its parent first");
}

// Tells the formats known by their first bytes; false with `*known` set when it refuses.
bool tell_from_start(int fd, const unsigned char* start, off_t size, ImageFormat* format,
                     bool* known, std::string* error) {
  *known = true;
  if (starts_with(start, "QFI\xFB")) {
    const uint32_t version = big32(start + 4);
    if (version < 2) {
      return refuse(error, "a disk image in the old QCOW format (version " +
                               std::to_string(version) + "): convert it to qcow2 first");
    }
    // Any nonzero encryption method is refused, whichever it is.
    if (big32(start + 32) != 0) return refuse(error, "an encrypted qcow2 image");
    // Version 3 headers name the incompatible features; bit 2 is an external data file.
    if (version >= 3 && (big32(start + 76) & 0x4) != 0) {
      return refuse(error,
                    "a qcow2 image whose data lies in an external data file, which the drives "
                    "do not take");
    }
    *format = ImageFormat::qcow2;
    return true;
  }
  if (starts_with(start, "KDMV")) {
    *format = ImageFormat::vmdk;
    return true;
  }
  if (starts_with(start, "# Disk DescriptorFile")) {
    return refuse(error,
                  "the descriptor of a VMDK whose data lies in other files (a multi-file "
                  "VMDK): convert it to a single-file VMDK first");
  }
  if (starts_with(start, "COWD")) {
    return refuse(error, "a VMDK of the old COWD kind, which qemu-img cannot write");
  }
  // A VDI's signature lies at byte 64, after a text that is not compared, so it is tested as a
  // number and not with starts_with.
  if (little32(start + 64) == 0xBEDA107F) {
    const uint32_t type = little32(start + 76);
    if (type != 1 && type != 2) {
      return refuse(error, "a VDI of type " + std::to_string(type) +
                               " (an undo or differencing disk), which qemu-img cannot follow");
    }
    *format = ImageFormat::vdi;
    return true;
  }
  if (starts_with(start, "conectix")) {
    const uint32_t type = big32(start + 60);
    if (type == vhd_differencing_type) return refuse_differencing_vhd(error);
    if (type != vhd_dynamic_type) {
      return refuse(error, "a VHD of disk type " + std::to_string(type) +
                               " (neither fixed, dynamic nor differencing)");
    }
    // Only the presence of the end footer matters here; its type is read because the function
    // gives it, but the copy at the start has already decided.
    uint32_t end_type = 0;
    if (!vhd_footer_at_end(fd, size, &end_type)) {
      return refuse(error, "a dynamic VHD cut short: the footer at its end is missing");
    }
    *format = ImageFormat::vhd_dynamic;
    return true;
  }
  if (starts_with(start, "LUKS\xBA\xBE")) return refuse(error, "an encrypted (LUKS) image");
  if (starts_with(start, "vhdxfile")) {
    return refuse(error, "a VHDX disk image, which the drives do not take: convert it to VHD");
  }
  if (starts_with(start, "QED")) {
    return refuse(error, "a QED disk image, which the drives do not take: convert it to qcow2");
  }
  if (starts_with(start, "WithoutFreeSpace") || starts_with(start, "WithouFreSpacExt")) {
    return refuse(error, "a Parallels disk image, which the drives do not take");
  }
  if (starts_with(start, "Bochs Virtual HD Image")) {
    return refuse(error, "a Bochs disk image, a format qemu-img cannot write");
  }
  // Many files are shell scripts, so the second mark must also appear in the first 512 bytes.
  // memmem is used because the buffer may hold zeros and has no terminator.
  if (starts_with(start, "#!/bin/sh") && ::memmem(start, header_bytes, "#V2.0", 5) != nullptr) {
    return refuse(error, "a compressed loop image (cloop), a format qemu-img cannot write");
  }
  *known = false;
  return false;
}

}  // namespace

const char* image_format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::raw:
      return "raw";
    case ImageFormat::vhd_fixed:
      return "VHD fixed";
    case ImageFormat::vhd_dynamic:
      return "VHD dynamic";
    case ImageFormat::qcow2:
      return "qcow2";
    case ImageFormat::vmdk:
      return "VMDK";
    case ImageFormat::vdi:
      return "VDI";
  }
  // Reached only by a value outside the enumeration; with no default in the switch, a compiler can
  // still warn of a format left out.
  return "raw";
}

const char* qemu_format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::raw:
      return "raw";
    case ImageFormat::vhd_fixed:
    case ImageFormat::vhd_dynamic:
      return "vpc";
    case ImageFormat::qcow2:
      return "qcow2";
    case ImageFormat::vmdk:
      return "vmdk";
    case ImageFormat::vdi:
      return "vdi";
  }
  return "raw";
}

// Written as exceptions, so a format added to the enumeration counts as needing qemu-utils until
// it is listed here.
bool needs_qemu(ImageFormat format) {
  return format != ImageFormat::raw && format != ImageFormat::vhd_fixed;
}

bool tell_image_format(int fd, ImageFormat* format, std::string* error) {
  *format = ImageFormat::raw;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return refuse(error, std::string("it cannot be examined: ") + std::strerror(errno));
  }
  // Zeroed, so that a short file is compared as if padded with zeros: "QFI" alone lacks the fourth
  // byte 0xFB, matches nothing and ends as raw.
  unsigned char start[header_bytes] = {};
  if (read_at(fd, start, sizeof start, 0) < 0) {
    return refuse(error, std::string("it cannot be read: ") + std::strerror(errno));
  }
  bool known = false;
  if (tell_from_start(fd, start, status.st_size, format, &known, error)) return true;
  // Both a refusal and an unknown start give false; `known` tells them apart, and the refusal has
  // already filled `error`.
  if (known) return false;
  uint32_t type = 0;
  // A fixed VHD has its footer at the end alone, as its first bytes are the disk's own. Type 3
  // found here means that the start held no copy of the footer, so the file is refused as damaged
  // instead of being taken as raw.
  if (vhd_footer_at_end(fd, status.st_size, &type)) {
    if (type == vhd_differencing_type) return refuse_differencing_vhd(error);
    if (type != vhd_fixed_type) {
      return refuse(error, "a VHD whose copy of its footer at the start is missing (disk type " +
                               std::to_string(type) + "): it is damaged");
    }
    *format = ImageFormat::vhd_fixed;
    return true;
  }
  unsigned char end[header_bytes] = {};
  // A file under 512 bytes has no room for this trailer, and its offset would be negative.
  if (status.st_size >= static_cast<off_t>(sizeof end) &&
      read_at(fd, end, sizeof end, status.st_size - static_cast<off_t>(sizeof end)) ==
          static_cast<ssize_t>(sizeof end) &&
      starts_with(end, "koly")) {
    return refuse(error, "an Apple disk image (DMG), a format qemu-img cannot write");
  }
  // `format` has been raw since the top, and an unclaimed file is accepted as such without a word
  // in `error`.
  return true;
}

}  // namespace razadaruz
