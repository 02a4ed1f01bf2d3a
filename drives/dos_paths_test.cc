/*
 * Runs DOS path lookups through the drive operations on real host folders, then checks which host
 * entry was reached, what the folders hold afterwards and how many listings it took. A path is
 * first taken apart with ".." applied, then resolved level by level, the upper-case name being
 * tried before a folder is listed for a match without regard to case. The tests therefore make
 * host entries in chosen spellings, call an operation with a DOS spelling and look at the host
 * side directly. The listing counter is never reset, so its readings are compared as differences.
 * Each test ends by checking that `raised` is empty, since a missing or refused name is an answer
 * and not a disk failure.
 */
#include "drives/dos_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drives/dos_drives_test_fixture.h"

namespace razadaruz {
namespace {

TEST_F(DosDrivesTest, LooksNamesUpInUpperCaseWithoutRegardToCaseExactMatchFirst) {
  // The two names differ from the first byte on: "G" is 0x47 and "g" is 0x67, so Gss comes first.
  // Having both needs a host file system that tells case apart.
  fs::create_directory(c("Gss"));
  fs::create_directory(c("gSS"));
  const struct {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\LQ50\\CGI.CFG", c("lq50/cgi.cfg")},
      {"c:\\Lq50\\gss", c("lq50/gss")},
      {"C:\\GSS", c("Gss")},  // no upper-case name: the first in byte order
      {"C:\\gSS", c("Gss")},  // however it is spelled
      {"C:\\gss", c("Gss")},
      {"C:\\lq50\\new\\more.cfg", c("lq50/NEW/MORE.CFG")},  // missing levels in upper case
      {"C:\\\\LQ50\\.\\\\GSS\\", c("lq50/gss")},            // empty levels and "." skipped
      {"C:\\", c_folder()},
      {"C:", c_folder()},
  };
  for (const auto& each : cases)
    EXPECT_EQ(host_of(each.dos), each.host) << each.dos;
  fs::create_directory(c("GSS"));
  for (const char* spelling : {"C:\\GSS", "C:\\gSS", "c:\\Gss"})
    EXPECT_EQ(host_of(spelling), c("GSS")) << "the upper-case name wins: " << spelling;

  std::string contents;
  ASSERT_TRUE(read_whole_dos_file("c:\\lq50\\Cgi.Cfg", &contents));
  EXPECT_EQ(contents, "DRIVER=A\r\n");
  ASSERT_TRUE(make_directory("C:\\lq50\\Drivers"));
  // The new directory takes its upper-case name, while the lq50 around it and the entries already
  // there keep their host spelling.
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"DRIVERS", "cgi.cfg", "gss"}));
  EXPECT_FALSE(make_directory("C:\\LQ50\\GSS")) << "it exists already";
  // Two levels are missing here, and a directory is made only where its parent exists; the check
  // on NEW below shows that no parent was made on the way.
  EXPECT_FALSE(make_directory("C:\\NEW\\SUB")) << "its parent is missing";
  EXPECT_FALSE(make_directory("C:\\LQ50\\CGI.CFG\\SUB")) << "its parent is a file";
  EXPECT_FALSE(fs::exists(c("NEW")));
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, AnUpperCaseNameIsFoundWithoutAListingAndAScopeListsEachFolderOnce) {
  fs::create_directories(c("GSS"));
  write_host(c("GSS/DRV.SYS"), "x");
  unsigned long before = host_folder_listings();
  EXPECT_EQ(host_of("c:\\gss\\drv.sys"), c("GSS/DRV.SYS"));
  EXPECT_EQ(host_folder_listings() - before, 0u) << "both levels exist in upper case";

  // lq50 and cgi.cfg exist in lower case only: each level needs a listing.
  before = host_folder_listings();
  // Each lookup lists the drive's folder to find lq50 and then lq50 to find cgi.cfg, so two
  // lookups make 2 x 2 = 4 listings.
  EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), c("lq50/cgi.cfg"));
  EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), c("lq50/cgi.cfg"));
  EXPECT_EQ(host_folder_listings() - before, 4u) << "outside a scope nothing is remembered";
  {
    const LookupScope scope;
    before = host_folder_listings();
    EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), c("lq50/cgi.cfg"));
    EXPECT_EQ(host_of("c:\\lq50\\cgi.cfg"), c("lq50/cgi.cfg"));
    // A missing name is answered from the kept listing of lq50 too, as long as the folder's stamp
    // is unchanged, so asking twice adds no listing.
    EXPECT_FALSE(dos_file_exists("C:\\LQ50\\NEW.CFG"));
    EXPECT_FALSE(dos_file_exists("C:\\LQ50\\NEW.CFG"));
    EXPECT_EQ(host_folder_listings() - before, 2u) << "root once for LQ50, lq50 once for both";
    { const LookupScope inner; }
    // The inner scope took the count of open scopes from 1 to 2 and back; listings are dropped
    // only when it reaches 0.
    before = host_folder_listings();
    EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), c("lq50/cgi.cfg"));
    EXPECT_EQ(host_folder_listings() - before, 0u) << "an inner scope's end forgets nothing";

    // What changes meanwhile is still seen: a name remembered as found and since gone is
    // looked for again, and one made in upper case is found by name.
    fs::rename(c("lq50/cgi.cfg"), c("lq50/cgi.Cfg"));
    // The rename makes the kept listing useless in two ways: the folder's times no longer match
    // its stamp, and the remembered cgi.cfg fails the check that it is still there. Either one
    // leads to a fresh listing.
    EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), c("lq50/cgi.Cfg"));
    write_host(c("lq50/NEW.CFG"), "");
    EXPECT_TRUE(dos_file_exists("C:\\LQ50\\NEW.CFG"));
  }
  before = host_folder_listings();
  EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), c("lq50/cgi.Cfg"));
  EXPECT_EQ(host_folder_listings() - before, 2u) << "the scope's end forgets what it found";
  EXPECT_TRUE(raised.empty());
}

