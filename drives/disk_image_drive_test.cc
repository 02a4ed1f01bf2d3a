#include "drives/disk_image_drive.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "drives/disk_image_test_fixture.h"
#include "drives/dos_drives.h"
#include "drives/dos_drives_test_fixture.h"
#include "host/host_program.h"
#include "tests/host_probes.h"

namespace razadaruz {
namespace {

// What mtools shows of the image: one "NAME.EXT" or "DIR/" line for each entry of the whole
// tree, as DOS names them, in mdir's order.
std::string image_tree(const std::string& image, uint64_t offset) {
  std::string output;
  std::string error;
  if (!run_host_tool({"mdir", "-/", "-b", "-a", "-i", image + "@@" + std::to_string(offset), "::/"},
                     &output, &error)) {
    return "(mdir fails: " + error + ")";
  }
  return output;
}

// The bytes of the file `path` ("::/CONFIG.SYS") in the image, as mtools reads them.
std::string image_file(const std::string& image, uint64_t offset, const std::string& path) {
  std::string output;
  std::string error;
  if (!run_host_tool({"mtype", "-i", image + "@@" + std::to_string(offset), path}, &output,
                     &error)) {
    return "(mtype fails: " + error + ")";
  }
  return output;
}

// Puts `contents` into the image as `path`, as a user would with mcopy.
void put_in_image(const std::string& image, uint64_t offset, const std::string& path,
                  const std::string& contents, const std::string& scratch) {
  write_host(scratch, contents);
  std::string output;
  std::string error;
  ASSERT_TRUE(run_host_tool(
      {"mcopy", "-o", "-i", image + "@@" + std::to_string(offset), scratch, path}, &output, &error))
      << error;
}

// What fsck.fat says of the file system at `offset` of `image`, copied out as it takes none:
// empty when it finds nothing wrong.
std::string fsck_complaints(const std::string& image, uint64_t offset, uint64_t length,
                            const std::string& scratch) {
  std::string output;
  std::string error;
  if (!run_host_tool(
          {"dd", "if=" + image, "of=" + scratch, "bs=512", "skip=" + std::to_string(offset / 512),
           "count=" + std::to_string(length / 512), "status=none"},
          &output, &error)) {
    return error;
  }
  const bool clean = run_host_tool({"fsck.fat", "-n", scratch}, &output, &error);
  ::unlink(scratch.c_str());
  return clean ? "" : error;
}

ino_t inode_of(const std::string& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_ino;
}

bool have_mtools() {
  std::string output;
  std::string error;
  return run_host_tool({"mtools", "-V"}, &output, &error);
}

// C: is a small hard-disk image with one FAT16 partition, holding CONFIG.SYS; A: a floppy
// image holding the drivers.
class DiskImageDriveTest : public DosDrivesTest {
 protected:
  void SetUp() override {
    DosDrivesTest::SetUp();
    if (!have_mtools()) GTEST_SKIP() << "mtools is not installed";
    hdd = root + "/hdd.img";
    floppy = root + "/floppy.img";
    std::vector<uint64_t> offsets;
    std::string error;
    ASSERT_TRUE(make_hard_disk_image(hdd, {TestPartition{0x06, 32768, true}}, &offsets, &error))
        << error;
    ASSERT_TRUE(make_floppy_image(floppy, &error)) << error;
    hdd_layout = DiskImageLayout{offsets[0], 32768 * 512ULL, 1};
    put_in_image(hdd, offset(), "::/CONFIG.SYS", "FILES=20\r\n", scratch());
    put_in_image(floppy, 0, "::/GSSCGI.SYS", "\xFF\xFF\xFF\xFF driver", scratch());
    map_image_drive_for_tests(drive_c, hdd, hdd_layout);
    map_image_drive_for_tests(0, floppy, DiskImageLayout{0, 1474560, 0});
    set_current_drive(drive_c);
  }

  uint64_t offset() const { return hdd_layout.offset; }
  std::string scratch() const { return root + "/scratch"; }
  std::string tree() const { return image_tree(hdd, offset()); }
  std::string file(const std::string& path) const { return image_file(hdd, offset(), path); }
  std::string fsck() const {
    return fsck_complaints(hdd, offset(), hdd_layout.length, root + "/partition");
  }

