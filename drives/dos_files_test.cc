/*
 * Runs the DOS file calls against real host folders mapped as drives. The tests lay down host
 * entries, act through DOS paths, then look at the host side again for contents and for names left
 * over. Those that replace files follow one order: begin, any number of writes, then finish or
 * abandon, with replace_dos_file doing it all in one call. The old file has to stay whole until
 * finish succeeds, and no temporary file may remain whichever way it ends. The later tests put
 * links, pipes, folders, a size limit or a held folder lock in the way of that sequence.
 */
#include "drives/dos_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "drives/dos_drives_test_fixture.h"
#include "host/folder_lock.h"

namespace razadaruz {
namespace {

TEST_F(DosDrivesTest, ReadsFilesAsBytes) {
  // The length of 6 is given because the text holds a zero byte: built from the literal alone, the
  // string would stop after "MZ". The 0x1A and the CR LF must come back unchanged too, as nothing
  // is treated as text.
  write_host(c("lq50/driver.sys"), std::string("MZ\0\x1A\r\n", 6));
  DosFileReader reader;
  ASSERT_TRUE(open_dos_file("C:\\LQ50\\DRIVER.SYS", &reader));
  char buffer[4];
  // Six bytes through a buffer of four come as 4, then 2, then 0. A short count is no error, and
  // the end shows only as 0.
  EXPECT_EQ(read_dos_file(&reader, buffer, sizeof buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), std::string("MZ\0\x1A", 4));
  EXPECT_EQ(read_dos_file(&reader, buffer, sizeof buffer), 2);
  EXPECT_EQ(read_dos_file(&reader, buffer, sizeof buffer), 0);
  close_dos_file(&reader);

  // Starts out filled, so that a read which appended to the string instead of replacing its
  // contents would show.
  std::string contents = "stale";
  ASSERT_TRUE(read_whole_dos_file("C:\\LQ50\\DRIVER.SYS", &contents));
  EXPECT_EQ(contents, std::string("MZ\0\x1A\r\n", 6));

  // A directory and a pipe are entries but no files to read; a missing file is neither.
  ASSERT_EQ(mkfifo(c("pipe").c_str(), 0644), 0);
  const struct {
    const char* path;
    bool entry;
  } not_files[] = {
      {"C:\\LQ50", true}, {"C:\\", true}, {"C:\\PIPE", true}, {"C:\\LQ50\\NONE.SYS", false}};
  for (const auto& each : not_files) {
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does so
    // here, so an open that did not avoid the wait would hang the test rather than fail it.
    EXPECT_FALSE(open_dos_file(each.path, &reader)) << each.path;
    EXPECT_FALSE(dos_file_exists(each.path)) << each.path;
    EXPECT_FALSE(read_whole_dos_file(each.path, &contents)) << each.path;
    // On the first round the string still holds the six bytes read above, so this shows that a
    // failed read empties it and leaves no old contents for the caller to mistake for new.
    EXPECT_EQ(contents, "") << each.path;
    EXPECT_EQ(dos_entry_exists(each.path), each.entry) << each.path;
  }
  // Levels are put in upper case before the lookup and the host entries are in lower case, so
  // neither is found under its exact name; the match without regard to case finds both.
  EXPECT_TRUE(dos_entry_exists("c:\\lq50\\driver.sys"));
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, RemovesFilesAndOnlyEmptyDirectories) {
  write_host(c("lq50/gss/gsscgi.sys"), "driver");
  write_host(root + "/outside.sys", "kept");
  // The link has an upper-case host name, so the level LINK.SYS finds it directly. It leads out of
  // the drive's folder, which would make the path unusable if the last level were followed instead
  // of taken as a name.
  ASSERT_EQ(::symlink((root + "/outside.sys").c_str(), c("lq50/gss/LINK.SYS").c_str()), 0);
  // Cleared first, so that the ENOTEMPTY read below can only come from this call. The directory
  // holds two entries at this point, the driver and the link.
  errno = 0;
  EXPECT_FALSE(remove_empty_dos_directory("C:\\LQ50\\GSS"));
  EXPECT_EQ(errno, ENOTEMPTY);
  EXPECT_TRUE(remove_dos_file("C:\\LQ50\\GSS\\GSSCGI.SYS"));
  // A link goes as a name: what it leads to stays.
  EXPECT_TRUE(remove_dos_file("C:\\LQ50\\GSS\\LINK.SYS"));
  EXPECT_EQ(read_host(root + "/outside.sys"), "kept");
  EXPECT_FALSE(remove_dos_file("C:\\LQ50\\GSS\\GSSCGI.SYS"));
  EXPECT_FALSE(remove_dos_file("C:\\LQ50\\GSS"));
  std::vector<std::string> names;
  // An empty directory is still a successful listing: the call gives true with no names, and false
  // is kept for a directory that cannot be listed.
  ASSERT_TRUE(list_dos_directory("C:\\LQ50\\GSS", &names));
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(remove_empty_dos_directory("C:\\LQ50\\GSS"));
  EXPECT_FALSE(fs::exists(c("lq50/gss")));
  EXPECT_FALSE(remove_empty_dos_directory("C:\\"));
  EXPECT_TRUE(fs::exists(c_folder()));
}

TEST_F(DosDrivesTest, TellsWhetherTwoSpellingsNameOneFile) {
  fs::create_directories(root + "/d");
  write_host(root + "/d/other.cfg", "DRIVER=A\r\n");
  map_drive(drive_d, c_folder());  // the same folder as a second drive
  // Gives the relative path below its starting point: the levels LQ50 and GSS, from which ".."
  // takes GSS away, so that "..\CGI.CFG" becomes LQ50\CGI.CFG.
  ASSERT_TRUE(change_directory("C:\\LQ50\\GSS"));
  EXPECT_TRUE(same_dos_file("C:\\LQ50\\CGI.CFG", "c:\\lq50\\gss\\..\\Cgi.Cfg"));
  EXPECT_TRUE(same_dos_file("C:\\LQ50\\CGI.CFG", "..\\CGI.CFG"));
  // The drive letters differ and the host file is one, so comparing the DOS paths as text would
  // give the wrong answer here.
  EXPECT_TRUE(same_dos_file("C:\\LQ50\\CGI.CFG", "D:\\LQ50\\CGI.CFG"));

  map_drive(drive_d, root + "/d");
  EXPECT_FALSE(same_dos_file("C:\\LQ50\\CGI.CFG", "D:\\OTHER.CFG")) << "equal contents only";
  EXPECT_FALSE(same_dos_file("C:\\LQ50\\CGI.CFG", "C:\\CONFIG.SYS"));
  // Even two equal spellings do not count as the same file when nothing exists there: the question
  // is about host files, not about names.
  EXPECT_FALSE(same_dos_file("C:\\NONE.CFG", "C:\\NONE.CFG"));
  EXPECT_FALSE(same_dos_file("C:\\LQ50\\CGI.CFG", "C:\\NONE.CFG"));
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosDrivesTest, CreatesAnEmptyFileOnlyWhereNoneIs) {
  EXPECT_TRUE(create_empty_dos_file("C:\\lq50\\plot.out"));
  // The existing folder keeps its lower-case host name, while the level that did not exist is
  // created in upper case. The expected list is in byte order, which puts capitals before small
  // letters.
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"PLOT.OUT", "cgi.cfg", "gss"}));
  EXPECT_EQ(fs::file_size(c("lq50/PLOT.OUT")), 0u);

  EXPECT_TRUE(create_empty_dos_file("C:\\LQ50\\CGI.CFG")) << "an existing file is kept";
  EXPECT_EQ(read_host(c("lq50/cgi.cfg")), "DRIVER=A\r\n");
  EXPECT_FALSE(create_empty_dos_file("C:\\LQ50\\GSS")) << "a directory is no file";
  EXPECT_FALSE(create_empty_dos_file("C:\\NONE\\PLOT.OUT"));
  EXPECT_FALSE(create_empty_dos_file("C:\\"));
  // Looks for the upper-case name because that is the one a missing level would be created under.
  // A missing folder must make the call fail, not be made on the way.
  EXPECT_FALSE(fs::exists(c("NONE")));
  EXPECT_TRUE(raised.empty());
}

