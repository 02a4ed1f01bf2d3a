#include "drives/disk_image_probe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "drives/disk_image_probe_run.h"
#include "drives/disk_image_test_fixture.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

constexpr uint64_t sector = 512;
constexpr uint64_t mib = 2048 * sector;

// The probe's answer in one string: "offset O length L partition N", or "refused: REASON".
std::string probed(const std::string& path, int partition = 0) {
  DiskImageLayout layout;
  std::string error;
  if (!probe_disk_image(path, partition, &layout, &error)) return "refused: " + error;
  EXPECT_TRUE(error.empty());
  return "offset " + std::to_string(layout.offset) + " length " + std::to_string(layout.length) +
         " partition " + std::to_string(layout.partition);
}

std::string accepted(uint64_t offset, uint64_t length, int partition) {
  return "offset " + std::to_string(offset) + " length " + std::to_string(length) + " partition " +
         std::to_string(partition);
}

// Writes `bytes` over the file `path` at `offset`.
void patch(const std::string& path, uint64_t offset, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.flush());
}

void cut_to(const std::string& path, uint64_t bytes) {
  std::string output;
  std::string error;
  ASSERT_TRUE(run_host_tool({"truncate", "-s", std::to_string(bytes), path}, &output, &error))
      << error;
}

class DiskImageProbe : public ::testing::Test {
 protected:
  void SetUp() override { folder = enter_temporary_folder(); }
  void TearDown() override { leave_temporary_folder(folder); }

  std::string floppy() {
    std::string path = folder.path + "/floppy.img";
    std::string error;
    EXPECT_TRUE(make_floppy_image(path, &error)) << error;
    return path;
  }

  std::string hard_disk(const std::vector<TestPartition>& partitions) {
    std::string path = folder.path + "/hdd.img";
    std::string error;
    EXPECT_TRUE(make_hard_disk_image(path, partitions, &offsets, &error)) << error;
    return path;
  }

  TemporaryFolder folder;
  std::vector<uint64_t> offsets;
};

TEST_F(DiskImageProbe, AFloppyImageIsItsFileSystemFromTheStart) {
  const std::string path = floppy();
  EXPECT_EQ(probed(path), accepted(0, 1474560, 0));
  EXPECT_EQ(probed(path, 1),
            "refused: there is no partition 1: the image holds one FAT file system from its "
            "start and no partition table");
  cut_to(path, 1000000);
  EXPECT_EQ(probed(path),
            "refused: the image is cut short: its FAT file system spans 1474560 bytes (2880 "
            "sectors of 512), but the file has 1000000 bytes, 474560 bytes too few");
}

TEST_F(DiskImageProbe, TheFirstFatPartitionOrTheOneNamedIsTheDrive) {
  // FAT first, then a Linux partition.
  std::string path = hard_disk({{0x06, 16384}, {0x83, 4096}});
  EXPECT_EQ(probed(path), accepted(mib, 16384 * sector, 1));

  // FAT second, after a Linux one: found by itself, or named.
  path = hard_disk({{0x83, 4096}, {0x06, 16384}});
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_EQ(offsets[1], mib + 4096 * sector);
  EXPECT_EQ(probed(path), accepted(offsets[1], 16384 * sector, 2));
  EXPECT_EQ(probed(path, 2), accepted(offsets[1], 16384 * sector, 2));
  EXPECT_EQ(probed(path, 1),
            "refused: partition 1 is of type 83h (Linux), not FAT (01h, 04h, "
            "06h, 0Bh, 0Ch or 0Eh)");
  EXPECT_EQ(probed(path, 3), "refused: partition 3 of its MBR partition table is empty");
  EXPECT_EQ(probed(path, 5), "refused: partition 5 is none of the MBR's four entries (1 to 4)");

  // Two FAT partitions, the second FAT32 behind an empty entry: the first unless told.
  path = hard_disk({{0x0E, 8192}, {0, 0}, {0x0C, 135168}});
  EXPECT_EQ(probed(path), accepted(mib, 8192 * sector, 1));
  EXPECT_EQ(probed(path, 3), accepted(mib + 8192 * sector, 135168 * sector, 3));
}