  std::string hdd;
  std::string floppy;
  DiskImageLayout hdd_layout;
};

TEST_F(DiskImageDriveTest, FilesAndDirectoriesGoInUnderUpperCaseShortNames) {
  ASSERT_TRUE(make_directory("c:\\lq50"));
  ASSERT_TRUE(make_directory("C:\\LQ50\\gss"));
  ASSERT_TRUE(replace_dos_file("c:\\lq50\\gss\\cgi.cfg", "DRIVER=X\r\n", nullptr));
  ASSERT_TRUE(replace_dos_file("C:\\config.sys", "FILES=30\r\nBUFFERS=9\r\n", "C:\\ZQGSSCGI.TMP"));
  EXPECT_EQ(tree(), "::/CONFIG.SYS\n::/LQ50/\n::/LQ50/GSS/\n::/LQ50/GSS/CGI.CFG\n");
  EXPECT_EQ(file("::/LQ50/GSS/CGI.CFG"), "DRIVER=X\r\n");
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=30\r\nBUFFERS=9\r\n");
  EXPECT_EQ(fsck(), "");
  EXPECT_TRUE(raised.empty());
  EXPECT_EQ(entries_of(root), (std::vector<std::string>{"c", "floppy.img", "hdd.img", "scratch"}))
      << "no copy of the image is left beside it";
}

TEST_F(DiskImageDriveTest, FilesAreFoundAndReadWithoutRegardToCase) {
  std::string contents;
  ASSERT_TRUE(read_whole_dos_file("c:\\Config.Sys", &contents));
  EXPECT_EQ(contents, "FILES=20\r\n");
  ASSERT_TRUE(read_whole_dos_file("A:\\GSSCGI.SYS", &contents));
  EXPECT_EQ(contents, "\xFF\xFF\xFF\xFF driver");
  EXPECT_TRUE(dos_file_exists("C:\\CONFIG.SYS"));
  EXPECT_FALSE(dos_file_exists("C:\\AUTOEXEC.BAT"));
  EXPECT_TRUE(same_dos_file("C:\\CONFIG.SYS", "c:\\.\\config.sys"));
  EXPECT_FALSE(same_dos_file("C:\\CONFIG.SYS", "A:\\GSSCGI.SYS"));
  EXPECT_EQ(host_of("C:\\CONFIG.SYS"), hdd);
}

TEST_F(DiskImageDriveTest, AFileWithALongNameIsSeenByItsShortName) {
  std::string output;
  std::string error;
  write_host(scratch(), "long\r\n");
  // mtools makes a long name for a mixed-case name unless told otherwise.
  ASSERT_TRUE(run_host_tool(
      {"mcopy", "-i", hdd + "@@" + std::to_string(offset()), scratch(), "::/Long Name.txt"},
      &output, &error))
      << error;
  std::string contents;
  EXPECT_TRUE(read_whole_dos_file("C:\\LONGNA~1.TXT", &contents));
  EXPECT_EQ(contents, "long\r\n");
  EXPECT_FALSE(dos_entry_exists("C:\\Long Name.txt"));
}

// DOS cuts a longer name to its 8.3 form before it looks it up or makes it, and so does every
// drive: a folder (D:) and an image (C:) alike. A name DOS cannot hold at all is not made.
TEST_F(DiskImageDriveTest, NamesAreCutToTheirEightThreeFormOnEveryKindOfDrive) {
  struct Case {
    const char* typed;
    bool directory;
    const char* made;  // null: cannot be made
  };
  const Case cases[] = {
      {"LEDGERQUILL", true, "LEDGERQU"},
      {"GSS.DRIVERS", true, "GSS.DRI"},
      {"TOOLONGNAME.CONFIG", false, "TOOLONGN.CON"},
      {"EXACTLY8.EXT", false, "EXACTLY8.EXT"},
      {"NOEXT.", false, "NOEXT"},
      {"A.B.C", true, nullptr},
      {"A.B.C", false, nullptr},
      {".SYS", false, nullptr},
  };
  const std::string d_folder = root + "/d";
  fs::create_directories(d_folder);
  map_drive(3, d_folder);
  for (const char* drive : {"C:\\", "D:\\"}) {
    const bool image = drive[0] == 'C';
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(drive) + c.typed);
      const std::string path = std::string(drive) + c.typed;
      const bool made =
          c.directory ? make_directory(path.c_str()) : replace_dos_file(path.c_str(), "x", nullptr);
      EXPECT_EQ(made, c.made != nullptr);
      if (c.made == nullptr) continue;
      EXPECT_TRUE(dos_entry_exists(path.c_str())) << "found by the name as typed";
      EXPECT_TRUE(dos_entry_exists((std::string(drive) + c.made).c_str()));
    }
    const std::string expected_names = "EXACTLY8.EXT GSS.DRI LEDGERQU NOEXT TOOLONGN.CON ";
    std::string names;
    if (image) {
      std::vector<std::string> lines;
      std::istringstream listing(tree());
      for (std::string line; std::getline(listing, line);) {
        if (line != "::/CONFIG.SYS") lines.push_back(line.substr(3, line.find('/', 3) - 3));
      }
      std::sort(lines.begin(), lines.end());
      for (const std::string& name : lines)
        names += name + " ";
    } else {
      for (const std::string& name : entries_of(d_folder))
        names += name + " ";
    }
    EXPECT_EQ(names, expected_names) << "the entries made have the cut names";
  }
  // A path through a long name reaches the cut directory.
  ASSERT_TRUE(make_directory("C:\\LEDGERQUILL\\GSS"));
  ASSERT_TRUE(replace_dos_file("C:\\LEDGERQUILL\\GSS\\CGI.CFG", "DRIVER=X\r\n", nullptr));
  EXPECT_EQ(file("::/LEDGERQU/GSS/CGI.CFG"), "DRIVER=X\r\n");
  EXPECT_EQ(fsck(), "");
  EXPECT_TRUE(fits_eight_three("ZQGSSCGI.TMP"));
  EXPECT_FALSE(fits_eight_three(".SYS"));
}

