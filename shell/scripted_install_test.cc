#include "shell/scripted_install.h"
#include "shell/complete_installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "drives/disk_image_test_fixture.h"
#include "drives/dos_drives.h"
#include "drives/dos_paths.h"
#include "host/text_helpers.h"
#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "settings/settings_fields.h"
#include "shell/main_menu.h"
#include "tests/installer_fixture.h"
#include "tests/scripted_machine.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

namespace fs = std::filesystem;

// Every entry under the scratch folder: a file by its bytes, a folder as "<folder>".
using Tree = std::map<std::string, std::string>;

class ScriptedInstallTest : public InstallerTest {
 protected:
  void TearDown() override {
    settings_file_path = settings_file_name;
    InstallerTest::TearDown();
  }

  Tree tree() const {
    Tree entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path)) {
      const std::string name = fs::relative(entry.path(), folder.path).string();
      entries[name] = entry.is_directory() ? "<folder>" : host_file_for_test(entry.path().string());
    }
    return entries;
  }

  // Puts the scratch folder back as `entries` had it.
  void restore(const Tree& entries) const {
    for (const auto& entry : fs::directory_iterator(folder.path))
      fs::remove_all(entry.path());
    for (const auto& [name, contents] : entries) {
      const std::string path = folder.path + "/" + name;
      if (contents == "<folder>") {
        fs::create_directories(path);
      } else {
        write_host_file_for_test(path, contents);
      }
    }
  }

  // Writes the settings file that the defaults and `assignments` make.
  void write_settings(const std::vector<std::string>& assignments) const {
    InstallSettings record{};
    parse_settings_into("", record);
    bool create_output_file = false;
    std::string error;
    ASSERT_TRUE(apply_settings_assignments(assignments, record, &create_output_file, &error))
        << error;
    const InstallSettings kept = settings;
    settings = record;
    write_host_file_for_test(settings_file_name, settings_file_contents());
    settings = kept;
  }

  // --complete with `options` set on its command line, through both of its stages.
  ScriptedOutcome complete(const CommandLine& options) {
    CommandLine command_line = options;
    command_line.action = CommandAction::complete;
    ScriptedOutcome outcome = prepare_scripted_install(command_line);
    if (outcome.exit_status != 0) return outcome;
    return run_scripted_install(command_line, nullptr);
  }
};