TEST_F(DiskImageProbe, APartitionTableWithoutAFatFileSystemIsRefusedWithWhatItHolds) {
  std::string path = hard_disk({{0x83, 4096}, {0x82, 2048}});
  EXPECT_EQ(probed(path),
            "refused: its MBR partition table holds no FAT partition (of type 01h, 04h, 06h, 0Bh, "
            "0Ch or 0Eh); the types found: 83h (Linux), 82h (Linux swap)");

  // A FAT type over a partition nobody formatted.
  path = hard_disk({{0x06, 4096, false}});
  EXPECT_EQ(probed(path),
            "refused: partition 1 (of type 06h) holds no FAT file system: its first sector is no "
            "FAT boot sector, as it does not begin with a jump (EBh or E9h) but with 00h");

  // An MBR whose entries are all empty.
  path = hard_disk({{0x06, 4096}});
  patch(path, 446, std::string(16, '\0'));
  EXPECT_EQ(probed(path), "refused: its MBR partition table holds no partition");
}

TEST_F(DiskImageProbe, APartitionOrFileSystemPastTheEndOfTheFileIsATruncatedImage) {
  std::string path = hard_disk({{0x83, 4096}, {0x06, 16384}});
  const uint64_t end = offsets[1] + 16384 * sector;
  cut_to(path, end - 1000);
  EXPECT_EQ(probed(path), "refused: the image is cut short: partition 2 spans bytes " +
                              std::to_string(offsets[1]) + " to " + std::to_string(end) +
                              " (8388608 bytes), but the file has " + std::to_string(end - 1000) +
                              " bytes, 1000 bytes too few");
  // Cut off before the partition begins.
  cut_to(path, 2 * mib);
  EXPECT_NE(probed(path).find("cut short: partition 2"), std::string::npos);

  // A file system that claims more sectors than its partition has: 20000 for 16384.
  path = hard_disk({{0x06, 16384}});
  patch(path, offsets[0] + 19, std::string("\x20\x4E", 2));
  EXPECT_EQ(probed(path),
            "refused: the FAT file system of partition 1 spans 10240000 bytes (20000 sectors of "
            "512), 1851392 bytes more than the partition's 8388608 bytes");
}

TEST_F(DiskImageProbe, AFileThatIsNoImageSaysWhatWasFound) {
  const std::string empty = folder.path + "/empty.img";
  write_host_file_for_test(empty, "");
  EXPECT_EQ(probed(empty), "refused: the file is empty");

  const std::string short_file = folder.path + "/short.img";
  write_host_file_for_test(short_file, std::string(100, 'x'));
  EXPECT_EQ(probed(short_file),
            "refused: the file has only 100 bytes, too few for a boot sector (512 bytes)");

  const std::string text = folder.path + "/notes.txt";
  write_host_file_for_test(text, std::string(4096, 'a'));
  EXPECT_EQ(probed(text),
            "refused: neither a FAT boot sector nor an MBR partition table at its start, but a "
            "first sector that does not end in the signature 55h AAh");

  const std::string zeros = folder.path + "/zeros.img";
  write_host_file_for_test(zeros, std::string(8192, '\0'));
  EXPECT_EQ(probed(zeros),
            "refused: neither a FAT boot sector nor an MBR partition table at its start, but a "
            "first sector of zeros");

  const std::string qcow = folder.path + "/disk.qcow2";
  write_host_file_for_test(qcow, "QFI\xFB" + std::string(1020, '\0'));
  EXPECT_EQ(probed(qcow),
            "refused: it is a disk image in the old QCOW format (version 0): convert it to qcow2 "
            "first");

  EXPECT_EQ(probed(folder.path), "refused: it is not a regular file");
  EXPECT_EQ(probed(folder.path + "/missing.img"),
            "refused: it cannot be opened: No such file or directory");
}

