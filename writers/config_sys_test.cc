/*
 * Checks how CONFIG.SYS gets the two DEVICE lines, first as text in memory and then as a file on a
 * mapped boot drive. The `update` helper runs updated_config_sys with a fixed base driver, and
 * most expectations are the kept old lines around the shared `pair`. The tests on WriterTest call
 * update_config_sys and look at the returned FileChange as well as the host's files.
 */
#include "writers/config_sys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "drives/dos_drives.h"
#include "settings/install_settings.h"
#include "tests/temporary_folder.h"
#include "writers/writer_test_drives.h"

namespace razadaruz {
namespace {

using namespace std::string_literals;

// The device's driver comes first and the base driver second; replacement relies on this order, as
// it looks for the base driver and takes the line before it too. The text matches the default
// arguments of `update` and the fixture's `install`, so all of these must agree.
const std::string pair =
    "DEVICE=C:\\LQ50\\GSS\\EPSONLQC.SYS\r\nDEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\r\n";

std::string update(const std::string* old, const char* gss_dir = "C:\\LQ50\\GSS",
                   const char* driver = "EPSONLQC") {
  return updated_config_sys(old, gss_dir, driver, "GSSCGI.SYS");
}

TEST(UpdatedConfigSys, NewAndRewrittenFiles) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"no mention: the pair is appended, every line kept in its case",
       "files=30\r\nRem Keep Me\r\n", "files=30\r\nRem Keep Me\r\n" + pair},
      {"an earlier pair is replaced in place",
       "FILES=20\r\nDEVICE=D:\\OLD\\HPGLPLTR.SYS\r\nDEVICE=D:\\OLD\\GSSCGI.SYS "
       "/T\r\nLASTDRIVE=Z\r\n",
       "FILES=20\r\n" + pair + "LASTDRIVE=Z\r\n"},
      {"matched in any case", "A\r\nB\r\ndevice=c:\\old\\gsscgi.sys /t\r\n", "A\r\n" + pair},
      {"the first line is never examined", "DEVICE=C:\\X\\GSSCGI.SYS /T\r\n",
       "DEVICE=C:\\X\\GSSCGI.SYS /T\r\n" + pair},
      {"a match on the second line replaces the first", "BUFFERS=9\r\nGSSCGI.SYS\r\nLAST\r\n",
       pair + "LAST\r\n"},
      {"only the last of two matches and the line before it",
       "X\r\nY GSSCGI.SYS\r\nZ\r\nW\r\nV GSSCGI.SYS\r\n", "X\r\nY GSSCGI.SYS\r\nZ\r\n" + pair},
      {"an empty file gets just the pair", "", pair},
      {"line feeds alone come out as CR LF", "A\nB\n", "A\r\nB\r\n" + pair},
      {"an end-of-file mark ends the content",
       "A\r\n\x1A"
       "DEVICE=GSSCGI.SYS\r\n",
       "A\r\n" + pair},
      {"a last line without a line end is ended before the pair", "A\r\nB", "A\r\nB\r\n" + pair},
      {"a replaced last line without a line end", "A\r\nB\r\nGSSCGI.SYS", "A\r\n" + pair},
      {"a long line naming the driver far in is one line",
       "A\r\nB\r\n" + std::string(250, 'x') + " GSSCGI.SYS\r\nC\r\n", "A\r\n" + pair + "C\r\n"},
      {"carriage returns alone end lines: the old pair is found and replaced",
       "FILES=20\rDEVICE=C:\\OLD\\HPGLPLTR.SYS\rDEVICE=C:\\OLD\\GSSCGI.SYS /T\rBUFFERS=9\r",
       "FILES=20\r\n" + pair + "BUFFERS=9\r\n"},
      {"mixed line ends, the pair after a line ended by CR alone", "A\nB\rC\r\nGSSCGI.SYS\rD",
       "A\r\nB\r\n" + pair + "D"},
      {"a line ended by CR alone is the first line", "GSSCGI.SYS\rX", "GSSCGI.SYS\r\nX\r\n" + pair},
      {"a carriage return right before the end-of-file mark ends the last line",
       "A\rB\r\x1A"
       "C",
       "A\r\nB\r\n" + pair},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update(&c.before), c.after) << c.name;
  // No file and an empty file differ: null gives the FILES and BUFFERS lines before the pair, an
  // empty text only the pair.
  EXPECT_EQ(update(nullptr), "FILES=20\r\nBUFFERS=20\r\n" + pair);
}

TEST(UpdatedConfigSys, ARootDirectoryHasNoDoubledBackslash) {
  EXPECT_EQ(update(nullptr, "C:\\"),
            "FILES=20\r\nBUFFERS=20\r\nDEVICE=C:\\EPSONLQC.SYS\r\nDEVICE=C:\\GSSCGI.SYS /T\r\n");
  // The old text already holds what these arguments produce, so getting it back unchanged shows
  // both the single backslash and the replacement in place.
  const std::string old = "A\r\nDEVICE=D:\\CALPLOT.SYS\r\nDEVICE=D:\\GSSCGI.SYS /T\r\n";
  EXPECT_EQ(update(&old, "D:\\", "CALPLOT"), old);
}

TEST(UpdatedConfigSys, UpdatingTwiceChangesNothingMore) {
  const std::string old = "FILES=40\r\nSHELL=C:\\COMMAND.COM\r\n";
  const std::string once = update(&old);
  EXPECT_EQ(update(&once), once);
}

using UpdateConfigSysTest = WriterTest;

TEST_F(UpdateConfigSysTest, WritesTheFileAndTellsWhetherItChanged) {
  // The lower-case name checks that the writer finds a file whatever case the host gave its name.
  write_host_file_for_test(on_c("config.sys"), "FILES=30\r\n");
  FileChange change = update_config_sys(install);
  EXPECT_STREQ(change_kind_name(change.kind), "written");
  EXPECT_EQ(change.step, "CONFIG.SYS");
  EXPECT_EQ(change.dos_path, "C:\\CONFIG.SYS");
  EXPECT_EQ(change.host_path, on_c("config.sys"));  // the name the host gave it is kept
  EXPECT_EQ(host_file_for_test(on_c("config.sys")), "FILES=30\r\n" + pair);
  // On a host that tells case apart, this shows that no second file was made beside config.sys;
  // the next check shows that the temporary file is gone.
  EXPECT_FALSE(std::filesystem::exists(on_c("CONFIG.SYS")));
  EXPECT_FALSE(std::filesystem::exists(on_c("ZQGSSCGI.TMP")));

  // The same settings again: the same bytes.
  change = update_config_sys(install);
  EXPECT_STREQ(change_kind_name(change.kind), "unchanged");
  EXPECT_EQ(host_file_for_test(on_c("config.sys")), "FILES=30\r\n" + pair);

  // Another boot drive, with no CONFIG.SYS yet.
  std::filesystem::create_directories(folder.path + "/d");
  // Drives are numbered from 0 for A, so D is 3. The folder is made beforehand, so the drive has a
  // disk.
  map_drive('D' - 'A', folder.path + "/d");
  // Only the boot drive moves. The GSS directory stays on C, so the new file on D still holds the
  // same pair.
  install.boot_drive = 'D';
  change = update_config_sys(install);
  EXPECT_STREQ(change_kind_name(change.kind), "written");
  EXPECT_EQ(change.dos_path, "D:\\CONFIG.SYS");
  EXPECT_EQ(host_file_for_test(folder.path + "/d/CONFIG.SYS"), "FILES=20\r\nBUFFERS=20\r\n" + pair);
}

}  // namespace
}  // namespace razadaruz