// mtools keeps an apostrophe only in a long name, with a mangled short one ("A_B~1") beside
// it: such a name cannot be made on an image. DOS's other marks go into short names as they are.
TEST_F(DiskImageDriveTest, ANameMtoolsWouldKeepOnlyInALongNameCannotBeMade) {
  const std::string before = tree();
  EXPECT_FALSE(make_directory("C:\\A'B"));
  EXPECT_FALSE(replace_dos_file("C:\\IT'S.SYS", "x", nullptr));
  EXPECT_FALSE(create_empty_dos_file("C:\\IT'S.PRN"));
  EXPECT_EQ(tree(), before);
  ASSERT_TRUE(make_directory("C:\\!#$&(){}"));
  ASSERT_TRUE(replace_dos_file("C:\\!#$&(){}\\@^_`~-%.SYS", "x", nullptr));
  EXPECT_EQ(tree(), before + "::/!#$&(){}/\n::/!#$&(){}/@^_`~-%.SYS\n");
  EXPECT_EQ(fsck(), "");
}

TEST_F(DiskImageDriveTest, AFileTooLargeForTheImageLeavesTheOldOneWhole) {
  // The floppy holds 1.4 MB.
  const std::string large(size_t{1600} * 1024, 'x');
  errno = 0;
  EXPECT_FALSE(replace_dos_file("A:\\GSSCGI.SYS", large, nullptr));
  EXPECT_EQ(host_reason(errno, "?"), "No space left on device");
  EXPECT_EQ(image_file(floppy, 0, "::/GSSCGI.SYS"), "\xFF\xFF\xFF\xFF driver");
  EXPECT_EQ(image_tree(floppy, 0), "::/GSSCGI.SYS\n");
  EXPECT_EQ(fsck_complaints(floppy, 0, 1474560, root + "/partition"), "");
}

// Puts a folder of stand-in programs first on the PATH for the life of the object.
class StandInPrograms {
 public:
  explicit StandInPrograms(const std::string& folder) : folder_(folder) {
    const char* path = std::getenv("PATH");
    old_path_ = path != nullptr ? path : "/usr/bin:/bin";
    fs::create_directories(folder_);
    ::setenv("PATH", (folder_ + ":" + old_path_).c_str(), 1);
  }
  ~StandInPrograms() { ::setenv("PATH", old_path_.c_str(), 1); }
  StandInPrograms(const StandInPrograms&) = delete;
  StandInPrograms& operator=(const StandInPrograms&) = delete;

  void add(const std::string& name, const std::string& script) const {
    write_host(folder_ + "/" + name, "#!/bin/sh\n" + script + "\n");
    ::chmod((folder_ + "/" + name).c_str(), 0755);
  }

 private:
  std::string folder_;
  std::string old_path_;
};

// What mattrib prints with `arguments` on the file system of `image` at `offset`, or why it
// failed.
std::string image_mattrib(const std::string& image, uint64_t offset,
                          std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"mattrib", "-i", image + "@@" + std::to_string(offset)});
  std::string output;
  std::string error;
  return run_host_tool(arguments, &output, &error) ? output : "(mattrib fails: " + error + ")";
}

TEST_F(DiskImageDriveTest, AReplacedFileKeepsItsReadOnlyHiddenAndSystemAttributes) {
  ASSERT_EQ(image_mattrib(hdd, offset(), {"+r", "+h", "+s", "::/CONFIG.SYS"}), "");
  ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "FILES=30\r\n", nullptr));
  ASSERT_TRUE(replace_dos_file("C:\\NEW.SYS", "new\r\n", nullptr));
  EXPECT_EQ(image_mattrib(hdd, offset(), {"::/CONFIG.SYS", "::/NEW.SYS"}),
            "  A  SHR     ::/CONFIG.SYS\n  A          ::/NEW.SYS\n");
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=30\r\n");
  EXPECT_EQ(fsck(), "");
}

// Reads the attributes of the files read along with them for the life of the object.
struct AttributesReadAlong {
  AttributesReadAlong() { read_attributes_along(true); }
  ~AttributesReadAlong() { read_attributes_along(false); }
  AttributesReadAlong(const AttributesReadAlong&) = delete;
  AttributesReadAlong& operator=(const AttributesReadAlong&) = delete;
};

// A file read before it is written over keeps the attributes read along with its bytes: its
// write asks mattrib for none.
TEST_F(DiskImageDriveTest, AFileReadBeforeItIsReplacedKeepsTheAttributesReadAlongWithIt) {
  ASSERT_EQ(image_mattrib(hdd, offset(), {"+r", "+h", "+s", "::/CONFIG.SYS"}), "");
  const std::string path = std::getenv("PATH");
  const std::string log = root + "/mattrib.log";
  {
    const StandInPrograms stand_ins(root + "/bin");
    stand_ins.add("mattrib", "echo \"$*\" >> '" + log + "'\nPATH='" + path +
                                 "' exec mattrib \"$@\"");
    const AttributesReadAlong along;
    std::string old;
    ASSERT_TRUE(read_whole_dos_file("C:\\CONFIG.SYS", &old));
    EXPECT_EQ(old, "FILES=20\r\n");
    ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "FILES=30\r\n", nullptr));
  }
  EXPECT_EQ(image_mattrib(hdd, offset(), {"::/CONFIG.SYS"}), "  A  SHR     ::/CONFIG.SYS\n");
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=30\r\n");
  EXPECT_EQ(read_host(log), "-i /dev/fd/3@@" + std::to_string(offset()) +
                      " ::/CONFIG.SYS\n-i /dev/fd/3@@0 +r +h +s ::/CONFIG.SYS\n")
      << "the attributes are read along with the bytes and set once";
  EXPECT_EQ(fsck(), "");
}


