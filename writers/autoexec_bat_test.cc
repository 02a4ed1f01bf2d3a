#include "writers/autoexec_bat.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dos_drives.h"
#include "settings/install_settings.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

const std::string setting = "SET CGIPATH=C:\\LQ50\\GSS";

TEST(UpdatedAutoexec, NewAndRewrittenFiles) {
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
  EXPECT_EQ(updated_autoexec(nullptr, "C:\\LQ50\\GSS").size(), 23u);
  EXPECT_EQ(updated_autoexec(nullptr, "C:\\"), "SET CGIPATH=C:\\");
  const std::string once = updated_autoexec(nullptr, "D:\\G");
  const std::string twice = updated_autoexec(&once, "D:\\G");
  EXPECT_EQ(updated_autoexec(&twice, "D:\\G"), twice);
}

class UpdateAutoexecTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    parse_settings("");
  }
};

TEST_F(UpdateAutoexecTest, ReplacesTheFileOrWritesANewOne) {
  update_autoexec();
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.BAT")), setting);
  write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  update_autoexec();
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.BAT")), setting + "\r\nPATH C:\\DOS\r\n");
  EXPECT_FALSE(std::filesystem::exists(host('C', "ZQGSSCGI.TMP")));
  EXPECT_TRUE(scripted_waits().empty());
}

TEST_F(UpdateAutoexecTest, AFileNotSavedIsReportedAndTheOldOneStaysWhole) {
  write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "PATH C:\\DOS\r\n");
  write_host_file_for_test(host('C', "zqgsscgi.tmp/inside"), "");
  update_autoexec();
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.BAT")), "PATH C:\\DOS\r\n");
  ASSERT_EQ(scripted_waits().size(), 2u);
  EXPECT_EQ(scripted_waits()[0].status_line, "AUTOEXEC.BAT file not saved.");
  EXPECT_EQ(scripted_waits()[0].kind, ScriptedWait::beep);
  EXPECT_EQ(scripted_waits()[1].ms, 2000);
}

}  // namespace
}  // namespace razadaruz