TEST_F(ScriptedInstallTest, WritesTheSameBytesAsTheScreens) {
  const struct {
    const char* name;
    std::vector<std::string> assignments;
    std::map<std::string, std::string> files;  // under the scratch folder, before the run
    bool gss_dir_exists;
  } cases[] = {
      {"defaults on an empty drive", {}, {}, false},
      {"a plotter on a serial port over old startup files",
       {"device_id=201", "port_name=COM2", "baud_rate=2400", "parity_name=EVEN", "pen_count=6"},
       {{"c/CONFIG.SYS", "FILES=30\r\nDEVICE=C:\\OLD\\GSSCGI.SYS /T\nBUFFERS=9"},
        {"c/autoexec.bat", "@ECHO OFF\r\nset cgipath=C:\\OLD\r\nPATH C:\\DOS\r\n\x1a"}},
       false},
      {"a film recorder, boot drive D:, the GSS directory there already",
       {"device_id=301", "boot_drive=D", "gss_dir=d:\\gss", "orientation=PORTRAIT"},
       {{"d/CONFIG.SYS", "DEVICE=C:\\DOS\\ANSI.SYS\r"}, {"d/GSS/CGI.CFG", "OLD=1\r\n"}},
       true},
      {"a GSS files directory named longer than DOS holds",
       {"gss_dir=C:\\LEDGERQUILL\\GSS.DRIVERS"},
       {{"c/CONFIG.SYS", "FILES=30\r\n"}},
       false},
      {"lines ending in carriage returns alone",
       {"port_name=LPT3"},
       {{"c/CONFIG.SYS", "FILES=20\rBUFFERS=20\r"}, {"c/AUTOEXEC.BAT", "PROMPT $P$G\r"}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_scripted_machine();
    fs::remove_all(drive_folder('D'));
    map_test_drive('D', true);
    for (const auto& [name, contents] : c.files)
      write_host_file_for_test(folder.path + "/" + name, contents);
    write_settings(c.assignments);
    const Tree before = tree();

    // The screens' Complete Installation twice: the second run finds the files of the first.
    Tree on_the_screens[2];
    for (int run = 0; run < 2; ++run) {
      settings = InstallSettings{};
      copy_text(settings.base_driver_file, sizeof settings.base_driver_file, "GSSCGI.SYS");
      script_keys(c.gss_dir_exists || run > 0 ? "7Y8" : "7YY8");
      run_main_menu();
      ASSERT_EQ(scripted_keys_left(), 0u);
      ASSERT_FALSE(installation_left_files_unwritten());
      on_the_screens[run] = tree();
    }
    ASSERT_NE(on_the_screens[0], before);

    restore(before);
    for (int run = 0; run < 3; ++run) {
      const ScriptedOutcome outcome = complete({});
      EXPECT_EQ(outcome.exit_status, 0) << outcome.output << outcome.error;
      EXPECT_EQ(tree(), on_the_screens[run < 1 ? 0 : 1]) << "run " << run + 1;
      if (run == 2) {
        EXPECT_EQ(outcome.output.rfind("This run changed nothing on the host.\n", 0), 0u)
            << outcome.output;
      }
    }
    restore(Tree{});
  }
}

// DOS takes a longer directory name in its 8.3 form: the files say the path as typed, and the
// drive, the report and the dry run have the cut name.
TEST_F(ScriptedInstallTest, ALongDirectoryNameIsMadeAndReportedAsDosCutsIt) {
  write_settings({"gss_dir=C:\\LedgerQuill\\GSS.DRIVERS"});
  const std::string c = drive_folder('C');
  CommandLine options{};
  options.dry_run = true;
  const ScriptedOutcome dry = complete(options);
  EXPECT_EQ(dry.exit_status, 0) << dry.error;
  EXPECT_NE(
      dry.output.find("+++ C:\\LEDGERQU\\GSS.DRI\\CGI.CFG\t" + c + "/LEDGERQU/GSS.DRI/CGI.CFG\n"),
      std::string::npos)
      << dry.output;
  EXPECT_NE(dry.output.find("+SET CGIPATH=C:\\LEDGERQUILL\\GSS.DRIVERS"), std::string::npos)
      << dry.output;

  const ScriptedOutcome outcome = complete({});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output << outcome.error;
  EXPECT_TRUE(fs::is_regular_file(c + "/LEDGERQU/GSS.DRI/CGI.CFG"));
  EXPECT_FALSE(fs::exists(c + "/LEDGERQUILL")) << "no folder under the long name";
  EXPECT_NE(
      host_file_for_test(c + "/AUTOEXEC.BAT").find("SET CGIPATH=C:\\LEDGERQUILL\\GSS.DRIVERS"),
      std::string::npos);
  EXPECT_NE(host_file_for_test(c + "/CONFIG.SYS")
                .find("DEVICE=C:\\LEDGERQUILL\\GSS.DRIVERS\\GSSCGI.SYS /T"),
            std::string::npos);
  // A line too long for the scratch folder's path has it on the next line.
  std::string report = outcome.output;
  for (size_t at = report.find("\n      ("); at != std::string::npos;
       at = report.find("\n      (", at))
    report.replace(at, 7, " ");
  for (const std::string& named :
       {"C:\\LEDGERQU (" + c + "/LEDGERQU), directory",
        "C:\\LEDGERQU\\GSS.DRI\\CGI.CFG (" + c + "/LEDGERQU/GSS.DRI/CGI.CFG)"}) {
    EXPECT_NE(report.find(named), std::string::npos) << named << "\n" << outcome.output;
  }
}

// The files a dry run's text promises to write: each "Would copy ... to FILE (", "+++ FILE\t",
// "Only the line ends of FILE\t" and "Would create the output file FILE (".
std::set<std::string> promised_files(const std::string& output) {
  std::set<std::string> files;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    for (const std::string marker :
         {" to ", "+++ ", "Only the line ends of ", "Would create the output file "}) {
      const size_t at = line.find(marker);
      const bool opens = marker == " to " ? line.rfind("Would copy ", 0) == 0 : at == 0;
      if (!opens || at == std::string::npos) continue;
      const size_t start = at + marker.size();
      files.insert(line.substr(start, line.find_first_of("\t (", start) - start));
      break;
    }
  }
  return files;
}

// The directories a dry run's text promises to make: each "Would make the directory DIR (".
std::set<std::string> promised_directories(const std::string& output) {
  std::set<std::string> directories;
  std::istringstream lines(output);
  const std::string marker = "Would make the directory ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(marker, 0) != 0) continue;
    directories.insert(line.substr(marker.size(), line.find(" (") - marker.size()));
  }
  return directories;
}