// Replacement of files, with the folders' contents checked for stray temporary files.
class DosFileReplacementTest : public DosDrivesTest {};

TEST_F(DosFileReplacementTest, ReplacesTheFileUnderItsOwnHostName) {
  // The DOS path says CONFIG.SYS and the host file is config.sys. The new contents must land under
  // the existing spelling; otherwise a second file differing only in case would appear beside the
  // old one.
  ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "FILES=30\r\n", "C:\\zqgsscgi.tmp"));
  EXPECT_EQ(read_host(c("config.sys")), "FILES=30\r\n");
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));

  // A temporary name of the layer's own choosing, and a file that did not exist.
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\GSS\\CGI.CFG", "NEW\r\n", nullptr));
  // The cgi.cfg one folder up plays no part: this folder held no such entry, so the new file gets
  // the upper-case name.
  EXPECT_EQ(entries_of(c("lq50/gss")), std::vector<std::string>{"CGI.CFG"});
  EXPECT_EQ(read_host(c("lq50/gss/CGI.CFG")), "NEW\r\n");

  // What a run killed halfway left behind is taken up by the next replacement of the file.
  write_host(c("lq50/gss/.CGI.CFG.razadaruz.tmp"), "half written");
  // The path is in lower case this time, yet it must lead to the same CGI.CFG and to the same
  // leftover. The leftover's name begins with a dot, which is_dos_name refuses, so no DOS path can
  // name it and only the layer itself can clear it away.
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\GSS\\cgi.cfg", "AGAIN\r\n", nullptr));
  EXPECT_EQ(entries_of(c("lq50/gss")), std::vector<std::string>{"CGI.CFG"});
  EXPECT_EQ(read_host(c("lq50/gss/CGI.CFG")), "AGAIN\r\n");

  // Written in several parts; a stale temporary file is removed and made anew.
  write_host(c("ZQGSSCGI.TMP"), "stale contents, longer than the new ones");
  DosFileReplacement replacement;
  ASSERT_TRUE(begin_dos_file_replacement("C:\\AUTOEXEC.BAT", "C:\\ZQGSSCGI.TMP", &replacement));
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "SET A=1\r\n", 9));
  // Writing no bytes counts as success and adds nothing, so callers need not test for empty parts.
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "", 0));
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "SET B=2\r\n", 9));
  EXPECT_FALSE(fs::exists(c("AUTOEXEC.BAT"))) << "nothing shows before the end";
  ASSERT_TRUE(finish_dos_file_replacement(&replacement));
  EXPECT_EQ(read_host(c("AUTOEXEC.BAT")), "SET A=1\r\nSET B=2\r\n");
  EXPECT_EQ(entries_of(c_folder()),
            (std::vector<std::string>{"AUTOEXEC.BAT", "config.sys", "lq50"}));
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosFileReplacementTest, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
  // Each row must be refused before the old file is touched. The row whose temporary is the file
  // itself matters most: whatever stands at the temporary name is removed at the start, so
  // accepting "C:\config.sys" there would delete the old file before the new one was written. It
  // is spelled in another case, so a plain text comparison would not catch it.
  const struct {
    const char* name;
    const char* path;
    const char* temporary;
  } cases[] = {
      {"missing folder", "C:\\NONE\\CONFIG.SYS", nullptr},
      {"missing folder, given temporary", "C:\\NONE\\CONFIG.SYS", "C:\\NONE\\ZQGSSCGI.TMP"},
      {"temporary in another folder", "C:\\CONFIG.SYS", "C:\\LQ50\\ZQGSSCGI.TMP"},
      {"temporary on a missing folder", "C:\\CONFIG.SYS", "C:\\NONE\\ZQGSSCGI.TMP"},
      {"temporary is the file itself", "C:\\CONFIG.SYS", "C:\\config.sys"},
      {"temporary is a directory", "C:\\CONFIG.SYS", "C:\\LQ50"},
      {"file is a directory", "C:\\LQ50", nullptr},
      {"file is the root", "C:\\", nullptr},
      {"file's folder is a file", "C:\\CONFIG.SYS\\X", nullptr},
  };
  for (const auto& each : cases) {
    EXPECT_FALSE(replace_dos_file(each.path, "FILES=99\r\n", each.temporary)) << each.name;
    EXPECT_EQ(read_host(c("config.sys")), "FILES=20\r\n") << each.name;
    // Both folders are looked at because the rows name temporary files in either one. Nothing is
    // reset between rows, so a stray file from one row also fails those after it.
    EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}))
        << each.name;
    EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"cgi.cfg", "gss"})) << each.name;
  }
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosFileReplacementTest, AnAbandonedReplacementLeavesTheOldFileWhole) {
  DosFileReplacement replacement;
  ASSERT_TRUE(begin_dos_file_replacement("C:\\CONFIG.SYS", "C:\\ZQGSSCGI.TMP", &replacement));
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "HALF", 4));
  abandon_dos_file_replacement(&replacement);
  EXPECT_EQ(read_host(c("config.sys")), "FILES=20\r\n");
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));

  // The same object can be started again once it has been given up. This round takes the layer's
  // own temporary name and abandons it before anything is written.
  ASSERT_TRUE(begin_dos_file_replacement("C:\\CONFIG.SYS", nullptr, &replacement));
  abandon_dos_file_replacement(&replacement);
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));
}

