/*
 * Checks the text built for CGI.CFG and what happens when that text is written to a mapped DOS
 * drive. The contents tests work in memory: they reset the shared `settings`, fill it through
 * parse_settings, adjust single fields and compare the resulting lines. The tests on WriterTest
 * start from its `install`, call write_cgi_cfg and compare both the returned FileChange and the
 * host file, taking cgi_cfg_contents as the expected bytes. Since `settings` outlives a test, a
 * test that reads it first puts it back to a known state.
 */
#include "writers/cgi_cfg.h"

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

// CGI.CFG for the default settings with `id` as the device, `paper` and `pens`, shown as
// lines joined by '|' (each line's CR LF checked on the way).
std::string lines_for(int16_t id, const char* paper = "A", int16_t pens = 0) {
  // Parsing an empty text puts the defaults into the shared `settings`, and `install` takes a copy
  // of them. The edits below therefore stay in the copy, but a caller finds `settings` back at its
  // defaults afterwards.
  InstallSettings install{};
  settings = InstallSettings{};
  parse_settings("");
  install = settings;
  install.device_id = id;
  // Setting device_id does not bring the matching driver name along, so it is looked up here. An
  // id without an entry gets "META", and DeviceLinesOfEveryKind uses the same fallback for its
  // expected text; the two must change together.
  const DeviceEntry* entry = find_device_entry(id);
  std::snprintf(install.driver_name, sizeof install.driver_name, "%s",
                entry != nullptr ? entry->driver : "META");
  std::snprintf(install.paper_size, sizeof install.paper_size, "%s", paper);
  install.pen_count = pens;
  const std::string contents = cgi_cfg_contents(install);
  std::string lines;
  // Each pass takes the text up to the next CR LF and steps over those two bytes:
  // "FF=ON\r\nPAPER=NARROW\r\n" becomes "FF=ON|PAPER=NARROW|".
  for (size_t start = 0; start < contents.size();) {
    const size_t end = contents.find("\r\n", start);
    // Text left without a CR LF adds a mark that no expected string contains, so the comparison
    // fails and shows the last line that was well formed.
    if (end == std::string::npos) return lines + "<no line end>";
    lines += contents.substr(start, end - start) + "|";
    start = end + 2;
  }
  return lines;
}