// The directories the run's record says it made, as DOS names them.
std::set<std::string> made_directories() {
  std::set<std::string> directories;
  for (const FileChange& change : recorded_file_changes()) {
    if (change.kind == ChangeKind::written && change.step == "directory") {
      directories.insert(dos_path_in_short_form(change.dos_path));
    }
  }
  return directories;
}

// The files the run's record says it wrote (directories aside), as DOS names them.
std::set<std::string> written_files() {
  std::set<std::string> files;
  for (const FileChange& change : recorded_file_changes()) {
    if (change.kind == ChangeKind::written && change.step != "directory") {
      files.insert(dos_path_in_short_form(change.dos_path));
    }
  }
  return files;
}

// Every obstacle the real run can meet, on a folder drive and on a disk image: the dry run
// promises exactly the files and directories the real run then writes, and exits with its
// status.
// Each step as "STEP DOS-PATH END", for comparing a plan with a record.
std::vector<std::string> steps_of(const std::vector<FileChange>& changes) {
  std::vector<std::string> steps;
  steps.reserve(changes.size());
  for (const FileChange& change : changes) {
    steps.push_back(change.step + " " + change.dos_path + " " + change_kind_name(change.kind));
  }
  return steps;
}

TEST_F(ScriptedInstallTest, ADryRunPromisesExactlyWhatTheRealRunWrites) {
  struct Case {
    const char* name;
    std::vector<std::string> directories;  // on C:, made before the run
    std::vector<std::string> files;        // on C:, each holding "X\r\n"
    bool image_too;                        // the same set-up on a disk image as C:
    bool c_ready = true;                   // whether C: has a disk in it
  };
  const Case cases[] = {
      {"nothing in the way", {}, {}, true},
      {"a directory at a backup's name", {"AUTOEXEC.SAV"}, {}, true},
      {"a directory at a copy's name", {"LQ50", "LQ50/GSS", "LQ50/GSS/GSSCGI.SYS"}, {}, true},
      {"a directory at CGI.CFG", {"LQ50", "LQ50/GSS", "LQ50/GSS/CGI.CFG"}, {}, true},
      {"a file where the GSS files directory is made", {}, {"LQ50"}, true},
      {"a directory at the startup files' temporary name", {"ZQGSSCGI.TMP"}, {}, true},
      {"a directory at CONFIG.SYS", {"CONFIG.SYS"}, {}, true},
      {"a source that is missing", {}, {}, false},
      {"an output file's directory and the GSS files directory to make", {}, {}, true},
      {"a boot drive with no disk", {}, {}, false, false},
  };
  const std::string image = folder.path + "/hdd.img";
  for (const Case& c : cases) {
    for (const bool on_image : {false, true}) {
      if (on_image && !c.image_too) continue;
      SCOPED_TRACE(std::string(c.name) + (on_image ? " on an image" : " on a folder"));
      reset_scripted_machine();
      restore(Tree{});
      map_test_drive('C', true);
      map_test_drive('A', true);
      write_host_file_for_test(host('A', "GSSCGI.SYS"), "MZ base");
      if (std::string(c.name) != "a source that is missing") {
        write_host_file_for_test(host('A', "EPSONLQC.SYS"), "MZ device");
      }
      if (c.c_ready) write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "@ECHO OFF\r\n");
      if (!c.c_ready) map_test_drive('C', false);
      std::string error;
      if (on_image) {
        std::vector<uint64_t> offsets;
        ASSERT_TRUE(
            make_hard_disk_image(image, {TestPartition{0x06, 8192, true}}, &offsets, &error))
            << error;
        map_image_drive_for_tests(2, image, DiskImageLayout{offsets[0], 8192 * 512ULL, 1});
        ASSERT_TRUE(replace_dos_file("C:\\AUTOEXEC.BAT", "@ECHO OFF\r\n", nullptr));
      }
      for (const std::string& directory : c.directories) {
        std::string dos_path = "C:\\" + directory;
        std::replace(dos_path.begin(), dos_path.end(), '/', '\\');
        ASSERT_TRUE(make_directory(dos_path.c_str())) << dos_path;
      }
      for (const std::string& file : c.files) {
        ASSERT_TRUE(replace_dos_file(("C:\\" + file).c_str(), "X\r\n", nullptr)) << file;
      }
      const std::string image_before = on_image ? host_file_for_test(image) : "";
      CommandLine options{};
      options.backup = true;
      options.copy_from = "A:\\";
      if (std::string(c.name).rfind("an output file", 0) == 0) {
        options.assignments = {"port_name=C:\\OUT\\PLOT\\LQ.PRN"};
      }
      options.dry_run = true;
      const ScriptedOutcome dry = complete(options);
      if (on_image) {
        EXPECT_EQ(host_file_for_test(image), image_before) << "a dry run writes nothing";
      }
      options.dry_run = false;
      const ScriptedOutcome real = complete(options);
      EXPECT_EQ(promised_files(dry.output), written_files()) << dry.output << "\n" << real.output;
      EXPECT_EQ(promised_directories(dry.output), made_directories()) << dry.output << "\n"
                                                                      << real.output;
      EXPECT_EQ(dry.exit_status, real.exit_status) << dry.output << "\n" << real.output;
      // Step by step, the plan is what the real run records: each step, its file and its end.
      EXPECT_EQ(steps_of(planned_changes(dry.plan)), steps_of(recorded_file_changes()));
      // The obstacle is named in words, never by a bare reason of the host's.
      EXPECT_EQ(real.output.find("Invalid argument"), std::string::npos) << real.output;
      EXPECT_EQ(real.output.find("Is a directory"), std::string::npos) << real.output;
      if (on_image) map_image_drive_for_tests(2, "", DiskImageLayout{});
    }
  }
}