// The run's own changes in a listed folder keep its listing true without listing it again;
// what anything else changes there afterwards is still seen.
TEST_F(DosDrivesTest, AScopeFollowsTheRunsOwnChangesInAListedFolder) {
  write_host(c("lq50/stale.tmp"), "left by a killed run");
  // Old.Cfg and old.cfg share one entry in a listing, which holds the first in byte order and a
  // mark that variants exist.
  write_host(c("lq50/Old.Cfg"), "a");
  write_host(c("lq50/old.cfg"), "b");
  const LookupScope scope;
  // This lookup fills the listings of the drive's folder and of lq50 before the count is taken, so
  // a later difference of 0 means that both stayed usable.
  EXPECT_TRUE(dos_file_exists("C:\\LQ50\\STALE.TMP"));
  EXPECT_FALSE(dos_file_exists("C:\\LQ50\\NEW.CFG"));
  const unsigned long listed = host_folder_listings();

  // The temporary file takes the stale name, then is renamed over cgi.cfg: that name is gone.
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\CGI.CFG", "DRIVER=B\r\n", "C:\\LQ50\\STALE.TMP"));
  EXPECT_EQ(read_host(c("lq50/cgi.cfg")), "DRIVER=B\r\n");
  EXPECT_FALSE(dos_entry_exists("C:\\LQ50\\STALE.TMP"));
  EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), c("lq50/cgi.cfg"));
  // A file replaced through the layer's own hidden temporary file.
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\OLD.CFG", "c", nullptr));
  EXPECT_EQ(read_host(c("lq50/Old.Cfg")), "c") << "the first in byte order of the two";
  EXPECT_EQ(host_folder_listings() - listed, 0u) << "the run's replacements need no new listing";
  // A name the run makes otherwise is seen too.
  ASSERT_TRUE(create_empty_dos_file("C:\\LQ50\\NEW.CFG"));
  EXPECT_TRUE(dos_file_exists("C:\\LQ50\\new.cfg"));

  // Another run's changes afterwards are seen, whatever the run did before them.
  fs::remove(c("lq50/Old.Cfg"));
  EXPECT_EQ(host_of("C:\\LQ50\\OLD.CFG"), c("lq50/old.cfg"));
  // A kept listing without a name answers "missing" at once, so a new lower-case name shows up
  // only through the folder's changed stamp.
  write_host(c("lq50/other.cfg"), "");
  EXPECT_TRUE(dos_file_exists("C:\\LQ50\\OTHER.CFG"));
  fs::rename(c("lq50/cgi.cfg"), c("lq50/Cgi.cfg"));
  EXPECT_EQ(host_of("C:\\LQ50\\CGI.CFG"), c("lq50/Cgi.cfg"));
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, DotDotNeverClimbsAboveTheRoot) {
  // These entries lie beside the drive's folder, where one ".." too many would lead on the host.
  write_host(root + "/outside.txt", "secret");
  fs::create_directory(root + "/etc");
  EXPECT_EQ(host_of("C:\\..\\..\\etc"), c("ETC"));
  EXPECT_EQ(host_of("C:\\LQ50\\..\\..\\..\\CONFIG.SYS"), c("config.sys"));
  // NOPE does not exist, yet the path resolves: ".." removes the level before it while the path is
  // taken apart, before anything is looked up on the host.
  EXPECT_EQ(host_of("C:\\NOPE\\..\\LQ50"), c("lq50"));
  EXPECT_FALSE(dos_file_exists("C:\\..\\OUTSIDE.TXT"));
  EXPECT_FALSE(change_directory("C:\\..\\ETC"));

  ASSERT_TRUE(change_directory("C:\\LQ50"));
  // The first ".." leaves LQ50 for the root, and the other two stay there.
  ASSERT_TRUE(change_directory("..\\..\\.."));
  EXPECT_EQ(current_directory_of(drive_c), "C:\\");
  EXPECT_FALSE(dos_file_exists("..\\OUTSIDE.TXT"));
  EXPECT_TRUE(make_directory("..\\ETC"));
  EXPECT_TRUE(fs::is_directory(c("ETC")));
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, ASymbolicLinkLeavingTheDriveIsNotFollowed) {
  fs::create_directory(root + "/outside");
  write_host(root + "/outside/secret.txt", "secret");
  // The link targets are relative to the drive's folder, so "../outside" is the folder made above.
  fs::create_directory_symlink("../outside", c("escape"));
  fs::create_symlink("../outside/secret.txt", c("secret.txt"));
  // A file created through this link would appear outside the drive as none.txt, so creating it
  // must fail although the target is missing.
  fs::create_symlink("../outside/none.txt", c("dangling.txt"));
  fs::create_directory_symlink("lq50", c("inner"));

  EXPECT_FALSE(change_directory("C:\\ESCAPE"));
  EXPECT_FALSE(dos_file_exists("C:\\ESCAPE\\SECRET.TXT"));
  EXPECT_FALSE(dos_file_exists("C:\\SECRET.TXT"));
  EXPECT_FALSE(dos_entry_exists("C:\\SECRET.TXT"));
  EXPECT_FALSE(dos_entry_exists("C:\\ESCAPE"));
  EXPECT_FALSE(same_dos_file("C:\\SECRET.TXT", "C:\\SECRET.TXT"));
  EXPECT_FALSE(make_directory("C:\\ESCAPE\\SUB"));
  EXPECT_FALSE(create_empty_dos_file("C:\\ESCAPE\\NEW.TXT"));
  EXPECT_FALSE(create_empty_dos_file("C:\\DANGLING.TXT"));
  EXPECT_FALSE(replace_dos_file("C:\\ESCAPE\\NEW.TXT", "x", nullptr));
  EXPECT_FALSE(replace_dos_file("C:\\SECRET.TXT", "overwritten", nullptr));
  EXPECT_EQ(host_of("C:\\ESCAPE\\NEW.TXT"), "(none)");
  // Return values alone would not show a file written through a link, so the outside folder is
  // checked for new names and its file for changed contents.
  EXPECT_EQ(entries_of(root + "/outside"), std::vector<std::string>{"secret.txt"});
  EXPECT_EQ(read_host(root + "/outside/secret.txt"), "secret");

  // A link that stays inside the drive is an ordinary directory.
  EXPECT_TRUE(dos_file_exists("C:\\INNER\\CGI.CFG"));
  EXPECT_TRUE(same_dos_file("C:\\INNER\\CGI.CFG", "C:\\LQ50\\CGI.CFG"));
  EXPECT_TRUE(raised.empty()) << "a refused path is not a disk failure";
}