TEST_F(DosFileReplacementTest, ARenameRefusedAtTheEndRemovesTheTemporaryFile) {
  DosFileReplacement replacement;
  ASSERT_TRUE(begin_dos_file_replacement("C:\\LQ50\\NEW.CFG", "C:\\LQ50\\NEW.TMP", &replacement));
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "NEW", 3));
  // Something else takes the name meanwhile: a folder that is not empty.
  fs::create_directories(c("lq50/NEW.CFG/inside"));
  // A host rename cannot put a file over a directory, so the failure comes at the very last step,
  // after all the bytes were accepted. NEW.TMP must be gone from the listing below even so.
  EXPECT_FALSE(finish_dos_file_replacement(&replacement));
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"NEW.CFG", "cgi.cfg", "gss"}));
  EXPECT_TRUE(fs::is_directory(c("lq50/NEW.CFG/inside")));
}

TEST_F(DosFileReplacementTest, AFullDiskLeavesTheOldFileWhole) {
  // The file size limit makes the host refuse writes as a full disk would.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // Sixteen bytes let a file be started but not hold the 100 written below. Only the soft limit is
  // lowered, so the old value can be put back. With SIGXFSZ ignored, the write fails with an
  // error; by default the signal would end the process.
  limit.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // Results are only collected until the limit is restored. It holds for the whole process, and a
  // failing ASSERT would return from the test with the limit and the ignored signal still in
  // force.
  const bool replaced = replace_dos_file("C:\\CONFIG.SYS", std::string(100, 'x'), nullptr);
  DosFileReplacement replacement;
  const bool begun = begin_dos_file_replacement("C:\\CONFIG.SYS", "C:\\ZQGSSCGI.TMP", &replacement);
  const bool written =
      begun && write_dos_file_replacement(&replacement, std::string(100, 'x').data(), 100);
  // Finish is called although the write failed, as a caller that ignored the result would do. The
  // replacement has to remember the failure, refuse the rename and clear up its temporary file.
  const bool finished = begun && finish_dos_file_replacement(&replacement);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(replaced);
  EXPECT_TRUE(begun);
  EXPECT_FALSE(written);
  EXPECT_FALSE(finished) << "a replacement that lost bytes is never put in place";
  EXPECT_EQ(read_host(c("config.sys")), "FILES=20\r\n");
  EXPECT_EQ(entries_of(c_folder()), (std::vector<std::string>{"config.sys", "lq50"}));
}