TEST(CgiCfgContents, DeviceLinesOfEveryKind) {
  // The paper given is not always the paper written: with "A4", device 102 gives PAPER=ISOA4,
  // while 111 stays at NARROW and 202 gives PAGESIZE=A. A lower-case "a" counts as "A" for 109. An
  // empty string means that nothing may follow the common lines, even when pens are given, as for
  // 240 and 241.
  const struct {
    int16_t id;
    const char* paper;
    int16_t pens;
    const char* device_lines;  // after the three fixed lines and, for printers, FF=ON
  } cases[] = {
      {101, "A", 0, "PAPER=NARROW|"},
      {102, "A4", 0, "PAPER=ISOA4|"},
      {109, "a", 0, "PAPER=NARROW|"},
      {110, "A4", 0, "PAPER=ISOA4|"},
      {103, "A", 0, "PAPER=NARROW|RESOLUTION=120|"},
      {104, "A4", 0, "PAPER=ISOA4|RESOLUTION=120|"},
      {114, "A", 0, "PAPER=NARROW|RESOLUTION=120|"},
      {105, "A", 0, "PAPER=NARROW|RESOLUTION=180|"},
      {106, "A4", 0, "PAPER=ISOA4|RESOLUTION=180|"},
      {113, "A", 0, "PAPER=NARROW|RESOLUTION=180|"},
      {111, "A4", 0, "PAPER=NARROW|RIBBON=PROCESS|"},
      {107, "A", 0, ""},
      {108, "A", 0, ""},
      {112, "A", 0, ""},
      {115, "A", 0, ""},
      {120, "A", 0, ""},
      {201, "A", 0, ""},
      {253, "A", 0, ""},
      {258, "A", 0, ""},
      {260, "A", 0, ""},
      {202, "A4", 0, "PAGESIZE=A|"},
      {215, "A4", 0, "PAGESIZE=A|"},
      {216, "A", 2, "HP_TYPE=7220,A,2,N,N|"},
      {217, "A4", 8, "HP_TYPE=7440,A4,8,N,N|"},
      {243, "A", 1, "HP_TYPE=7440,A,1,N,N|"},
      {247, "A", 1, "HP_TYPE=7440,A,1,N,N|"},
      {218, "A", 3, "HP_TYPE=7470,A,3,N,N|"},
      {248, "A", 3, "HP_TYPE=7470,A,3,N,N|"},
      {219, "A4", 6, "HP_TYPE=7475,A4,6,N,N|"},
      {249, "A", 6, "HP_TYPE=7475,A,6,N,N|"},
      {220, "A", 4, "HP_TYPE=7550,A,4,N,N|"},
      {244, "A", 4, "HP_TYPE=7550,A,4,N,N|"},
      {222, "A", 0, "HP_TYPE=7576,A,0,N,N|"},
      {223, "A", 5, "HP_TYPE=7576,A,5,N,N|"},
      {221, "A", 7, "HP_TYPE=7580,A,7,N,N|"},
      {224, "A", 7, "HP_TYPE=7580,A,7,N,N|"},
      {228, "A", 7, "HP_TYPE=7580,A,7,N,N|"},
      {245, "A", 7, "HP_TYPE=7580,A,7,N,N|"},
      {246, "A", 7, "HP_TYPE=7580,A,7,N,N|"},
      {250, "A", 7, "HP_TYPE=7580,A,7,N,N|"},
      {252, "A", 7, "HP_TYPE=7580,A,7,N,N|"},
      {229, "A", 1, "HI_TYPE=29,A,1,N|"},
      {230, "A", 1, "HI_TYPE=40,A,1,N|"},
      {231, "A", 1, "HI_TYPE=41,A,1,N|"},
      {232, "A", 1, "HI_TYPE=42,A,1,N|"},
      {233, "A", 1, "HI_TYPE=51,A,1,N|"},
      {234, "A", 1, "HI_TYPE=51,A,1,N|"},
      {235, "A", 1, "HI_TYPE=52,A,1,N|"},
      {236, "A", 1, "HI_TYPE=52,A,1,N|"},
      {237, "A", 1, "HI_TYPE=56,A,1,N|"},
      {238, "A", 1, "HI_TYPE=61,A,1,N|"},
      {239, "A", 1, "HI_TYPE=62,A,1,N|"},
      {242, "A4", 8, "HI_TYPE=695,A4,8,N|"},
      {240, "A", 1, ""},
      {241, "A", 1, ""},
      {254, "A", 2, "RD_TYPE=980,A,2|"},
      {255, "A", 2, "RD_TYPE=990,A,2|"},
      {256, "A", 2, "RD_TYPE=2000,A,2|"},
      {257, "A4", 2, "RD_TYPE=3300,A4,2|"},
      {261, "A", 0, "VERSA=V80|"},
      {262, "A", 0, "VERSA=2552|"},
      {263, "A", 0, "VERSA=2558|"},
      {264, "A", 0, "VERSA=VERSACOLOR|"},
      {301, "A", 0, "CAMERA=BELLHOWL|BELLHOWL=3|"},
      {302, "A", 0, ""},
      {305, "A", 0, ""},
      {306, "A", 0, "CAMERA=MTXSCODL|MTXS_DEV=2,0|MTXS_CMAP=PRESET|MTXS_LUTC=3|"},
      {401, "A", 0, ""},
      {150, "A", 0, ""},
      {280, "A", 0, ""},
  };
  for (const auto& c : cases) {
    const DeviceEntry* entry = find_device_entry(c.id);
    const std::string driver = entry != nullptr ? entry->driver : "META";
    // The default port is LPT1, so no serial or flagging line is expected. For id 103 the whole
    // text is the three fixed lines, then FF=ON since 103 is below 200, then PAPER=NARROW and
    // RESOLUTION=120; for id 216 HP_TYPE follows the orientation directly.
    const std::string fixed = "PRINTER=" + driver + "|" + driver + "=LPT1|ORIENTATION=LANDSCAPE|" +
                              (c.id < 200 ? "FF=ON|" : "");
    EXPECT_EQ(lines_for(c.id, c.paper, c.pens), fixed + c.device_lines) << c.id;
  }
}