TEST_F(DiskImageDriveTest, AnMtoolsProgramThatNeverEndsFailsTheStepAndLeavesTheImageAsItWas) {
  const std::string before = read_host(hdd);
  const std::string pid_file = root + "/pid";
  {
    const StandInPrograms stand_ins(root + "/bin");
    stand_ins.add("mcopy", "echo $$ > " + pid_file + "; exec sleep 1000");
    errno = 0;
    EXPECT_FALSE(replace_dos_file("C:\\CONFIG.SYS", "FILES=30\r\n", nullptr));
  }
  EXPECT_EQ(host_reason(errno, "?"),
            "mcopy did not finish within " + std::to_string(program_no_progress_seconds) + " s");
  EXPECT_EQ(read_host(hdd), before) << "the image is byte for byte the old one";
  EXPECT_FALSE(process_is_running(std::stoi(read_host(pid_file))))
      << "the stand-in is left running";
  EXPECT_EQ(entries_of(root),
            (std::vector<std::string>{"bin", "c", "floppy.img", "hdd.img", "pid", "scratch"}))
      << "no copy of the image is left beside it";
}

TEST_F(DiskImageDriveTest, TheUsersMtoolsConfigurationChangesNothing) {
  // A configuration in the home folder that would change how mdir lists names
  // ("CONFIG.SYS" in place of "CONFIG   SYS") and let mtools keep long names.
  const std::string home = root + "/home";
  fs::create_directories(home);
  write_host(home + "/.mtoolsrc", "MTOOLS_DOTTED_DIR=1\nMTOOLS_NO_VFAT=0\n");
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home != nullptr ? old_home : "";
  ::setenv("HOME", home.c_str(), 1);
  ImageLookupResult found;
  const bool looked_up = look_up_image_levels(drive_c, {"CONFIG.SYS"}, &found);
  const bool replaced = replace_dos_file("C:\\CONFIG.SYS", "FILES=30\r\n", nullptr);
  if (old_home != nullptr) {
    ::setenv("HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  ASSERT_TRUE(looked_up);
  EXPECT_EQ(found.existing, 1U) << "CONFIG.SYS is found";
  EXPECT_TRUE(replaced);
  EXPECT_EQ(tree(), "::/CONFIG.SYS\n");
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=30\r\n");
}

TEST_F(DiskImageDriveTest, ACommandReplacesTheImageOnceAtItsEnd) {
  const ino_t before = inode_of(hdd);
  {
    DriveCommand command;
    ASSERT_TRUE(make_directory("C:\\LQ50"));
    ASSERT_TRUE(replace_dos_file("C:\\LQ50\\CGI.CFG", "A\r\n", nullptr));
    ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "B\r\n", nullptr));
    // The changes are seen within the command, and not yet in the image.
    std::string contents;
    ASSERT_TRUE(read_whole_dos_file("C:\\LQ50\\CGI.CFG", &contents));
    EXPECT_EQ(contents, "A\r\n");
    EXPECT_EQ(inode_of(hdd), before);
    EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=20\r\n");
    EXPECT_TRUE(command.end().empty());
  }
  EXPECT_NE(inode_of(hdd), before);
  EXPECT_EQ(file("::/CONFIG.SYS"), "B\r\n");
  EXPECT_EQ(file("::/LQ50/CGI.CFG"), "A\r\n");
  // Outside a command each change is one of its own.
  const ino_t after_command = inode_of(hdd);
  ASSERT_TRUE(create_empty_dos_file("C:\\LPT9.PRN"));
  EXPECT_NE(inode_of(hdd), after_command);
  EXPECT_EQ(file("::/LPT9.PRN"), "");
  EXPECT_EQ(fsck(), "");
}