// What a hostile user may leave at a name the installer writes.
enum class Hostile { hard_link_outside, symlink_outside, fifo, directory, hard_link_to_target };

// Shared by the two tests below: the first puts these entries at the temporary file's name, the
// second at the name of the file itself.
const struct {
  const char* name;
  Hostile kind;
} hostile_entries[] = {
    {"a hard link to a file outside", Hostile::hard_link_outside},
    {"a symbolic link outside", Hostile::symlink_outside},
    {"a pipe", Hostile::fifo},
    {"a directory", Hostile::directory},
    {"a hard link to the file replaced", Hostile::hard_link_to_target},
};

TEST_F(DosFileReplacementTest, WhateverStandsAtATemporaryNameIsRemovedAsANameOnly) {
  fs::create_directory(root + "/outside");
  const std::string outside = root + "/outside/precious";
  const struct {
    const char* what;
    const char* path;       // the DOS file replaced
    const char* temporary;  // its DOS temporary file, or null for the hidden one beside it
    std::string target;     // host paths of the file and its temporary file
    std::string temporary_host;
  } files[] = {
      {"a startup file", "C:\\CONFIG.SYS", "C:\\zqgsscgi.tmp", c("config.sys"), c("ZQGSSCGI.TMP")},
      {"a file of the layer's own temporary", "C:\\LQ50\\CGI.CFG", nullptr, c("lq50/cgi.cfg"),
       c("lq50/.CGI.CFG.razadaruz.tmp")},
  };
  for (const auto& file : files) {
    for (const auto& hostile : hostile_entries) {
      const std::string label = std::string(file.what) + ", " + hostile.name;
      // Both files are written anew each round, because a successful round leaves "new" in the
      // target.
      write_host(outside, "precious");
      write_host(file.target, "old");
      switch (hostile.kind) {
        case Hostile::hard_link_outside:
          // A hard link is the outside file under another name, so opening it and cutting it short
          // for the new bytes would destroy "precious". Only removing the name and creating a
          // fresh file avoids that.
          fs::create_hard_link(outside, file.temporary_host);
          break;
        case Hostile::symlink_outside:
          fs::create_symlink(outside, file.temporary_host);
          break;
        case Hostile::fifo:
          // Opening a pipe for writing would normally wait for a reader, so reusing the entry
          // would hang here.
          ASSERT_EQ(mkfifo(file.temporary_host.c_str(), 0644), 0);
          break;
        case Hostile::directory:
          fs::create_directory(file.temporary_host);
          break;
        case Hostile::hard_link_to_target:
          // Here the temporary name and the target are one file. Writing through the name would
          // change the old file in place, and a rename between two links to the same file does
          // nothing and still reports success. Removing the name first makes the new file a
          // separate one.
          fs::create_hard_link(file.target, file.temporary_host);
          break;
      }
      const bool replaced = replace_dos_file(file.path, "new", file.temporary);
      EXPECT_EQ(read_host(outside), "precious") << label;
      // A directory is the one entry not cleared away, even when empty: the replacement is refused
      // and both the directory and the old file stay.
      if (hostile.kind == Hostile::directory) {
        EXPECT_FALSE(replaced) << label;
        EXPECT_EQ(read_host(file.target), "old") << label;
        EXPECT_TRUE(fs::is_directory(file.temporary_host)) << label;
        // The test removes it itself, since the next round creates a hard link at this same name
        // and would fail if it were taken.
        fs::remove(file.temporary_host);
      } else {
        EXPECT_TRUE(replaced) << label;
        EXPECT_EQ(read_host(file.target), "new") << label;
        // Asks about the name itself. A plain exists() follows links, so a symbolic link left
        // dangling would pass as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file.temporary_host))) << label;
      }
    }
  }
  EXPECT_EQ(entries_of(root + "/outside"), std::vector<std::string>{"precious"});
  EXPECT_TRUE(raised.empty());
}