// The expected text is spelled out here, driver name and line ends included, so it depends neither
// on the device table nor on the '|' form of lines_for.
TEST(CgiCfgContents, DefaultSettingsGiveSixLines) {
  settings = InstallSettings{};
  parse_settings("");
  EXPECT_EQ(cgi_cfg_contents(settings),
            "PRINTER=EPSONLQC\r\nEPSONLQC=LPT1\r\nORIENTATION=LANDSCAPE\r\nFF=ON\r\n"
            "PAPER=NARROW\r\nRESOLUTION=180\r\n");
}

TEST(CgiCfgContents, SerialAndFlaggingLines) {
  settings = InstallSettings{};
  // One value stands on each line. The `s` suffix is needed because the text holds a NUL byte near
  // its end: a string made from the plain literal would stop there and lose the last lines.
  parse_settings(
      "C:\\LQ50\\GSS\n219\nCOM1\nPORTRAIT\nA4\n6\n6\nON\nON\nNONE\n9600\nN\n8\n1\nC\n\0\n\x01\n"s);
  EXPECT_EQ(cgi_cfg_contents(settings),
            "PRINTER=HPGLPLTR\r\nHPGLPLTR=COM1\r\nORIENTATION=PORTRAIT\r\nCOM1=9600,N,8,1\r\n"
            "FLAGGING=XONXOFF\r\nHP_TYPE=7475,A4,6,N,N\r\n");
  // The value is matched in any case: "on" still gives XONXOFF. The changes from here on build on
  // one another, so the order of the steps matters.
  std::snprintf(settings.xon_xoff, sizeof settings.xon_xoff, "on");
  EXPECT_NE(cgi_cfg_contents(settings).find("FLAGGING=XONXOFF\r\n"), std::string::npos);
  std::snprintf(settings.xon_xoff, sizeof settings.xon_xoff, "OFF");
  EXPECT_NE(cgi_cfg_contents(settings).find("FLAGGING=HARDWIRE\r\n"), std::string::npos);

  // A printer gets FF=N/A as it stands; a film recorder the serial line but no flagging.
  settings.device_id = 107;
  // Searching for the two lines as one string also checks that the form feed comes right after the
  // flagging line, which is still HARDWIRE from the step before.
  std::snprintf(settings.form_feed, sizeof settings.form_feed, "N/A");
  EXPECT_NE(cgi_cfg_contents(settings).find("FLAGGING=HARDWIRE\r\nFF=N/A\r\n"), std::string::npos);
  settings.device_id = 304;
  // All four serial values differ from the parsed 9600,N,8,1, so a value taken from the wrong
  // field or left fixed would show in COM1=75,E,7,2.
  settings.baud_rate = 75;
  settings.parity_letter = 'E';
  settings.data_bits = 7;
  settings.stop_bits = 2;
  // The driver name is still HPGLPLTR from the parsed text, since assigning device_id changes only
  // that field.
  std::snprintf(settings.driver_name, sizeof settings.driver_name, "PALETTE");
  EXPECT_EQ(cgi_cfg_contents(settings),
            "PRINTER=PALETTE\r\nPALETTE=COM1\r\nORIENTATION=PORTRAIT\r\nCOM1=75,E,7,2\r\n");
  // An output file stands in the port line like a port name.
  settings.port_is_serial = 0;
  // The port flags are set by hand along with the name. With port_is_serial at 0 the COM line must
  // go, although the baud rate and the other serial values are still filled in.
  settings.port_is_file = 1;
  std::snprintf(settings.port_name, sizeof settings.port_name, "C:\\PLOTS\\OUT.PLT");
  EXPECT_EQ(cgi_cfg_contents(settings),
            "PRINTER=PALETTE\r\nPALETTE=C:\\PLOTS\\OUT.PLT\r\nORIENTATION=PORTRAIT\r\n");
}