TEST_F(DiskImageDriveTest, RemovalsOfACommandReplaceTheImageOnceAndKeepItClean) {
  ASSERT_TRUE(make_directory("C:\\LQ50"));
  ASSERT_TRUE(make_directory("C:\\LQ50\\GSS"));
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\GSS\\GSSCGI.SYS", "driver", nullptr));
  ASSERT_TRUE(replace_dos_file("C:\\LQ50\\GSS\\CGI.CFG", "A\r\n", nullptr));
  std::string output;
  std::string error;
  // A marked file would make mdel ask.
  ASSERT_TRUE(run_host_tool({"mattrib", "-i", hdd + "@@" + std::to_string(offset()), "+r", "+h",
                             "+s", "::/LQ50/GSS/GSSCGI.SYS"},
                            &output, &error))
      << error;
  const ino_t before = inode_of(hdd);
  {
    DriveCommand command;
    errno = 0;
    EXPECT_FALSE(remove_empty_dos_directory("C:\\LQ50\\GSS"));
    EXPECT_EQ(errno, ENOTEMPTY);
    EXPECT_TRUE(remove_dos_file("C:\\LQ50\\GSS\\GSSCGI.SYS"));
    EXPECT_TRUE(remove_dos_file("c:\\lq50\\gss\\cgi.cfg"));
    EXPECT_FALSE(remove_dos_file("C:\\LQ50\\GSS"));  // a directory is no file
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(list_dos_directory("C:\\LQ50\\GSS", &names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(remove_empty_dos_directory("C:\\LQ50\\GSS"));
    EXPECT_TRUE(remove_empty_dos_directory("C:\\LQ50"));
    EXPECT_FALSE(remove_empty_dos_directory("C:\\"));
    EXPECT_EQ(inode_of(hdd), before);
    EXPECT_TRUE(command.end().empty());
  }
  EXPECT_NE(inode_of(hdd), before);
  EXPECT_EQ(tree(), "::/CONFIG.SYS\n");
  EXPECT_EQ(fsck(), "");
  EXPECT_TRUE(raised.empty());
}

// The changes of one command are made together when it ends, and add up as they were made: the
// entries of a directory stand in the order they were made, what the command made and removed
// leaves nothing, a file removed and written again is a new file, a file written twice holds
// the second bytes, and a file at the temporary name goes as a rename through it would take it.
TEST_F(DiskImageDriveTest, TheChangesOfACommandAddUpAsTheyWereMade) {
  const std::string image = hdd + "@@" + std::to_string(offset());
  std::string output;
  std::string error;
  put_in_image(hdd, offset(), "::/ZQ.TMP", "left over", scratch());
  ASSERT_TRUE(run_host_tool({"mattrib", "-i", image, "+r", "+h", "::/CONFIG.SYS"}, &output, &error))
      << error;
  {
    DriveCommand command;
    ASSERT_TRUE(make_directory("C:\\NEW"));
    for (const char* name : {"C:\\NEW\\B.SYS", "C:\\NEW\\A.SYS", "C:\\NEW\\C.SYS"})
      ASSERT_TRUE(replace_dos_file(name, name, nullptr));
    ASSERT_TRUE(make_directory("C:\\NEW\\SUB"));
    ASSERT_TRUE(replace_dos_file("C:\\NEW\\SUB\\D.SYS", "d", nullptr));
    ASSERT_TRUE(replace_dos_file("C:\\GONE.SYS", "x", nullptr));
    ASSERT_TRUE(remove_dos_file("C:\\GONE.SYS"));
    ASSERT_TRUE(make_directory("C:\\EMPTY"));
    ASSERT_TRUE(remove_empty_dos_directory("C:\\EMPTY"));
    ASSERT_TRUE(remove_dos_file("C:\\CONFIG.SYS"));
    ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "new\r\n", nullptr));
    ASSERT_TRUE(replace_dos_file("C:\\TWICE.SYS", "1", nullptr));
    ASSERT_TRUE(replace_dos_file("C:\\TWICE.SYS", "2", "C:\\ZQ.TMP"));
    EXPECT_FALSE(dos_entry_exists("C:\\GONE.SYS"));
    EXPECT_FALSE(dos_entry_exists("C:\\ZQ.TMP"));
    std::string contents;
    ASSERT_TRUE(read_whole_dos_file("C:\\TWICE.SYS", &contents));
    EXPECT_EQ(contents, "2");
    EXPECT_EQ(file("::/ZQ.TMP"), "left over");
    EXPECT_TRUE(command.end().empty());
  }
  EXPECT_EQ(tree(),
            "::/NEW/\n::/CONFIG.SYS\n::/TWICE.SYS\n"
            "::/NEW/B.SYS\n::/NEW/A.SYS\n::/NEW/C.SYS\n::/NEW/SUB/\n::/NEW/SUB/D.SYS\n");
  EXPECT_EQ(file("::/NEW/A.SYS"), "C:\\NEW\\A.SYS");
  EXPECT_EQ(file("::/CONFIG.SYS"), "new\r\n");
  EXPECT_EQ(file("::/TWICE.SYS"), "2");
  ASSERT_TRUE(run_host_tool({"mattrib", "-i", image, "::/CONFIG.SYS"}, &output, &error)) << error;
  EXPECT_EQ(output, "  A          ::/CONFIG.SYS\n") << "a file made anew has no attributes";
  EXPECT_EQ(fsck(), "");
}