TEST_F(DosFileReplacementTest, AtANameItReadsOnlyAPlainFileIsAFileAndNothingIsWrittenThrough) {
  fs::create_directory(root + "/outside");
  const std::string outside = root + "/outside/precious";
  for (const auto& hostile : hostile_entries) {
    // This test has no separate target to link to: the entry stands at the very name being read
    // and replaced.
    if (hostile.kind == Hostile::hard_link_to_target) continue;
    write_host(outside, "precious");
    // The round before may have left a file, a link, a pipe or a directory here. remove_all takes
    // any of them, and removes a symbolic link without following it.
    fs::remove_all(c("AUTOEXEC.BAT"));
    const std::string at = c("AUTOEXEC.BAT");
    switch (hostile.kind) {
      case Hostile::hard_link_outside:
        fs::create_hard_link(outside, at);
        break;
      case Hostile::symlink_outside:
        fs::create_symlink(outside, at);
        break;
      case Hostile::fifo:
        ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
        break;
      default:
        fs::create_directory(at);
    }
    std::string contents;
    // The symbolic link is refused because its real path lies outside the drive's folder. A hard
    // link has no other path to resolve to, so it counts as an ordinary file inside the drive.
    const bool plain = hostile.kind == Hostile::hard_link_outside;
    EXPECT_EQ(read_whole_dos_file("C:\\AUTOEXEC.BAT", &contents), plain) << hostile.name;
    EXPECT_EQ(dos_file_exists("C:\\AUTOEXEC.BAT"), plain) << hostile.name;
    // The hard link is a plain file of the drive: replacing it takes the name, not the bytes.
    EXPECT_EQ(replace_dos_file("C:\\AUTOEXEC.BAT", "new", "C:\\ZQGSSCGI.TMP"), plain)
        << hostile.name;
    EXPECT_EQ(read_host(outside), "precious") << hostile.name;
    EXPECT_FALSE(fs::exists(c("ZQGSSCGI.TMP"))) << hostile.name;
  }
  EXPECT_EQ(entries_of(root + "/outside"), std::vector<std::string>{"precious"});
}

