#include "files/file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "console/screen.h"
#include "platform/dos_drives.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string driver_bytes = "MZ\x00\x1A\r\n\n\r\x1A\xFF tail"s;

class FileCopyTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    map_test_drive('A', true);
    write_host_file_for_test(host('A', "GSSCGI.SYS"), driver_bytes);
    fs::create_directories(host('C', "GSS"));
    put_text("Copying GSSCGI.SYS from A:\\ to C:\\GSS\r\n");
  }

  // Copies A:\GSSCGI.SYS to C:\GSS\GSSCGI.SYS on `keys`, which must end the copy.
  int copy(const std::string& keys, const char* source = "A:\\GSSCGI.SYS",
           const char* destination = "C:\\GSS\\GSSCGI.SYS") {
    script_keys(keys);
    const int result = copy_file(destination, source);
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(current_attribute(), normal_attribute);
    EXPECT_EQ(current_drive(), 'C' - 'A');
    EXPECT_EQ(screen_row_trimmed(25), "Press a key to continue.");
    return result;
  }
};

TEST_F(FileCopyTest, AMissingDestinationIsCopiedByteForByte) {
  EXPECT_EQ(copy("x"), 1);
  EXPECT_EQ(host_file_for_test(host('C', "GSS/GSSCGI.SYS")), driver_bytes);
  EXPECT_EQ(screen_row_trimmed(2), "");
  EXPECT_EQ(screen_row_trimmed(3), "");
  EXPECT_EQ(screen_row_trimmed(4), "A:\\GSSCGI.SYS was copied to C:\\GSS\\GSSCGI.SYS");
  EXPECT_EQ(screen_attribute(1, 4), highlight_attribute);
  EXPECT_EQ(screen_attribute(1, 25), highlight_attribute);
  EXPECT_EQ(screen_attribute(30, 25), normal_attribute);
  EXPECT_TRUE(scripted_waits().empty());
  // Nothing but the copy is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(host('C', "GSS")), fs::directory_iterator()), 1);
}

TEST_F(FileCopyTest, AnExistingDestinationIsReplacedOnlyOnYesOrEnter) {
  const struct {
    std::string answer;
    int copied;
  } answers[] = {
      {"Y", 1},         {"y", 1},
      {keys::enter, 1}, {"N", 0},
      {"0", 0},         {keys::f1, 0},
      {keys::f7, 0},    {" " + keys::escape + keys::up + "n", 0},  // Space is no answer here
  };
  for (const auto& a : answers) {
    reset_scripted_machine();
    write_host_file_for_test(host('C', "GSS/GSSCGI.SYS"), "old");
    put_text("Copying\r\n");
    EXPECT_EQ(copy(a.answer + "k"), a.copied) << a.answer;
    EXPECT_EQ(host_file_for_test(host('C', "GSS/GSSCGI.SYS")), a.copied ? driver_bytes : "old");
    EXPECT_EQ(screen_row_trimmed(2), "");
    EXPECT_EQ(screen_row_trimmed(3), "C:\\GSS\\GSSCGI.SYS already exists, overwrite it? Yes");
    EXPECT_EQ(screen_row_trimmed(6), a.copied
                                         ? "A:\\GSSCGI.SYS was copied to C:\\GSS\\GSSCGI.SYS"
                                         : "A:\\GSSCGI.SYS was not copied to C:\\GSS\\GSSCGI.SYS");
  }
}

TEST_F(FileCopyTest, AMissingSourceIsReportedWithoutTouchingTheDestinationDrive) {
  map_test_drive('E', false);  // would ask for a disk if it were tried
  EXPECT_EQ(copy("q", "A:\\HPGLPLTR.SYS", "E:\\HPGLPLTR.SYS"), 0);
  EXPECT_EQ(screen_row_trimmed(3), "Could not find A:\\HPGLPLTR.SYS");
  EXPECT_EQ(screen_row_trimmed(4), "Check that you have specified the right disk to copy from.");
  EXPECT_EQ(screen_row_trimmed(7), "A:\\HPGLPLTR.SYS was not copied to E:\\HPGLPLTR.SYS");
  EXPECT_EQ(screen_attribute(1, 4), highlight_attribute);
  EXPECT_TRUE(scripted_waits().empty());
}

TEST_F(FileCopyTest, OtherRefusals) {
  const struct {
    const char* name;
    const char* source;
    const char* destination;
    std::string keys;
    int report_row;
    std::string report;
  } cases[] = {
      {"the destination drive has no disk and the user cancels", "A:\\GSSCGI.SYS", "E:\\GSSCGI.SYS",
       "2", 0, ""},
      {"the destination folder does not exist", "A:\\GSSCGI.SYS", "C:\\NONE\\GSSCGI.SYS", "", 3,
       "Could not create C:\\NONE\\GSSCGI.SYS"},
      {"source and destination are one file", "A:\\GSSCGI.SYS", "a:\\gsscgi.sys", "", 3,
       "Source and destination are the same file."},
  };
  map_test_drive('E', false);
  for (const auto& c : cases) {
    reset_scripted_machine();
    put_text("Copying\r\n");
    EXPECT_EQ(copy(c.keys + "k", c.source, c.destination), 0) << c.name;
    if (c.report_row != 0) {
      EXPECT_EQ(screen_row_trimmed(c.report_row), c.report) << c.name;
    }
    EXPECT_NE(screen_picture().find("was not copied to"), std::string::npos) << c.name;
  }
  EXPECT_EQ(host_file_for_test(host('A', "GSSCGI.SYS")), driver_bytes);
  EXPECT_FALSE(fs::exists(host('C', "NONE")));
}

TEST_F(FileCopyTest, EmptyAndLargeFilesAreCopiedWhole) {
  write_host_file_for_test(host('A', "EMPTY.SYS"), "");
  EXPECT_EQ(copy("k", "A:\\EMPTY.SYS", "C:\\GSS\\EMPTY.SYS"), 1);
  EXPECT_EQ(host_file_for_test(host('C', "GSS/EMPTY.SYS")), "");

  std::mt19937 random(7);
  std::string large(3 * 1024 * 1024 + 17, '\0');
  for (char& c : large)
    c = static_cast<char>(random());
  write_host_file_for_test(host('A', "LARGE.SYS"), large);
  reset_scripted_machine();
  EXPECT_EQ(copy("k", "A:\\LARGE.SYS", "C:\\GSS\\LARGE.SYS"), 1);
  EXPECT_TRUE(host_file_for_test(host('C', "GSS/LARGE.SYS")) == large);
}

TEST_F(FileCopyTest, OnlyAKeyWithAValueContinues) {
  for (const std::string& key : {std::string(" "), std::string("a"), keys::enter, keys::f1}) {
    reset_scripted_machine();
    fs::remove(host('C', "GSS/GSSCGI.SYS"));
    EXPECT_EQ(copy(keys::up + keys::home + keys::f2 + key), 1);
  }
}

}  // namespace
}  // namespace razadaruz