using WriteCgiCfgTest = WriterTest;

TEST_F(WriteCgiCfgTest, WritesIntoTheGssDirectoryAndTellsWhetherItChanged) {
  // The directory has to be there first, because the writer creates none.
  std::filesystem::create_directories(on_c("LQ50/GSS"));
  FileChange change = write_cgi_cfg(install);
  EXPECT_STREQ(change_kind_name(change.kind), "written");
  EXPECT_EQ(change.step, "CGI.CFG");
  EXPECT_EQ(change.dos_path, "C:\\LQ50\\GSS\\CGI.CFG");
  EXPECT_EQ(change.host_path, on_c("LQ50/GSS/CGI.CFG"));
  EXPECT_EQ(host_file_for_test(on_c("LQ50/GSS/CGI.CFG")), cgi_cfg_contents(install));
  EXPECT_STREQ(change_kind_name(write_cgi_cfg(install).kind), "unchanged");

  // Another device: other bytes.
  install.device_id = 216;
  // Only device_id differs, which is enough to change the device lines and so the bytes;
  // "unchanged" above came from writing equal contents.
  EXPECT_STREQ(change_kind_name(write_cgi_cfg(install).kind), "written");
  EXPECT_EQ(host_file_for_test(on_c("LQ50/GSS/CGI.CFG")), cgi_cfg_contents(install));

  // Right under a drive's root.
  std::snprintf(install.gss_dir, sizeof install.gss_dir, "C:\\");
  // The root already ends in a backslash, so the path must come out as C:\CGI.CFG with no second
  // one.
  change = write_cgi_cfg(install);
  EXPECT_EQ(change.dos_path, "C:\\CGI.CFG");
  EXPECT_EQ(host_file_for_test(on_c("CGI.CFG")), cgi_cfg_contents(install));
}

TEST_F(WriteCgiCfgTest, EveryFailureIsNotSavedWithItsReason) {
  const struct {
    const char* name;
    std::string gss_dir;
    const char* reason;  // a part of the reason
  } failures[] = {
      {"the directory is too long for the file's name", "C:\\" + std::string(189, 'D'),
       "no room for CGI.CFG"},
      {"the directory is missing: the writer makes none", "C:\\LQ50\\GSS",
       "the directory C:\\LQ50 does not exist"},
      {"a directory stands at the file's name", "C:\\BLOCKED",
       "a directory stands at C:\\BLOCKED\\CGI.CFG ("},
      {"the drive is not ready", "E:\\GSS", "not ready"},
  };
  // Writing a file below CGI.CFG makes CGI.CFG itself a directory, which is what the third case
  // runs into.
  write_host_file_for_test(on_c("BLOCKED/CGI.CFG/inside"), "");
  map_drive('E' - 'A', folder.path + "/e");  // no such folder: no disk
  // The rows share one `install` and replace only its gss_dir, so each failure comes from the
  // directory alone.
  for (const auto& failure : failures) {
    std::snprintf(install.gss_dir, sizeof install.gss_dir, "%s", failure.gss_dir.c_str());
    const FileChange change = write_cgi_cfg(install);
    EXPECT_STREQ(change_kind_name(change.kind), "failed") << failure.name;
    EXPECT_EQ(change.step, "CGI.CFG");
    EXPECT_NE(change.reason.find(failure.reason), std::string::npos)
        << failure.name << ": " << change.reason;
  }
  // The failed writes must leave the drive as it was: no missing directory made, and the directory
  // in the way not replaced.
  EXPECT_FALSE(std::filesystem::exists(on_c("LQ50")));
  EXPECT_TRUE(std::filesystem::is_directory(on_c("BLOCKED/CGI.CFG")));
  // With 188 letters the path is 3 + 188 + 1 for the backslash + 7 for CGI.CFG = 199 characters,
  // the longest that fits; one letter more makes 200.
  EXPECT_TRUE(cgi_cfg_fits(("C:\\" + std::string(188, 'D')).c_str()));
  EXPECT_FALSE(cgi_cfg_fits(("C:\\" + std::string(189, 'D')).c_str()));
}

}  // namespace
}  // namespace razadaruz