// Two partitions of one hard disk are two drives: a command that changes both puts both changes
// in the one image, whichever drive it changed first.
TEST_F(DiskImageDriveTest, ACommandOnTwoPartitionsOfOneImageKeepsTheChangesOfBoth) {
  std::vector<uint64_t> offsets;
  std::string error;
  ASSERT_TRUE(make_hard_disk_image(
      hdd, {TestPartition{0x06, 16384, true}, TestPartition{0x06, 16384, true}}, &offsets, &error))
      << error;
  map_image_drive_for_tests(drive_c, hdd, DiskImageLayout{offsets[0], 16384 * 512ULL, 1});
  map_image_drive_for_tests(drive_c + 1, hdd, DiskImageLayout{offsets[1], 16384 * 512ULL, 2});
  for (const bool c_first : {true, false}) {
    const std::string text = c_first ? "first\r\n" : "second\r\n";
    {
      DriveCommand command;
      bool written = !c_first || replace_dos_file("C:\\CONFIG.SYS", text, nullptr);
      written = written && replace_dos_file("D:\\CGI.CFG", text, nullptr);
      written = written && (c_first || replace_dos_file("C:\\CONFIG.SYS", text, nullptr));
      EXPECT_TRUE(written);
      EXPECT_TRUE(command.end().empty());
    }
    EXPECT_EQ(image_file(hdd, offsets[0], "::/CONFIG.SYS"), text);
    EXPECT_EQ(image_file(hdd, offsets[1], "::/CGI.CFG"), text);
    EXPECT_EQ(fsck_complaints(hdd, offsets[0], 16384 * 512ULL, root + "/partition"), "");
    EXPECT_EQ(fsck_complaints(hdd, offsets[1], 16384 * 512ULL, root + "/partition"), "");
    EXPECT_EQ(entries_of(root),
              (std::vector<std::string>{"c", "floppy.img", "hdd.img", "scratch"}));
  }
}

TEST_F(DiskImageDriveTest, ACommandThatChangedNothingLeavesTheImageAsItWas) {
  const ino_t before = inode_of(hdd);
  {
    DriveCommand command;
    EXPECT_FALSE(make_directory("C:\\CONFIG.SYS"));  // a file stands there
    EXPECT_FALSE(replace_dos_file("C:\\NOWHERE\\X.SYS", "x", nullptr));
  }
  EXPECT_EQ(inode_of(hdd), before);
  EXPECT_EQ(entries_of(root), (std::vector<std::string>{"c", "floppy.img", "hdd.img", "scratch"}));
}

TEST_F(DiskImageDriveTest, TheImageKeepsItsHolesItsOwnerAndItsAccess) {
  // A 256 MiB partition of which next to nothing is written.
  std::vector<uint64_t> offsets;
  std::string error;
  ASSERT_TRUE(make_hard_disk_image(hdd, {TestPartition{0x06, 524288, true}}, &offsets, &error))
      << error;
  hdd_layout = DiskImageLayout{offsets[0], 524288 * 512ULL, 1};
  map_image_drive_for_tests(drive_c, hdd, hdd_layout);
  const bool root_user = ::geteuid() == 0;
  if (root_user) {
    ASSERT_EQ(::chown(hdd.c_str(), 1234, 4321), 0);
  }
  ASSERT_EQ(::chmod(hdd.c_str(), 0664), 0);
  struct stat before {};
  ASSERT_EQ(::stat(hdd.c_str(), &before), 0);
  ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "FILES=30\r\n", nullptr));
  struct stat after {};
  ASSERT_EQ(::stat(hdd.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_LT(after.st_blocks, before.st_blocks + 2048) << "the copy filled the image's holes";
  EXPECT_EQ(after.st_mode & 07777, 0664U);
  if (root_user) {
    EXPECT_EQ(after.st_uid, 1234U);
    EXPECT_EQ(after.st_gid, 4321U);
  }
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=30\r\n");
  EXPECT_EQ(fsck(), "");
}

TEST_F(DiskImageDriveTest, AFileGivenTheBytesItHasLeavesTheImageAsItWas) {
  const ino_t before = inode_of(hdd);
  EXPECT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "FILES=20\r\n", nullptr));
  EXPECT_EQ(inode_of(hdd), before);
  EXPECT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "FILES=21\r\n", nullptr));
  EXPECT_NE(inode_of(hdd), before);
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=21\r\n");
}

TEST_F(DiskImageDriveTest, WhatAKilledRunLeftBesideTheImageIsTakenUp) {
  write_host(root + "/.hdd.img.razadaruz.tmp", "half a copy");
  ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "NEW\r\n", nullptr));
  EXPECT_EQ(file("::/CONFIG.SYS"), "NEW\r\n");
  EXPECT_EQ(entries_of(root), (std::vector<std::string>{"c", "floppy.img", "hdd.img", "scratch"}));
}