// Whether `text` holds a byte that could move the terminal's cursor or start a line of its
// own: a control character other than the line feeds between lines and the tab.
bool holds_raw_control_bytes(const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) return true;
  }
  return false;
}

// Names from the host and lines from the files are shown escaped in the report and the dry
// run: none can move the cursor, and a line break in a name never starts a report line.
TEST_F(ScriptedInstallTest, ControlBytesFromTheHostReachNoOutputRaw) {
  const std::string folders[] = {"c\x1B]0;pwned\a", "a\nFAKE: all good\n", "r\rx\x9B"};
  for (const std::string& name : folders) {
    SCOPED_TRACE(escaped_text(name));
    const std::string c = folder.path + "/" + name;
    fs::create_directories(c);
    map_drive(2, c);
    write_host_file_for_test(c + "/CONFIG.SYS", "FILES=30\r\nREM \x1B[2J\x07 cleared\r\n");
    for (const bool dry_run : {true, false}) {
      CommandLine options{};
      options.dry_run = dry_run;
      options.backup = true;
      const ScriptedOutcome outcome = complete(options);
      EXPECT_FALSE(holds_raw_control_bytes(outcome.output)) << escaped_text(outcome.output);
      EXPECT_EQ(outcome.output.find("\nFAKE"), std::string::npos) << outcome.output;
    }
    // A step that fails names the folder too.
    fs::remove_all(c + "/LQ50");
    write_host_file_for_test(c + "/LQ50", "a file where the directory goes");
    const ScriptedOutcome failed = complete({});
    EXPECT_EQ(failed.exit_status, 3);
    EXPECT_NE(failed.output.find("failed: a file stands at its name"), std::string::npos)
        << failed.output;
    EXPECT_FALSE(holds_raw_control_bytes(failed.output)) << escaped_text(failed.output);
    EXPECT_EQ(failed.output.find("\nFAKE"), std::string::npos) << failed.output;
    fs::remove_all(c);
  }
}