// Each field of the boot sector that makes it FAT's, spoilt in turn on a floppy image.
TEST_F(DiskImageProbe, ABootSectorWithAnInsaneFieldIsNotFat) {
  struct Case {
    uint64_t offset;
    std::string bytes;
    const char* found;
  };
  const Case cases[] = {
      {0, std::string("\x00", 1),
       "a first sector that ends in 55h AAh, but whose partition entries are not an MBR's"},
      {510, std::string("\x55\x00", 2),
       "a first sector that does not end in the signature 55h AAh"},
      {11, std::string("\xF4\x01", 2),
       "boot sector that is not FAT's: its bytes per sector are 500, not 512, 1024, 2048 or "
       "4096 (its system name is \"MTOO4032\")"},
      {13, std::string("\x03", 1), "its sectors per cluster are 3, not a power of two"},
      {13, std::string("\x00", 1), "its sectors per cluster are 0, not a power of two"},
      {14, std::string("\x00\x00", 2), "it reserves no sectors for itself"},
      {16, std::string("\x03", 1), "it counts 3 FATs, not 1 or 2"},
      {19, std::string("\x00\x00", 2), "it gives no count of sectors"},
  };
  for (const Case& spoilt : cases) {
    const std::string path = floppy();
    patch(path, spoilt.offset, spoilt.bytes);
    EXPECT_NE(probed(path).find(spoilt.found), std::string::npos)
        << "at " << spoilt.offset << ": " << probed(path);
  }
  // A boot sector of another system (with no partition table in its code) is named.
  std::string path = floppy();
  patch(path, 3, "NTFS    ");
  patch(path, 14, std::string("\x00\x00", 2));
  patch(path, 446, std::string(64, '\0'));
  EXPECT_EQ(probed(path),
            "refused: it begins with a boot sector that is not FAT's: it reserves no sectors for "
            "itself (its system name is \"NTFS\")");

  // The 32-bit count serves where the 16-bit one is 0.
  path = floppy();
  patch(path, 19, std::string("\x00\x00", 2));
  patch(path, 32, std::string("\x40\x0B\x00\x00", 4));
  EXPECT_EQ(probed(path), accepted(0, 1474560, 0));
}

// A boot sector that looks sane over a file system mtools will not read is refused with what
// mtools says, on a floppy and in a partition.
// mtools refuses the file system; what is wrong with it is said as fsck.fat finds it.
TEST_F(DiskImageProbe, AFileSystemMtoolsCannotReadIsRefusedWithWhatFsckFinds) {
  std::string path = floppy();
  patch(path, 22, std::string("\x01\x00", 2));  // one sector for each FAT of 2880 sectors
  EXPECT_EQ(probed(path),
            "refused: its FAT file system is damaged: its FATs are too small for its clusters "
            "(\"Filesystem has 2863 clusters but only space for 339 FAT entries.\")");
  path = hard_disk({TestPartition{0x06, 8192, true}});
  patch(path, offsets[0] + 22, std::string("\x01\x00", 2));
  EXPECT_EQ(probed(path),
            "refused: the FAT file system of partition 1 is damaged: its FATs are too small for "
            "its clusters (\"Filesystem has 4078 clusters but only space for 339 FAT entries.\")");
}

// Images probed together, their roots listed by one run of mdir, give what each probe alone
// gives: the same layout and root listing, and the same refusal, in the words of its own run,
// for one mtools cannot read beside them.
TEST_F(DiskImageProbe, ImagesProbedTogetherGiveWhatEachGivesAlone) {
  const std::string damaged = folder.path + "/damaged.img";
  std::vector<std::string> paths = {floppy(), hard_disk({TestPartition{0x06, 8192, true}})};
  std::string error;
  ASSERT_TRUE(make_floppy_image(damaged, &error)) << error;
  patch(damaged, 22, std::string("\x01\x00", 2));
  for (const bool with_damaged : {false, true}) {
    if (with_damaged) paths.push_back(damaged);
    std::vector<DiskImageProbeUnderWay> probes(paths.size());
    std::vector<DiskImageProbeUnderWay*> begun;
    for (size_t i = 0; i < paths.size(); ++i) {
      begin_disk_image_probe(paths[i], 0, &probes[i], false);
      begun.push_back(&probes[i]);
    }
    SharedListing shared;
    start_shared_listing(begun, &shared);
    EXPECT_TRUE(shared.running);
    finish_shared_listing(&shared);
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      DiskImageLayout together;
      DiskImageLayout alone;
      std::string together_error;
      std::string alone_error;
      const bool together_accepted = end_disk_image_probe(&probes[i], &together, &together_error);
      EXPECT_EQ(together_accepted, probe_disk_image(paths[i], 0, &alone, &alone_error));
      EXPECT_EQ(together_accepted, paths[i] != damaged);
      EXPECT_EQ(together_error, alone_error);
      EXPECT_EQ(together.offset, alone.offset);
      EXPECT_EQ(together.root_listing, alone.root_listing);
      EXPECT_EQ(together.root_listing.find("Directory for ::/") != std::string::npos,
                together_accepted);
    }
  }
}

}  // namespace
}  // namespace razadaruz