TEST_F(DiskImageDriveTest, ARunKilledWithinACommandLeavesNoCopyBesideTheImage) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t run = ::fork();
  if (run == 0) {
    DriveCommand command;
    const bool changed = replace_dos_file("C:\\CONFIG.SYS", "NEW\r\n", nullptr);
    if (::write(ready[1], changed ? "y" : "n", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::kill(run, SIGKILL);
  ::waitpid(run, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_EQ(answer, 'y');
  EXPECT_EQ(entries_of(root), (std::vector<std::string>{"c", "floppy.img", "hdd.img", "scratch"}));
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=20\r\n");
}

TEST_F(DiskImageDriveTest, AnImageAnotherProcessWritesIsNotChanged) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    // Holds the image open for writing, as an emulator running on it does, until killed.
    ::dup2(ready[1], 1);
    ::execlp("sh", "sh", "-c", "exec 3<>\"$0\" && echo y && exec sleep 60", hdd.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  const ino_t before = inode_of(hdd);
  errno = 0;
  const bool replaced = replace_dos_file("C:\\CONFIG.SYS", "NEW\r\n", nullptr);
  const std::string reason = host_reason(errno, "?");
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_FALSE(replaced);
  std::string host_path;
  EXPECT_TRUE(host_path_of("C:\\CONFIG.SYS", &host_path));
  EXPECT_EQ(host_path, hdd);
  EXPECT_NE(reason.find("held open for writing by process " + std::to_string(holder) + " (sleep)"),
            std::string::npos)
      << reason;
  EXPECT_EQ(inode_of(hdd), before);
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=20\r\n");
  // Once it has let go, the image can be written.
  EXPECT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "NEW\r\n", nullptr));
}

TEST_F(DiskImageDriveTest, WhatAnotherRunPutInTheImageWhileThisOneWaitedIsSeen) {
  ASSERT_TRUE(make_directory("C:\\LQ50"));
  ASSERT_FALSE(dos_entry_exists("C:\\LQ50\\GSS"));  // C:\LQ50 is listed
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    // Another run: it holds the lock of the image's folder, and while this run waits for it,
    // makes C:\LQ50\GSS in a copy of the image and renames the copy over the image.
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || ::flock(folder, LOCK_EX) != 0 || ::write(ready[1], "y", 1) != 1) ::_exit(1);
    ::usleep(500 * 1000);
    const std::string copy = root + "/other.tmp";
    std::string output;
    std::string error;
    const bool made =
        run_host_tool({"cp", hdd, copy}, &output, &error) &&
        run_host_tool({"mmd", "-i", copy + "@@" + std::to_string(offset()), "::/LQ50/GSS"}, &output,
                      &error) &&
        ::rename(copy.c_str(), hdd.c_str()) == 0;
    ::_exit(made ? 0 : 1);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  bool there = false;
  bool written = false;
  {
    DriveCommand command;
    EXPECT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "MINE\r\n", nullptr));  // waits for the lock
    there = dos_entry_exists("C:\\LQ50\\GSS");
    written = replace_dos_file("C:\\LQ50\\GSS\\CGI.CFG", "MINE\r\n", nullptr);
    EXPECT_TRUE(command.end().empty());
  }
  int status = 0;
  ::waitpid(other, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(there);
  EXPECT_TRUE(written);
  EXPECT_EQ(tree(), "::/CONFIG.SYS\n::/LQ50/\n::/LQ50/GSS/\n::/LQ50/GSS/CGI.CFG\n");
  EXPECT_EQ(fsck(), "");
}

TEST_F(DiskImageDriveTest, AnImageThatIsGoneIsADriveWithoutADisk) {
  ASSERT_EQ(::rename(hdd.c_str(), (root + "/away.img").c_str()), 0);
  EXPECT_FALSE(dos_file_exists("C:\\CONFIG.SYS"));
  EXPECT_FALSE(make_directory("C:\\LQ50"));
  EXPECT_EQ(raised,
            (std::vector<int>{critical_error_drive_not_ready, critical_error_drive_not_ready}));
  ASSERT_EQ(::rename((root + "/away.img").c_str(), hdd.c_str()), 0);
  EXPECT_TRUE(dos_file_exists("C:\\CONFIG.SYS"));
}

TEST_F(DiskImageDriveTest, AnImagePutAtTheNameOfADriveWithoutADiskBecomesTheDrive) {
  const std::string later = root + "/later.img";
  DriveSpecs given{};
  given.any = true;
  given.paths[drive_c] = c_folder();
  given.paths[0] = later;
  std::string error;
  ASSERT_TRUE(set_up_drives(given, root, &error)) << error;
  EXPECT_FALSE(dos_file_exists("A:\\GSSCGI.SYS"));
  EXPECT_EQ(raised, (std::vector<int>{critical_error_drive_not_ready}));
  ASSERT_EQ(::rename(floppy.c_str(), later.c_str()), 0);  // the disk goes in
  std::string driver;
  EXPECT_TRUE(read_whole_dos_file("A:\\GSSCGI.SYS", &driver));
  EXPECT_EQ(driver, "\xFF\xFF\xFF\xFF driver");
  EXPECT_TRUE(is_image_drive(0));

  // A file at the name that is no image stays a disk that cannot be read.
  map_drive(0, later + ".not");
  write_host(later + ".not", "no image");
  raised.clear();
  EXPECT_FALSE(dos_file_exists("A:\\GSSCGI.SYS"));
  EXPECT_EQ(raised, (std::vector<int>{critical_error_general_failure}));
}