TEST_F(DosDrivesTest, NamesDosCannotHoldAreNeitherFoundNorMade) {
  std::vector<std::string> names;
  // Each character stands between two valid letters, so it alone makes the level unusable. The
  // backslash is left out because it would split the name into two valid levels.
  for (const char c : std::string(" \"*+,/:;<=>?[]|\x01\x1F\x7F"))
    names.push_back(std::string("A") + c + "B");
  // These two bytes lie above 0x7F, outside the printable ASCII that a DOS name may hold.
  names.push_back("CAF\xC3\x89");
  names.push_back(".HIDDEN");
  names.push_back("...");
  for (const std::string& name : names) {
    EXPECT_FALSE(make_directory(("C:\\" + name).c_str())) << name;
    EXPECT_FALSE(create_empty_dos_file(("C:\\LQ50\\" + name).c_str())) << name;
    EXPECT_FALSE(replace_dos_file(("C:\\LQ50\\" + name).c_str(), "x", nullptr)) << name;
    // The ".." would remove the bad level again, but the path is refused all the same because each
    // level is checked as it is read.
    EXPECT_FALSE(change_directory(("C:\\" + name + "\\..").c_str())) << name;
  }
  // The exact contents show that no bad name was made in a cut or altered form either.
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"cgi.cfg", "gss"}));

  // Host entries of such names stay out of sight.
  for (const char* host_name : {"a b", "caf\xC3\xA9", ".hidden", "a+b", "x;y"}) {
    fs::create_directory(c(host_name));
    // A file inside gives the second check something to find, were the folder's name let through.
    write_host(c(std::string(host_name) + "/f.txt"), "x");
    const std::string dos = std::string("C:\\") + host_name;
    EXPECT_FALSE(change_directory(dos.c_str())) << host_name;
    EXPECT_FALSE(dos_file_exists((dos + "\\F.TXT").c_str())) << host_name;
  }
  EXPECT_TRUE(raised.empty());
}

}  // namespace
}  // namespace razadaruz