TEST_F(DosFileReplacementTest, NamesDifferingOnlyInCaseAreOneFileForEveryOperation) {
  // Needs a host folder that tells case apart. The lookup asks for the exact upper-case spelling
  // first, so CONFIG.SYS wins over config.sys however the DOS path is written.
  write_host(c("CONFIG.SYS"), "UPPER\r\n");  // beside config.sys
  std::string contents;
  ASSERT_TRUE(read_whole_dos_file("C:\\config.sys", &contents));
  EXPECT_EQ(contents, "UPPER\r\n");
  EXPECT_TRUE(same_dos_file("C:\\config.sys", "C:\\CONFIG.SYS"));
  EXPECT_EQ(host_of("c:\\Config.Sys"), c("CONFIG.SYS"));
  ASSERT_TRUE(replace_dos_file("C:\\config.sys", "NEW\r\n", "C:\\zqgsscgi.tmp"));
  EXPECT_EQ(read_host(c("CONFIG.SYS")), "NEW\r\n");
  EXPECT_EQ(read_host(c("config.sys")), "FILES=20\r\n") << "the other spelling is left alone";
}

TEST_F(DosFileReplacementTest, ADriveAnotherRunHoldsIsWriteProtectedAfterAWait) {
  OutsideLock other_run(c_folder());
  ASSERT_TRUE(other_run.held());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(replace_dos_file("C:\\LQ50\\CGI.CFG", "NEW\r\n", nullptr));
  const auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound shows that the call waits the full time for the lock instead of giving up at
  // once. The upper one leaves two seconds to spare, so a wait repeated many times over would
  // show.
  EXPECT_GE(waited, std::chrono::milliseconds(folder_lock_wait_ms));
  EXPECT_LT(waited, std::chrono::milliseconds(folder_lock_wait_ms + 2000));
  EXPECT_EQ(read_host(c("lq50/cgi.cfg")), "DRIVER=A\r\n");
  EXPECT_EQ(entries_of(c("lq50")), (std::vector<std::string>{"cgi.cfg", "gss"}));
  EXPECT_TRUE(raised.empty()) << "a locked drive is no disk failure";

  // The same call succeeds once the lock is released, so the refusal above came from the lock and
  // not from the path.
  other_run.release();
  EXPECT_TRUE(replace_dos_file("C:\\LQ50\\CGI.CFG", "NEW\r\n", nullptr));
  EXPECT_TRUE(folder_is_free(c_folder())) << "the lock is let go after the replacement";
}

TEST_F(DosFileReplacementTest, DrivesAndTheSettingsFileSharingAFolderTakeItsLockOnce) {
  map_drive(drive_d, c_folder());
  DosFileReplacement replacement;
  ASSERT_TRUE(begin_dos_file_replacement("C:\\CONFIG.SYS", "C:\\ZQGSSCGI.TMP", &replacement));
  // The lock is taken when the replacement begins, not at the final rename, and is held across the
  // writes.
  EXPECT_FALSE(folder_is_free(c_folder()));
  // Each would wait for the run's own lock, and fail, were the folder locked a second time.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(replace_dos_file("D:\\LQ50\\CGI.CFG", "NEW\r\n", nullptr));
  EXPECT_TRUE(make_directory("D:\\DRIVERS"));
  // Goes by a host path and no drive at all, yet the file lies in the same folder and so must
  // share the lock already held.
  EXPECT_TRUE(replace_host_file(c("razadaruz.set"), "SET\r\n", c("razadaruz.set.tmp"), nullptr));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // Three operations have begun and ended inside the first one. Had any of them released the lock
  // on its way out, the unfinished replacement would be left without it.
  EXPECT_FALSE(folder_is_free(c_folder())) << "the first holder still holds it";
  ASSERT_TRUE(write_dos_file_replacement(&replacement, "FILES=30\r\n", 10));
  ASSERT_TRUE(finish_dos_file_replacement(&replacement));
  EXPECT_TRUE(folder_is_free(c_folder()));
  EXPECT_EQ(read_host(c("config.sys")), "FILES=30\r\n");
}

}  // namespace
}  // namespace razadaruz