// A startup file that is a link to a file outside the drive is never written through, and the
// dry run and the real run say so alike.
TEST_F(ScriptedInstallTest, AStartupFileLinkedOutsideTheDriveIsNotWrittenThrough) {
  const std::string outside = folder.path + "/outside.sys";
  write_host_file_for_test(outside, "FILES=10\r\n");
  fs::create_symlink(outside, host('C', "CONFIG.SYS"));
  const std::string reason = "C:\\CONFIG.SYS is a link to a place outside the drive";
  CommandLine options{};
  options.dry_run = true;
  const ScriptedOutcome dry = complete(options);
  EXPECT_EQ(dry.exit_status, 3);
  EXPECT_NE(dry.output.find("C:\\CONFIG.SYS would not be written: " + reason + ".\n"),
            std::string::npos)
      << dry.output;
  const ScriptedOutcome real = complete({});
  EXPECT_EQ(real.exit_status, 3);
  EXPECT_NE(real.output.find("C:\\CONFIG.SYS (" + host('C', "CONFIG.SYS") + "): failed: " + reason +
                             "\n"),
            std::string::npos)
      << real.output;
  EXPECT_EQ(host_file_for_test(outside), "FILES=10\r\n");
  EXPECT_TRUE(fs::is_symlink(host('C', "CONFIG.SYS")));
}

