#include "drives/overlay_folder_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "drives/dos_drives_test_fixture.h"

namespace razadaruz {
namespace {

// C: is the fixture's folder under the overlay folder "ovl", mapped as set_up_drives maps the
// overlay an emulator's set-up gives.
class OverlayDriveTest : public DosDrivesTest {
 protected:
  void SetUp() override {
    DosDrivesTest::SetUp();
    fs::create_directories(overlay());
    DriveSpecs given{};
    given.any = true;
    given.paths[drive_c] = c_folder();
    given.overlays[drive_c] = overlay();
    std::string error;
    ASSERT_TRUE(set_up_drives(given, root, &error)) << error;
    raised.clear();
  }
  std::string overlay() const { return root + "/ovl"; }
};

TEST_F(OverlayDriveTest, ReadsTheOverlayFirstAndWritesOnlyIntoIt) {
  // Beneath only: read from beneath.
  std::string read;
  ASSERT_TRUE(read_whole_dos_file("C:\\LQ50\\CGI.CFG", &read));
  EXPECT_EQ(read, "DRIVER=A\r\n");
  // In both: the overlay's copy is the one DOS sees.
  write_host(overlay() + "/CONFIG.SYS", "FILES=40\r\n");
  ASSERT_TRUE(read_whole_dos_file("C:\\CONFIG.SYS", &read));
  EXPECT_EQ(read, "FILES=40\r\n");

  // The host path of a file beneath is where it would be written: in the overlay.
  EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), overlay() + "/lq50/cgi.cfg");
  // A file beneath is written into the overlay, under the names it has beneath; the folder
  // beneath keeps what it had.
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\CGI.CFG", "DRIVER=B\r\n", nullptr));
  EXPECT_EQ(read_host(overlay() + "/lq50/cgi.cfg"), "DRIVER=B\r\n");
  EXPECT_EQ(read_host(c("lq50/cgi.cfg")), "DRIVER=A\r\n");
  ASSERT_TRUE(read_whole_dos_file("C:\\LQ50\\CGI.CFG", &read));
  EXPECT_EQ(read, "DRIVER=B\r\n");
  // A new directory and file, into a directory that is only beneath.
  ASSERT_TRUE(make_directory("C:\\LQ50\\GSS\\NEW"));
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\GSS\\NEW\\A.TXT", "A", nullptr));
  EXPECT_EQ(read_host(overlay() + "/lq50/gss/NEW/A.TXT"), "A");
  EXPECT_FALSE(fs::exists(c("lq50/gss/NEW")));
  ASSERT_TRUE(create_empty_dos_file("C:\\AUTOEXEC.BAT"));
  EXPECT_TRUE(fs::exists(overlay() + "/AUTOEXEC.BAT"));
  EXPECT_FALSE(fs::exists(c("AUTOEXEC.BAT")));
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"cgi.cfg", "gss"}));
  EXPECT_TRUE(entries_of(c("lq50/gss")).empty());
  // The directory beneath and the one made above are one directory to DOS.
  ASSERT_TRUE(change_directory("C:\\LQ50\\GSS\\NEW"));
  EXPECT_TRUE(dos_file_exists("A.TXT"));
  EXPECT_TRUE(dos_file_exists("..\\..\\CGI.CFG"));
  EXPECT_TRUE(raised.empty());
}

TEST_F(OverlayDriveTest, MappingTheLetterAgainEndsTheOverlay) {
  EXPECT_TRUE(is_overlay_drive(drive_c));
  EXPECT_EQ(overlay_base(drive_c), c_folder());
  map_drive(drive_c, c_folder());
  EXPECT_FALSE(is_overlay_drive(drive_c));
  ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "FILES=30\r\n", nullptr));
  EXPECT_EQ(read_host(c("config.sys")), "FILES=30\r\n");
  EXPECT_TRUE(entries_of(overlay()).empty());
}

TEST_F(OverlayDriveTest, RemovesOnlyWhatTheOverlayHolds) {
  fs::create_directories(overlay() + "/GSS");
  write_host(overlay() + "/GSS/GSSCGI.SYS", "driver");
  EXPECT_TRUE(remove_dos_file("C:\\GSS\\GSSCGI.SYS"));
  EXPECT_TRUE(remove_empty_dos_directory("C:\\GSS"));
  EXPECT_FALSE(fs::exists(overlay() + "/GSS"));
  // What lies beneath is never changed: it cannot go.
  errno = 0;
  EXPECT_FALSE(remove_dos_file("C:\\LQ50\\CGI.CFG"));
  EXPECT_EQ(errno, EROFS);
  EXPECT_TRUE(fs::exists(c("lq50/cgi.cfg")));
  // A directory holds what either side holds.
  fs::create_directories(overlay() + "/lq50");
  write_host(overlay() + "/lq50/NEW.TXT", "n");
  std::vector<std::string> names;
  ASSERT_TRUE(list_dos_directory("C:\\LQ50", &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"NEW.TXT", "cgi.cfg", "gss"}));
}

}  // namespace
}  // namespace razadaruz
