/*
 * Checks that taking the installer's lines out of CONFIG.SYS and AUTOEXEC.BAT undoes what the
 * writers put in. Two of the tests build their text with the writers and pass it to the removal
 * functions, so a change to the form of the written lines must be matched on the removal side. The
 * other two give hand-written text to the removal alone and fix which lines it must leave. All of
 * it works on strings in memory, with no file on a drive.
 */
#include "writers/installed_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "writers/autoexec_bat.h"
#include "writers/config_sys.h"

namespace razadaruz {
namespace {

std::string installed_config(const std::string* old, const char* gss_dir = "C:\\LQ50\\GSS",
                             const char* driver = "EPSONLQC") {
  return updated_config_sys(old, gss_dir, driver, "GSSCGI.SYS");
}

// Keeps only the text that is left. The base driver's name must be the one installed_config
// writes, because the removal finds the pair by it.
std::string config_removed(const std::string& contents) {
  return config_sys_without_driver_lines(contents, "GSSCGI.SYS").contents;
}

std::string autoexec_removed(const std::string& contents) {
  // Null means the number of removed lines is not wanted.
  return autoexec_without_cgipath(contents, nullptr);
}

// Startup files as users have them, each installed over and taken out again: CR LF files that
// name neither driver nor CGIPATH come back byte for byte, the others as the writer left their
// own lines (in CR LF).
TEST(InstalledLines, RemovalUndoesTheWriters) {
  const struct {
    const char* name;
    std::string config;
    std::string autoexec;
    std::string config_after;  // empty: the original itself
    std::string autoexec_after;
  } cases[] = {
      {"CR LF files", "FILES=30\r\nBUFFERS=20\r\n", "@ECHO OFF\r\nPATH C:\\DOS\r\n", "", ""},
      {"empty files", "", "", "", ""},
      {"the user's own lines with blanks and odd case kept as they are",
       "  files = 30\r\nDEVICE=C:\\DOS\\ANSI.SYS\r\nrem GSS comes next\r\n",
       "@echo off\r\n\r\nprompt $p$g\r\n", "", ""},
      {"line feeds alone", "FILES=30\nBUFFERS=20\n", "@ECHO OFF\nPATH C:\\DOS\n",
       "FILES=30\r\nBUFFERS=20\r\n", "@ECHO OFF\r\nPATH C:\\DOS\r\n"},
      {"carriage returns alone", "FILES=30\rBUFFERS=20\r", "@ECHO OFF\rVER\r",
       "FILES=30\r\nBUFFERS=20\r\n", "@ECHO OFF\r\nVER\r\n"},
      {"an older installation's pair and CGIPATH between the user's lines",
       "FILES=30\r\nDEVICE=D:\\OLD\\HPGLPLTR.SYS\r\nDEVICE=D:\\OLD\\GSSCGI.SYS "
       "/T\r\nLASTDRIVE=Z\r\n",
       "@ECHO OFF\r\nSET CGIPATH=D:\\OLD\r\nWIN\r\n", "FILES=30\r\nLASTDRIVE=Z\r\n",
       "@ECHO OFF\r\nWIN\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With the older installation, the writer puts the new pair where the D:\OLD pair stood,
    // between FILES=30 and LASTDRIVE=Z. The old pair is gone by then, so removal leaves those two
    // lines and cannot bring the original back.
    const std::string config = installed_config(&c.config);
    const std::string autoexec = updated_autoexec(&c.autoexec, "C:\\LQ50\\GSS");
    // Without this, a writer that added nothing would let the comparisons below pass with nothing
    // to remove.
    ASSERT_NE(config, c.config);
    // Since an empty expectation stands for the original, this table cannot express a file with
    // contents that should end up empty.
    EXPECT_EQ(config_removed(config), c.config_after.empty() ? c.config : c.config_after);
    EXPECT_EQ(autoexec_removed(autoexec), c.autoexec_after.empty() ? c.autoexec : c.autoexec_after);
    // A second removal finds nothing more of the installer's.
    EXPECT_EQ(config_removed(config_removed(config)), config_removed(config));
    EXPECT_EQ(autoexec_removed(autoexec_removed(autoexec)), autoexec_removed(autoexec));
  }
  // New files keep what the writers made beside the installation's lines.
  EXPECT_EQ(config_removed(installed_config(nullptr)), "FILES=20\r\nBUFFERS=20\r\n");
  // The CGIPATH setting is all that a new AUTOEXEC.BAT holds, so nothing is left.
  EXPECT_EQ(autoexec_removed(updated_autoexec(nullptr, "C:\\GSS")), "");
}

TEST(InstalledLines, TellsWhatTheRemovedLinesNamed) {
  const std::string before = "FILES=30\r\n";
  const std::string once = installed_config(&before);
  // A second installation with another device and directory puts its pair in the same place.
  const std::string twice = installed_config(&once, "d:\\plot", "CALPLOT");
  // Here `twice` is FILES=30, then the CALPLOT.SYS and GSSCGI.SYS lines in d:\plot. Had the second
  // installation added a pair instead of replacing the first, the C:\LQ50\GSS lines would still
  // stand in the contents.
  const DriverLinesRemoval removal = config_sys_without_driver_lines(twice, "GSSCGI.SYS");
  EXPECT_TRUE(removal.removed);
  EXPECT_EQ(removal.contents, before);
  // The directory comes back in the case it was written in and without the backslash that joined
  // it to the file name.
  EXPECT_EQ(removal.directory, "d:\\plot");
  EXPECT_EQ(removal.base_driver, "GSSCGI.SYS");
  EXPECT_EQ(removal.device_driver, "CALPLOT.SYS");
  const DriverLinesRemoval root =
      config_sys_without_driver_lines(installed_config(&before, "C:\\"), "GSSCGI.SYS");
  EXPECT_EQ(root.directory, "C:\\");
  EXPECT_EQ(root.device_driver, "EPSONLQC.SYS");
  EXPECT_EQ(root.contents, before);
}

// The writer puts the device driver's line ahead of the base driver's, so even in an empty file
// the base driver's line comes second; that is why a match on the first line is left alone. The
// line before a match goes with it only when it is a DEVICE line for the same directory, compared
// without regard to case: C:\H\Y.SYS goes with c:\h\gsscgi.sys.
TEST(InstalledLines, LeavesLinesTheInstallerDidNotPut) {
  const struct {
    const char* name;
    std::string contents;
    std::string after;
  } cases[] = {
      {"the first line is never the installer's", "DEVICE=C:\\GSS\\GSSCGI.SYS /T\r\nX\r\n",
       "DEVICE=C:\\GSS\\GSSCGI.SYS /T\r\nX\r\n"},
      {"a mention that loads nothing", "A\r\nREM C:\\GSS\\GSSCGI.SYS\r\n",
       "A\r\nREM C:\\GSS\\GSSCGI.SYS\r\n"},
      {"a path that is not full", "A\r\nDEVICE=GSSCGI.SYS /T\r\n", "A\r\nDEVICE=GSSCGI.SYS /T\r\n"},
      {"a driver of another directory stays",
       "A\r\nDEVICE=C:\\DOS\\X.SYS\r\nDEVICE=C:\\G\\GSSCGI.SYS\r\n",
       "A\r\nDEVICE=C:\\DOS\\X.SYS\r\n"},
      {"a line before that is not a DEVICE line stays",
       "A\r\nREM C:\\G\\X.SYS\r\nDEVICE=C:\\G\\GSSCGI.SYS\r\n", "A\r\nREM C:\\G\\X.SYS\r\n"},
      {"only the last loading line and its driver go",
       "A\r\nDEVICE=C:\\G\\X.SYS\r\nDEVICE=C:\\G\\GSSCGI.SYS\r\nB\r\nDEVICE=C:\\H\\Y.SYS\r\ndevice "
       "= "
       "c:\\h\\gsscgi.sys /t\r\nC",
       "A\r\nDEVICE=C:\\G\\X.SYS\r\nDEVICE=C:\\G\\GSSCGI.SYS\r\nB\r\nC"},
      {"a last line without a line end goes whole",
       "A\r\nDEVICE=C:\\G\\X.SYS\r\nDEVICE=C:\\G\\GSSCGI.SYS", "A\r\n"},
      {"the bytes after an end-of-file mark stay",
       "A\r\nDEVICE=C:\\G\\X.SYS\r\nDEVICE=C:\\G\\GSSCGI.SYS\r\n\x1A"
       "DEVICE=C:\\G\\GSSCGI.SYS\r\n",
       "A\r\n\x1A"
       "DEVICE=C:\\G\\GSSCGI.SYS\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(config_removed(c.contents), c.after) << c.name;
  // When no line loads the base driver, the flag tells the caller that there was nothing to take
  // out.
  EXPECT_FALSE(config_sys_without_driver_lines("A\r\nB\r\n", "GSSCGI.SYS").removed);
}

// Removal is narrower than the writer, which drops any line that mentions CGIPATH. Here the ECHO
// and REM lines stay, and so do SETCGIPATH and CGIPATHS, which are other words.
TEST(InstalledLines, AutoexecLosesOnlyTheLinesThatSetCgipath) {
  int removed = 0;
  EXPECT_EQ(autoexec_without_cgipath("SET CGIPATH=C:\\A\r\n@ set  cgipath = x\r\n"
                                     "ECHO %CGIPATH%\r\nSETCGIPATH=1\r\nREM SET CGIPATH=\r\n"
                                     "SET CGIPATHS=1\r\nset cgipath=last",
                                     &removed),
            "ECHO %CGIPATH%\r\nSETCGIPATH=1\r\nREM SET CGIPATH=\r\nSET CGIPATHS=1\r\n");
  // The three are the plain setting, the one with @ and extra blanks, and the last one, which has
  // no line end.
  EXPECT_EQ(removed, 3);
  EXPECT_EQ(autoexec_without_cgipath("A\r\nB", &removed), "A\r\nB");
  // The variable still held 3 from the call before, so this also shows that the count is set
  // afresh and not added to.
  EXPECT_EQ(removed, 0);
}

}  // namespace
}  // namespace razadaruz
