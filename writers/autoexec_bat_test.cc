/*
 * Checks the AUTOEXEC.BAT update at two levels: as a change of text through updated_autoexec, and
 * as a file on a test drive through update_autoexec. The table pairs old contents with the exact
 * bytes expected, including line ends and the end-of-file mark. The file test updates one file
 * several times, so its steps depend on their order.
 */
#include "writers/autoexec_bat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/install_settings.h"
#include "tests/temporary_folder.h"
#include "writers/writer_test_drives.h"

namespace razadaruz {
namespace {

// The file test expects this line too, so the fixture's gss_dir has to be the same directory as
// the one passed in the table test.
const std::string setting = "SET CGIPATH=C:\\LQ50\\GSS";

TEST(UpdatedAutoexec, NewAndRewrittenFiles) {
  // Two literals are split after \x1A because a hex escape takes in every hex digit that follows,
  // and the next letters, B and D, are such digits.
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"the setting goes first, an old one anywhere is dropped",
       "@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\nrem x\r\nSET CGIPATH=C:\\OLD\r\nWIN\r\n",
       setting + "\r\n@ECHO OFF\r\nPROMPT $P$G\r\nPATH C:\\DOS\r\nrem x\r\nWIN\r\n"},
      {"every mention in any case is dropped",
       "echo %cgipath%\r\nREM CGIPATH set by setup\r\nKEEP\r\nset CgiPath=x\r\n",
       setting + "\r\nKEEP\r\n"},
      {"an empty file gets the setting with its line end", "", setting + "\r\n"},
      {"a new file updated again", setting, setting + "\r\n"},
      {"line feeds alone come out as CR LF", "A\nB\n", setting + "\r\nA\r\nB\r\n"},
      {"an end-of-file mark ends the content",
       "A\r\n\x1A"
       "B\r\n",
       setting + "\r\nA\r\n"},
      {"a last line without a line end stays so", "A\r\nB", setting + "\r\nA\r\nB"},
      {"carriage returns alone end lines", "@ECHO OFF\rSET CGIPATH=C:\\OLD\rVER\r",
       setting + "\r\n@ECHO OFF\r\nVER\r\n"},
      {"mixed line ends, a carriage return right before the end-of-file mark",
       "A\nB\rcgipath\r\nC\r\x1A"
       "D",
       setting + "\r\nA\r\nB\r\nC\r\n"},
      {"a long line naming CGIPATH far in is dropped whole",
       std::string(300, 'y') + " CGIPATH\r\nZ\r\n", setting + "\r\nZ\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updated_autoexec(&c.before, "C:\\LQ50\\GSS"), c.after) << c.name;
  }
  EXPECT_EQ(updated_autoexec(nullptr, "C:\\LQ50\\GSS"), setting);
  // "SET CGIPATH=" has 12 characters and the directory 11, so 23 leaves no room for a line end.
  EXPECT_EQ(updated_autoexec(nullptr, "C:\\LQ50\\GSS").size(), 23u);
  EXPECT_EQ(updated_autoexec(nullptr, "C:\\"), "SET CGIPATH=C:\\");
  // The first result has no line end and the second gains one. From then on the old setting is
  // dropped and the same line put in front, so a third update changes nothing.
  const std::string once = updated_autoexec(nullptr, "D:\\G");
  const std::string twice = updated_autoexec(&once, "D:\\G");
  EXPECT_EQ(updated_autoexec(&twice, "D:\\G"), twice);
}

using UpdateAutoexecTest = WriterTest;

TEST_F(UpdateAutoexecTest, WritesTheFileAndTellsWhetherItChanged) {
  FileChange change = update_autoexec(install);
  EXPECT_STREQ(change_kind_name(change.kind), "written");
  EXPECT_EQ(change.step, "AUTOEXEC.BAT");
  EXPECT_EQ(change.dos_path, "C:\\AUTOEXEC.BAT");
  EXPECT_EQ(change.host_path, on_c("AUTOEXEC.BAT"));
  EXPECT_EQ(host_file_for_test(on_c("AUTOEXEC.BAT")), setting);

  // A new file is rewritten once with its line end, and stays so after.
  EXPECT_STREQ(change_kind_name(update_autoexec(install).kind), "written");
  EXPECT_EQ(host_file_for_test(on_c("AUTOEXEC.BAT")), setting + "\r\n");
  EXPECT_STREQ(change_kind_name(update_autoexec(install).kind), "unchanged");

  write_host_file_for_test(on_c("AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  EXPECT_STREQ(change_kind_name(update_autoexec(install).kind), "written");
  EXPECT_EQ(host_file_for_test(on_c("AUTOEXEC.BAT")), setting + "\r\nPATH C:\\DOS\r\n");
  // The file is replaced through a temporary one, which must be gone afterwards.
  EXPECT_FALSE(std::filesystem::exists(on_c("ZQGSSCGI.TMP")));
}

}  // namespace
}  // namespace razadaruz