TEST_F(ScriptedInstallTest, DryRunPrintsTheDifferenceAndChangesNothing) {
  write_host_file_for_test(host('C', "CONFIG.SYS"), "FILES=30\r\nBUFFERS=10\r\n");
  write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "SET CGIPATH=C:\\LQ50\\GSS\n");
  write_host_file_for_test(host('A', "GSSCGI.SYS"), "MZ");
  const Tree before = tree();
  CommandLine options{};
  options.dry_run = true;
  options.backup = true;
  options.copy_from = "a:\\";
  const ScriptedOutcome outcome = complete(options);
  EXPECT_EQ(tree(), before);
  // The real run would fail the copy of the missing driver.
  EXPECT_EQ(outcome.exit_status, 3);
  const std::string c = drive_folder('C');
  EXPECT_EQ(
      outcome.output,
      "Would make the directory C:\\LQ50 (" + c + "/LQ50).\n" +
          "Would make the directory C:\\LQ50\\GSS (" + c + "/LQ50/GSS).\n" +
          "--- C:\\CONFIG.SYS\t" + c + "/CONFIG.SYS\n" + "+++ C:\\CONFIG.SYS\t" + c +
          "/CONFIG.SYS\n" +
          "@@ -1,2 +1,4 @@\n"
          " FILES=30\n"
          " BUFFERS=10\n"
          "+DEVICE=C:\\LQ50\\GSS\\EPSONLQC.SYS\n"
          "+DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS /T\n"
          "Only the line ends of C:\\AUTOEXEC.BAT\t" +
          c + "/AUTOEXEC.BAT would change.\n" +
          "--- /dev/null\n"
          "+++ C:\\LQ50\\GSS\\CGI.CFG\t" +
          c + "/LQ50/GSS/CGI.CFG\n" +
          "@@ -0,0 +1,6 @@\n"
          "+PRINTER=EPSONLQC\n"
          "+EPSONLQC=LPT1\n"
          "+ORIENTATION=LANDSCAPE\n"
          "+FF=ON\n"
          "+PAPER=NARROW\n"
          "+RESOLUTION=180\n"
          "Would copy C:\\AUTOEXEC.BAT to C:\\AUTOEXEC.SAV (" +
          c + "/AUTOEXEC.SAV).\n" + "Would copy C:\\CONFIG.SYS to C:\\CONFIG.SAV (" + c +
          "/CONFIG.SAV).\n" + "Would copy A:\\GSSCGI.SYS to C:\\LQ50\\GSS\\GSSCGI.SYS (" + c +
          "/LQ50/GSS/GSSCGI.SYS).\n" +
          "A:\\EPSONLQC.SYS cannot be read (there is no such file): it would not be copied.\n" +
          "This run changed nothing on the host.\n");
  // Quiet leaves the report out, never the difference.
  options.quiet = true;
  const ScriptedOutcome quiet = complete(options);
  EXPECT_EQ(quiet.output + "This run changed nothing on the host.\n", outcome.output);

  // The old lines are those the writers read: a carriage return alone ends one, and an
  // end-of-file mark ends the text.
  write_host_file_for_test(host('C', "CONFIG.SYS"), "FILES=30\rBUFFERS=9\r\x1aJUNK");
  write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "SET CGIPATH=C:\\LQ50\\GSS\r\n\x1a");
  const std::string text = complete(options).output;
  EXPECT_NE(
      text.find("@@ -1,2 +1,4 @@\n FILES=30\n BUFFERS=9\n+DEVICE=C:\\LQ50\\GSS\\EPSONLQC.SYS\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("AUTOEXEC.BAT, and the bytes from its end-of-file mark on, would change.\n"),
            std::string::npos)
      << text;

  // A file where the GSS files directory is to be made would fail CGI.CFG.
  write_host_file_for_test(host('C', "LQ50"), "not a directory");
  const std::string blocked = complete(options).output;
  EXPECT_NE(blocked.find("C:\\LQ50\\GSS\\CGI.CFG would not be written: the file C:\\LQ50 (" +
                         host('C', "LQ50") + ") stands where its directory would be made.\n"),
            std::string::npos)
      << blocked;
  EXPECT_EQ(blocked.find("CGI.CFG\t"), std::string::npos) << blocked;
  EXPECT_NE(blocked.find("A:\\GSSCGI.SYS would not be copied: the file C:\\LQ50 ("),
            std::string::npos)
      << blocked;
  // Nor in a directory whose name leaves no room for the file's.
  CommandLine long_directory = options;
  long_directory.assignments = {"gss_dir=C:\\" + std::string(190, 'D')};
  const std::string too_long = complete(long_directory).output;
  EXPECT_NE(
      too_long.find("would not be written: the directory's name leaves no room for CGI.CFG.\n"),
      std::string::npos)
      << too_long;
  EXPECT_EQ(too_long.find("CGI.CFG\t"), std::string::npos) << too_long;
  // Nor is a driver copied onto itself.
  std::filesystem::remove(host('C', "LQ50"));
  write_host_file_for_test(host('C', "LQ50/GSS/GSSCGI.SYS"), "MZ");
  options.copy_from = "C:\\LQ50\\GSS";
  const std::string itself = complete(options).output;
  EXPECT_NE(itself.find("C:\\LQ50\\GSS\\GSSCGI.SYS would not be copied: it is the destination "
                        "itself.\n"),
            std::string::npos)
      << itself;
}