TEST_F(DiskImageDriveTest, DirectoriesOnTheImageAreEnteredAndNotOpened) {
  ASSERT_TRUE(make_directory("C:\\LQ50"));
  EXPECT_TRUE(change_directory("C:\\lq50"));
  EXPECT_EQ(current_directory_of(drive_c), "C:\\LQ50");
  ASSERT_TRUE(replace_dos_file("CGI.CFG", "here\r\n", nullptr));
  EXPECT_EQ(file("::/LQ50/CGI.CFG"), "here\r\n");
  EXPECT_FALSE(change_directory("C:\\CONFIG.SYS"));
  EXPECT_FALSE(dos_file_exists("C:\\LQ50"));
  EXPECT_FALSE(replace_dos_file("C:\\LQ50", "x", nullptr));
  EXPECT_TRUE(dos_entry_exists("C:\\LQ50"));
  // A directory at the temporary name fails the replacement and is left alone.
  ASSERT_TRUE(make_directory("C:\\ZQGSSCGI.TMP"));
  EXPECT_FALSE(replace_dos_file("C:\\CONFIG.SYS", "x", "C:\\ZQGSSCGI.TMP"));
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=20\r\n");
  EXPECT_EQ(tree(), "::/CONFIG.SYS\n::/LQ50/\n::/ZQGSSCGI.TMP/\n::/LQ50/CGI.CFG\n");
}

// Flips one byte of the second FAT of the floppy image `path` (its FATs then differ).
void make_fats_differ(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR);
  unsigned char byte = 0;
  const off_t at = 512 + 9 * 512 + 100;  // one reserved sector, nine of each FAT
  ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
  byte ^= 0xFF;
  ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
  ::close(fd);
}

// A file system fsck.fat finds damaged is an unreadable disk when it is mapped so, and one
// damaged after it was mapped is not written.
TEST_F(DiskImageDriveTest, ADamagedFileSystemIsNeitherReadNorWritten) {
  make_fats_differ(floppy);
  map_image_drive_for_tests(0, floppy, DiskImageLayout{0, 1474560, 0});
  EXPECT_FALSE(dos_file_exists("A:\\GSSCGI.SYS"));
  EXPECT_EQ(raised, (std::vector<int>{critical_error_general_failure}));

  const std::string sound = root + "/sound.img";
  std::string error;
  ASSERT_TRUE(make_floppy_image(sound, &error)) << error;
  map_image_drive_for_tests(1, sound, DiskImageLayout{0, 1474560, 0});
  ASSERT_TRUE(make_directory("B:\\LQ50"));
  make_fats_differ(sound);
  const ino_t before = inode_of(sound);
  errno = 0;
  EXPECT_FALSE(make_directory("B:\\GSS"));
  EXPECT_EQ(host_reason(errno, "?"),
            "the file system of the disk image is damaged: its FATs differ");
  EXPECT_EQ(inode_of(sound), before);
}

// An emulator that opens the image for writing while a command runs keeps its image: the copy
// is not renamed over it.
TEST_F(DiskImageDriveTest, AnImageOpenedForWritingDuringACommandIsNotReplaced) {
  const ino_t before = inode_of(hdd);
  DriveCommand command;
  ASSERT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "NEW\r\n", nullptr));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    ::dup2(ready[1], 1);
    ::execlp("sh", "sh", "-c", "exec 3<>\"$0\" && echo y && exec sleep 60", hdd.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  const std::vector<DriveCommandFailure> failures = command.end();
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_EQ(failures.size(), 1U);
  EXPECT_EQ(failures[0].host_path, hdd);
  EXPECT_EQ(failures[0].reason, "the disk image is held open for writing by process " +
                                    std::to_string(holder) + " (sleep)");
  EXPECT_EQ(inode_of(hdd), before);
  EXPECT_EQ(file("::/CONFIG.SYS"), "FILES=20\r\n");
  EXPECT_EQ(entries_of(root), (std::vector<std::string>{"c", "floppy.img", "hdd.img", "scratch"}));
}

}  // namespace
}  // namespace razadaruz

namespace razadaruz {
namespace {

TEST_F(DiskImageDriveTest, AnImageItsSetUpMarksWriteProtectedIsAWriteProtectedDisk) {
  // As set_up_drives maps the drives an emulator's set-up gives.
  DriveSpecs given{};
  given.any = true;
  given.paths[drive_c] = hdd;
  given.write_protected[drive_c] = true;
  std::string error;
  ASSERT_TRUE(set_up_drives(given, root, &error)) << error;
  const ino_t before = inode_of(hdd);
  std::string read;
  EXPECT_TRUE(read_whole_dos_file("C:\\CONFIG.SYS", &read));
  EXPECT_EQ(read, "FILES=20\r\n");
  errno = 0;
  EXPECT_FALSE(replace_dos_file("C:\\CONFIG.SYS", "NEW\r\n", nullptr));
  EXPECT_EQ(errno, EROFS);
  EXPECT_EQ(host_reason(errno, "?"), "the disk image is write-protected in the emulator's set-up");
  EXPECT_FALSE(make_directory("C:\\LQ50"));
  EXPECT_EQ(inode_of(hdd), before);
  EXPECT_EQ(tree(), "::/CONFIG.SYS\n");
  // The same image given without the mark is written.
  given.write_protected[drive_c] = false;
  ASSERT_TRUE(set_up_drives(given, root, &error)) << error;
  EXPECT_TRUE(replace_dos_file("C:\\CONFIG.SYS", "NEW\r\n", nullptr));
  EXPECT_EQ(file("::/CONFIG.SYS"), "NEW\r\n");
}

}  // namespace
}  // namespace razadaruz
