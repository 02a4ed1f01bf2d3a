/*
 * Checks tell_image_format against files that hold little more than the signature and fields it
 * reads, the rest being zeros. file_with lays out each file in memory, and told writes it to a
 * temporary folder, has its format told and turns the outcome into one string. The table of cases
 * can thus compare accepted formats and the exact words of refusals in the same way.
 */
#include "drives/image_format.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

// The reverse of the reader's big32: 3 becomes the bytes 00 00 00 03. The casts to char keep the
// low eight bits of each shifted value.
std::string big32(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string little32(uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}

// `size` bytes of zeros with `bytes` written at `offset`; a negative offset counts from the end.
std::string file_with(size_t size, std::initializer_list<std::pair<long, std::string>> parts) {
  std::string file(size, '\0');
  for (const auto& [offset, bytes] : parts) {
    // In a file of 1048576 bytes, -512 gives 1048064, so a part of 512 bytes ends exactly at the
    // file's end.
    const size_t at =
        offset < 0 ? size - static_cast<size_t>(-offset) : static_cast<size_t>(offset);
    // A part must fit between its offset and the end. One that runs over would lengthen the file,
    // which is why the early footer at -511 is cut to 511 bytes.
    file.replace(at, bytes.size(), bytes);
  }
  return file;
}

// Only the signature and the disk type are filled in, as these are the fields that the code under
// test reads.
std::string vhd_footer(uint32_t type) {
  return file_with(512, {{0, "conectix"}, {60, big32(type)}});
}

// What tell_image_format says of a file holding `contents`: the format's name, or "refused:
// " and what was found.
std::string told(const TemporaryFolder& folder, const std::string& contents) {
  const std::string path = folder.path + "/image";
  write_host_file_for_test(path, contents);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ImageFormat format = ImageFormat::raw;
  std::string error;
  const bool taken = tell_image_format(fd, &format, &error);
  ::close(fd);
  // The prefix keeps a refusal from being mistaken for a format's name.
  return taken ? image_format_name(format) : "refused: " + error;
}

TEST(ImageFormat, EachContainerIsToldFromItsOwnBytes) {
  TemporaryFolder folder = enter_temporary_folder();
  // Large enough that the first 512 bytes and the last 512 do not overlap, so a mark at one end is
  // not seen at the other.
  const size_t mib = 1 << 20;
  struct Case {
    const char* what;
    std::string contents;
    const char* expected;
  };
  // The dynamic VHD cases differ only in the end footer, which decides between acceptance and "cut
  // short". The bare "conectix" is 8 bytes long: the type at byte 60 comes from the zero padding,
  // hence the disk type 0 in its refusal.
  const Case cases[] = {
      {"an MBR", file_with(mib, {{510, "\x55\xAA"}}), "raw"},
      {"a fixed VHD: its footer alone", file_with(mib, {{-512, vhd_footer(2)}}), "VHD fixed"},
      {"an early fixed VHD's footer of 511 bytes",
       file_with(mib, {{-511, vhd_footer(2).substr(0, 511)}}), "VHD fixed"},
      {"a dynamic VHD", file_with(mib, {{0, vhd_footer(3)}, {-512, vhd_footer(3)}}), "VHD dynamic"},
      {"a dynamic VHD cut short", file_with(mib, {{0, vhd_footer(3)}}),
       "refused: a dynamic VHD cut short: the footer at its end is missing"},
      {"a differencing VHD", file_with(mib, {{0, vhd_footer(4)}, {-512, vhd_footer(4)}}),
       "refused: a differencing VHD, whose parent disk qemu-img cannot follow: merge it into its "
       "parent first"},
      {"a footer of a differencing VHD alone", file_with(mib, {{-512, vhd_footer(4)}}),
       "refused: a differencing VHD, whose parent disk qemu-img cannot follow: merge it into its "
       "parent first"},
      {"qcow2 version 3", file_with(mib, {{0, "QFI\xFB" + big32(3)}}), "qcow2"},
      {"an encrypted qcow2", file_with(mib, {{0, "QFI\xFB" + big32(2)}, {32, big32(1)}}),
       "refused: an encrypted qcow2 image"},
      {"a qcow2 with an external data file",
       file_with(mib, {{0, "QFI\xFB" + big32(3)}, {76, big32(4)}}),
       "refused: a qcow2 image whose data lies in an external data file, which the drives do not "
       "take"},
      {"a sparse VMDK", file_with(mib, {{0, "KDMV"}}), "VMDK"},
      {"a VMDK descriptor",
       "# Disk DescriptorFile\nversion=1\ncreateType=\"twoGbMaxExtentSparse\"\n",
       "refused: the descriptor of a VMDK whose data lies in other files (a multi-file VMDK): "
       "convert it to a single-file VMDK first"},
      {"a dynamic VDI", file_with(mib, {{64, little32(0xBEDA107F)}, {76, little32(1)}}), "VDI"},
      {"a differencing VDI", file_with(mib, {{64, little32(0xBEDA107F)}, {76, little32(4)}}),
       "refused: a VDI of type 4 (an undo or differencing disk), which qemu-img cannot follow"},
      {"a LUKS volume", file_with(mib, {{0, "LUKS\xBA\xBE"}}),
       "refused: an encrypted (LUKS) image"},
      {"a read-only format", file_with(mib, {{-512, "koly"}}),
       "refused: an Apple disk image (DMG), a format qemu-img cannot write"},
      {"a file shorter than a footer", "conectix",
       "refused: a VHD of disk type 0 (neither fixed, dynamic nor differencing)"},
      {"a file shorter than a header", "QFI", "raw"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing case by its
  // `what`, and the temporary folder is still left at the end.
  for (const Case& each : cases) {
    EXPECT_EQ(told(folder, each.contents), each.expected) << each.what;
  }
  leave_temporary_folder(folder);
}

}  // namespace
}  // namespace razadaruz