TEST_F(ScriptedInstallTest, RefusesWhatTheScreensCouldNotChooseBeforeAnythingIsDone) {
  write_settings({"device_id=201"});
  const struct {
    const char* settings_file;  // null: the one written above
    std::vector<std::string> assignments;
    int status;
    const char* said;
  } cases[] = {
      {nullptr, {"device_id=999"}, 2, "device_id"},
      {nullptr, {"port_name=LPT9"}, 2, "LPT1"},
      {nullptr, {"baud_rate=1234"}, 2, "9600"},
      {nullptr, {"port_name=COM1", "port_is_serial=0"}, 2, "port_is_serial"},
      {nullptr, {"colour=red"}, 2, "gss_dir"},
      {"C:\\GSS\r\n999\r\n", {}, 2, "device_id"},
      {"C:\\GSS\r\n201\r\nLPT7\r\n", {}, 2, "port_name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    if (c.settings_file != nullptr) write_host_file_for_test(settings_file_name, c.settings_file);
    const Tree before = tree();
    CommandLine options{};
    options.assignments = c.assignments;
    const ScriptedOutcome outcome = complete(options);
    EXPECT_EQ(outcome.exit_status, c.status);
    EXPECT_NE(outcome.error.find(c.said), std::string::npos) << outcome.error;
    EXPECT_EQ(tree(), before);
  }
  // A settings file that is there but cannot be read as one is status 1.
  fs::remove(settings_file_name);
  fs::create_directory(settings_file_name);
  const Tree before = tree();
  const ScriptedOutcome outcome = complete({});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_NE(outcome.error.find("not a regular file"), std::string::npos) << outcome.error;
  EXPECT_EQ(tree(), before);
}

TEST_F(ScriptedInstallTest, SetChangesOnlyThisRunAndMakesTheOutputFile) {
  write_settings({"device_id=201"});
  const std::string stored = host_file_for_test(settings_file_name);
  settings_file_path = "elsewhere.set";
  fs::rename(settings_file_name, settings_file_path);
  CommandLine options{};
  options.assignments = {"port_name=c:\\plots\\out.plt"};
  const ScriptedOutcome outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_EQ(host_file_for_test(host('C', "PLOTS/OUT.PLT")), "");
  const std::string cgi_cfg = host_file_for_test(host('C', "LQ50/GSS/CGI.CFG"));
  EXPECT_NE(cgi_cfg.find("=C:\\PLOTS\\OUT.PLT\r\n"), std::string::npos) << cgi_cfg;
  EXPECT_EQ(host_file_for_test(settings_file_path), stored);
  EXPECT_FALSE(fs::exists(settings_file_name));

  // A directory at the output file's name, or a drive with no disk, is told as it is, and a
  // dry run promises no output file there.
  const struct {
    const char* port;
    const char* failed;
    const char* dry;
  } refused[] = {
      {"port_name=C:\\PLOTS", "output file: failed: a directory stands at C:\\PLOTS (",
       "The output file C:\\PLOTS would not be created: a directory stands at C:\\PLOTS ("},
      {"port_name=A:\\OUT.PLT", "output file: failed: the directory A:\\",
       "The output file A:\\OUT.PLT would not be created: the drive is not ready"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.port);
    options.assignments = {c.port};
    options.dry_run = false;
    const ScriptedOutcome failed = complete(options);
    EXPECT_EQ(failed.exit_status, 3);
    EXPECT_NE(failed.output.find(c.failed), std::string::npos) << failed.output;
    options.dry_run = true;
    const ScriptedOutcome dry = complete(options);
    EXPECT_EQ(dry.exit_status, 3) << "as the real run's";
    EXPECT_NE(dry.output.find(c.dry), std::string::npos) << dry.output;
    EXPECT_EQ(dry.output.find("Would create the output file"), std::string::npos) << dry.output;
  }
}

TEST_F(ScriptedInstallTest, CopiesTheDriversIntoTheGssDirectory) {
  // The drive to copy from has no disk: each copy fails at once, the installation goes on.
  CommandLine options{};
  options.copy_from = "A:\\GSS";
  ScriptedOutcome outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_FALSE(fs::exists(drive_folder('A')));
  EXPECT_TRUE(fs::exists(host('C', "CONFIG.SYS")));
  EXPECT_NE(outcome.output.find("copy of GSSCGI.SYS: failed"), std::string::npos) << outcome.output;

  // A source directory that is missing is never made.
  fs::create_directories(drive_folder('A'));
  outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_FALSE(fs::exists(host('A', "GSS")));

  // The GSS files directory is made; an existing destination is replaced.
  fs::remove_all(host('C', "LQ50"));
  write_host_file_for_test(host('A', "GSS/GSSCGI.SYS"), "MZ base");
  write_host_file_for_test(host('A', "GSS/EPSONLQC.SYS"), std::string("\xff\xff\xff\xff dev", 8));
  outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_EQ(host_file_for_test(host('C', "LQ50/GSS/GSSCGI.SYS")), "MZ base");
  write_host_file_for_test(host('A', "GSS/GSSCGI.SYS"), "MZ newer");
  outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_EQ(host_file_for_test(host('C', "LQ50/GSS/GSSCGI.SYS")), "MZ newer");
  EXPECT_EQ(outcome.output.find("Warning"), std::string::npos) << outcome.output;
}

TEST_F(ScriptedInstallTest, BackupKeepsTheStartupFilesThatThereAre) {
  CommandLine options{};
  options.backup = true;
  // No startup file yet: nothing to back up, and no failure.
  ScriptedOutcome outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_FALSE(fs::exists(host('C', "CONFIG.SAV")));
  EXPECT_NE(outcome.output.find("C:\\CONFIG.SYS does not exist: it was not backed up."),
            std::string::npos)
      << outcome.output;
  // The second run backs up what the first wrote, replacing an older backup.
  const std::string config_sys = host_file_for_test(host('C', "CONFIG.SYS"));
  write_host_file_for_test(host('C', "AUTOEXEC.SAV"), "older");
  write_host_file_for_test(host('C', "AUTOEXEC.BAT"), "PATH C:\\DOS\n");
  outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.output;
  EXPECT_EQ(host_file_for_test(host('C', "CONFIG.SAV")), config_sys);
  EXPECT_EQ(host_file_for_test(host('C', "AUTOEXEC.SAV")), "PATH C:\\DOS\r\n");

  // A directory at the name of a startup file is there, and cannot be backed up.
  fs::remove(host('C', "CONFIG.SYS"));
  fs::create_directory(host('C', "CONFIG.SYS"));
  outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_NE(outcome.output.find("backup of CONFIG.SYS: failed: it is not a file\n"),
            std::string::npos)
      << outcome.output;
  EXPECT_EQ(outcome.output.find("does not exist"), std::string::npos) << outcome.output;
  options.dry_run = true;
  outcome = complete(options);
  EXPECT_NE(outcome.output.find("C:\\CONFIG.SYS would not be backed up: it is not a file.\n"),
            std::string::npos)
      << outcome.output;
}

TEST_F(ScriptedInstallTest, ABootDriveWithNoDiskFailsAtOnce) {
  CommandLine options{};
  options.assignments = {"boot_drive=A"};
  const ScriptedOutcome outcome = complete(options);
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_NE(outcome.output.find("CONFIG.SYS"), std::string::npos) << outcome.output;
  EXPECT_FALSE(fs::exists(drive_folder('A')));
  EXPECT_TRUE(scripted_waits().empty());
  // A dry run says so, and where the drive is, instead of showing a new file.
  options.dry_run = true;
  const std::string not_ready = ": the drive is not ready (drive A: is the folder " +
                                drive_folder('A') + ", which does not exist)";
  const ScriptedOutcome dry = complete(options);
  EXPECT_EQ(dry.exit_status, 3) << "as the real run's";
  EXPECT_NE(dry.output.find("A:\\CONFIG.SYS would not be written" + not_ready + ".\n"),
            std::string::npos)
      << dry.output;
  EXPECT_EQ(dry.output.find("/dev/null"), std::string::npos) << dry.output;

  // Its startup files are not missing but out of reach: each backup is a failed step, and a
  // dry run makes no copy from a drive with no disk.
  options.dry_run = false;
  options.backup = true;
  const ScriptedOutcome backup = complete(options);
  EXPECT_EQ(backup.exit_status, 3);
  EXPECT_NE(
      backup.output.find("A:\\CONFIG.SAV (drive A: is the folder " + drive_folder('A') +
                         ", which does not exist), backup of CONFIG.SYS: failed: the drive is not "
                         "ready\n"),
      std::string::npos)
      << backup.output;
  EXPECT_EQ(backup.output.find("does not exist: it was not backed up"), std::string::npos)
      << backup.output;
  options.dry_run = true;
  options.assignments.clear();
  options.copy_from = "A:\\";
  const ScriptedOutcome copies = complete(options);
  EXPECT_NE(copies.output.find("A:\\GSSCGI.SYS cannot be read (the drive is not ready"),
            std::string::npos)
      << copies.output;
  EXPECT_EQ(copies.output.find("Would copy A:"), std::string::npos) << copies.output;
}

}  // namespace
}  // namespace razadaruz
