/*
 * Checks the text that run_report builds from a list of file changes, and the helpers that print
 * it and choose the exit status. The fixture fills the global settings that the report reads and
 * builds changes whose host paths lie in the scratch folder of drive C:; it then puts <c> for that
 * folder, so that the expected texts do not depend on where it is. The report opens the driver
 * files on the drive once the changes leave CONFIG.SYS written or unchanged, so a test with such
 * changes puts drivers there first or gets warnings. For the DOSBox advice, configuration text is
 * parsed and turned into a set-up before the report is made.
 */
#include "shell/run_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drives/dos_drives.h"
#include "settings/install_settings.h"
#include "setups/dosbox_conf.h"
#include "tests/installer_fixture.h"

namespace razadaruz {
namespace {

class RunReportTest : public InstallerTest {
 protected:
  // run_report takes the boot drive, the GSS files directory and the driver names from these
  // globals, not from its arguments; the paths in the expected texts follow from the values set
  // here.
  void SetUp() override {
    InstallerTest::SetUp();
    settings.boot_drive = 'C';
    std::strcpy(settings.gss_dir, "C:\\LQ50\\GSS");
    std::strcpy(settings.driver_name, "EPSONLQC");
    std::strcpy(settings.base_driver_file, "GSSCGI.SYS");
  }

  // A change to the file `dos_path` on drive C:, its host path from the scratch folder.
  FileChange change(ChangeKind kind, const std::string& step, const std::string& dos_path,
                    const std::string& reason = "") {
    // Drops the "C:\" in front, so "C:\LQ50\GSS\CGI.CFG" becomes "LQ50/GSS/CGI.CFG". The path must
    // have a drive and a root backslash; the letter itself is not looked at, as the host path is
    // made for C: whatever it says.
    std::string relative = dos_path.substr(3);
    for (char& c : relative)
      if (c == '\\') c = '/';
    return FileChange{kind, step, dos_path, host('C', relative), reason};
  }

  // Writes the two driver files where the settings make the report look for them. An empty text
  // writes nothing, which leaves that driver missing unless an earlier call in the same test put
  // it there.
  void put_drivers(const std::string& device_driver, const std::string& base_driver) {
    if (!device_driver.empty())
      write_host_file_for_test(host('C', "LQ50/GSS/EPSONLQC.SYS"), device_driver);
    if (!base_driver.empty())
      write_host_file_for_test(host('C', "LQ50/GSS/GSSCGI.SYS"), base_driver);
  }

  // The three files of Complete Installation, all written.
  std::vector<FileChange> completed_installation() {
    // The written CONFIG.SYS is what turns on the driver check and, with a set-up, the advice. A
    // test that wants neither driver warning has to call put_drivers before it reports on these.
    return {change(ChangeKind::written, "CONFIG.SYS", "C:\\CONFIG.SYS"),
            change(ChangeKind::written, "AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT"),
            change(ChangeKind::written, "CGI.CFG", "C:\\LQ50\\GSS\\CGI.CFG")};
  }

  // The report with `c` standing for the host folder of drive C:.
  std::string report(const std::vector<FileChange>& changes, const DosboxConf* dosbox = nullptr) {
    EmulatorSetup setup;
    if (dosbox != nullptr) dosbox_conf_as_setup(*dosbox, Emulator::dosbox, &setup);
    // A null set-up and an empty one are different cases: with null the report has no "Set-up
    // read" line at all, so the local set-up is passed only when there is a DosboxConf.
    std::string text = run_report(changes, dosbox != nullptr ? &setup : nullptr);
    const std::string c = drive_folder('C');
    // A line too long for the scratch folder's path has it on a line of its own: joined
    // back, the line is as with a short one.
    for (size_t at = text.find("\n      ("); at != std::string::npos;
         at = text.find("\n      (", at))
      text.replace(at, 7, " ");
    // Runs after the lines are joined, on each place the folder is named: host paths of changes
    // and those in warnings alike.
    for (size_t at = text.find(c); at != std::string::npos; at = text.find(c, at))
      text.replace(at, c.size(), "<c>");
    return text;
  }
};

TEST_F(RunReportTest, TheTypicalRunNamesWhatWasWrittenOnly) {
  // One driver of each accepted form: four FFh bytes begin a device driver header, "MZ" an
  // EXE-form driver. Neither draws a warning, so the report ends with the list of files.
  put_drivers("\xFF\xFF\xFF\xFF\x13\x80", "MZ\x90\x01");
  std::vector<FileChange> changes = {
      change(ChangeKind::written, "backup of CONFIG.SYS", "C:\\CONFIG.GSS"),
      change(ChangeKind::written, "copy of GSSCGI.SYS", "C:\\LQ50\\GSS\\GSSCGI.SYS"),
  };
  for (const FileChange& file : completed_installation())
    changes.push_back(file);
  // Found unchanged, the settings file must not show in the list below. Its DOS path is empty, as
  // it lies on the host and on no DOS drive.
  changes.push_back(FileChange{ChangeKind::unchanged, "settings file", "", "/w/razadaruz.set", ""});
  EXPECT_EQ(report(changes),
            "This run changed on the host:\n"
            "  C:\\CONFIG.GSS (<c>/CONFIG.GSS), backup of CONFIG.SYS\n"
            "  C:\\LQ50\\GSS\\GSSCGI.SYS (<c>/LQ50/GSS/GSSCGI.SYS), copy of GSSCGI.SYS\n"
            "  C:\\CONFIG.SYS (<c>/CONFIG.SYS)\n"
            "  C:\\AUTOEXEC.BAT (<c>/AUTOEXEC.BAT)\n"
            "  C:\\LQ50\\GSS\\CGI.CFG (<c>/LQ50/GSS/CGI.CFG)\n");

  // The settings file is named once its bytes changed; a file in an image by the image.
  EXPECT_EQ(report({FileChange{ChangeKind::written, "settings file", "", "/w/razadaruz.set", ""},
                    FileChange{ChangeKind::written, "AUTOEXEC.BAT", "D:\\AUTOEXEC.BAT",
                               "/pc/hdd.img", "", true},
                    // Named as its image is: still a file inside it.
                    FileChange{ChangeKind::written, "output file", "D:\\HDD.IMG", "/pc/hdd.img", "",
                               true}}),
            "This run changed on the host:\n"
            "  /w/razadaruz.set, settings file\n"
            "  D:\\AUTOEXEC.BAT (in the disk image /pc/hdd.img)\n"
            "  D:\\HDD.IMG (in the disk image /pc/hdd.img), output file\n");
}

TEST_F(RunReportTest, ARunThatChangedNothingSaysSoInOneLine) {
  EXPECT_EQ(report({}), "This run changed nothing on the host.\n");
  // Unchanged files count as holding the installer's bytes, so the drivers are checked in this run
  // too; without these two files the one line would be followed by warnings.
  put_drivers("\xFF\xFF\xFF\xFF", "MZ");
  std::vector<FileChange> same = completed_installation();
  for (FileChange& file : same)
    file.kind = ChangeKind::unchanged;
  EXPECT_EQ(report(same), "This run changed nothing on the host.\n");
}

// No drivers are put in place: with CONFIG.SYS failed, the report does not look for them and must
// not warn. A declined file gets fixed words, since it carries no reason.
TEST_F(RunReportTest, EveryWriterFailed) {
  EXPECT_EQ(report({change(ChangeKind::failed, "CONFIG.SYS", "C:\\CONFIG.SYS", "Permission denied"),
                    change(ChangeKind::failed, "AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT",
                           "No space left on device"),
                    change(ChangeKind::declined, "CGI.CFG", "C:\\LQ50\\GSS\\CGI.CFG")}),
            "This run changed nothing on the host.\n"
            "Not done:\n"
            "  C:\\CONFIG.SYS (<c>/CONFIG.SYS): failed: Permission denied\n"
            "  C:\\AUTOEXEC.BAT (<c>/AUTOEXEC.BAT): failed: No space left on device\n"
            "  C:\\LQ50\\GSS\\CGI.CFG (<c>/LQ50/GSS/CGI.CFG): not written, declined\n");
}

TEST_F(RunReportTest, AStepThatFailedBeforeReachingItsFileSaysWhereOnTheHostItWasMeant) {
  const std::string a = drive_folder('A');
  // Drive A: has no folder yet: the drive, not the file, is what is missing.
  const std::string not_ready = unreadable_reason("A:\\GSSCGI.SYS", ENOENT);
  // The same ENOENT gives two reasons: on A: the drive's folder is missing, so the drive is
  // blamed, while on C: the folder is there and only the file is missing.
  EXPECT_EQ(not_ready,
            "the drive is not ready (drive A: is the folder " + a + ", which does not exist)");
  EXPECT_EQ(unreadable_reason("C:\\GSSCGI.SYS", ENOENT), "there is no such file");
  EXPECT_EQ(dos_path_with_host_path("A:\\GSS"),
            "A:\\GSS (drive A: is the folder " + a + ", which does not exist)");
  // Both changes have an empty host path, so the place shown is worked out from the DOS path. It
  // is also why these lines stay whole although they pass 80 columns: a line is split only when
  // the change itself has a host path.
  EXPECT_EQ(report({FileChange{ChangeKind::failed, "CONFIG.SYS", "A:\\CONFIG.SYS", "",
                               "the drive is not ready"},
                    FileChange{ChangeKind::failed, "copy of GSSCGI.SYS", "C:\\LQ50\\GSSCGI.SYS", "",
                               "A:\\GSSCGI.SYS cannot be read: " + not_ready}}),
            "This run changed nothing on the host.\n"
            "Not done:\n"
            "  A:\\CONFIG.SYS (drive A: is the folder " +
                a +
                ", which does not exist): failed: the drive is not ready\n"
                "  C:\\LQ50\\GSSCGI.SYS (<c>/LQ50/GSSCGI.SYS), copy of GSSCGI.SYS: failed: "
                "A:\\GSSCGI.SYS cannot be read: " +
                not_ready + "\n");
  // Drive 0 is A:, and an empty folder leaves it without one, which the report words differently
  // from a folder that does not exist.
  map_drive(0, "");
  EXPECT_EQ(report({FileChange{ChangeKind::failed, "CONFIG.SYS", "A:\\CONFIG.SYS", "",
                               "the drive is not ready"}}),
            "This run changed nothing on the host.\nNot done:\n"
            "  A:\\CONFIG.SYS (no host folder is drive A:): failed: the drive is not ready\n");
}

TEST_F(RunReportTest, AFailureThatALaterStepMadeGoodIsNotLeftUndone) {
  put_drivers("\xFF\xFF\xFF\xFF", "MZ");
  // Complete Installation with no disk in C:, then again once the disk is in.
  std::vector<FileChange> changes = {
      change(ChangeKind::failed, "CONFIG.SYS", "C:\\CONFIG.SYS", "the drive is not ready"),
      change(ChangeKind::declined, "CGI.CFG", "C:\\LQ50\\GSS\\CGI.CFG"),
      change(ChangeKind::written, "CONFIG.SYS", "C:\\CONFIG.SYS"),
      change(ChangeKind::unchanged, "backup of CONFIG.SYS", "C:\\LQ50\\GSS\\CGI.CFG"),
  };
  // A later success cancels a failure only when both the step and the file match. CONFIG.SYS
  // matches in both and its failure goes; CGI.CFG is found unchanged later, but under the step
  // "backup of CONFIG.SYS", so it stays declined.
  EXPECT_EQ(report(changes),
            "This run changed on the host:\n"
            "  C:\\CONFIG.SYS (<c>/CONFIG.SYS)\n"
            "Not done:\n"
            "  C:\\LQ50\\GSS\\CGI.CFG (<c>/LQ50/GSS/CGI.CFG): not written, declined\n");
  // Failing after a success is failing still.
  std::swap(changes[0], changes[2]);
  // After the swap the success comes first and the failure third, and only changes after a failure
  // can make it good.
  EXPECT_NE(report(changes).find("C:\\CONFIG.SYS (<c>/CONFIG.SYS): failed"), std::string::npos);
}

TEST_F(RunReportTest, WarnsOfAMissingOrWrongDriverThatConfigSysLoads) {
  // Gives one case of each warning: EPSONLQC.SYS is not written and so is missing, while
  // GSSCGI.SYS exists but begins with "GS", neither FFh bytes nor "MZ".
  put_drivers("", "GSSCGI.SYS is on disk 2\r\n");
  EXPECT_EQ(report(completed_installation()),
            "This run changed on the host:\n"
            "  C:\\CONFIG.SYS (<c>/CONFIG.SYS)\n"
            "  C:\\AUTOEXEC.BAT (<c>/AUTOEXEC.BAT)\n"
            "  C:\\LQ50\\GSS\\CGI.CFG (<c>/LQ50/GSS/CGI.CFG)\n"
            "Warning: C:\\CONFIG.SYS loads C:\\LQ50\\GSS\\EPSONLQC.SYS, which is not in the GSS "
            "files directory C:\\LQ50\\GSS (<c>/LQ50/GSS); copy it there with Copy GSS Files To "
            "Directory.\n"
            "Warning: C:\\LQ50\\GSS\\GSSCGI.SYS (<c>/LQ50/GSS/GSSCGI.SYS), which C:\\CONFIG.SYS "
            "loads, is neither a DOS device driver nor an EXE-form driver; was the wrong file "
            "copied?\n");
  // A header cut short is no driver either; one byte off FFFFFFFFh neither.
  for (const char* head : {"\xFF\xFF\xFF", "\xFF\xFF\xFF\xFE", "M"}) {
    put_drivers(head, "MZ");
    // The host path right after the name is in the wrong-driver warning only; the missing-driver
    // one goes on with a comma there. So this also shows that the file was found and its bytes
    // refused.
    EXPECT_NE(report(completed_installation()).find("EPSONLQC.SYS (<c>"), std::string::npos)
        << head;
  }
}

TEST_F(RunReportTest, TellsADosboxUserWhatElseDosboxNeeds) {
  put_drivers("\xFF\xFF\xFF\xFF", "MZ");
  const std::string head =
      "This run changed on the host:\n"
      "  C:\\CONFIG.SYS (<c>/CONFIG.SYS)\n"
      "  C:\\AUTOEXEC.BAT (<c>/AUTOEXEC.BAT)\n"
      "  C:\\LQ50\\GSS\\CGI.CFG (<c>/LQ50/GSS/CGI.CFG)\n";
  const std::string config_sys_note =
      "DOSBox 0.74 reads no CONFIG.SYS and loads no DOS device driver unless a real DOS is "
      "booted in it from a disk image (its boot command): the DEVICE lines of C:\\CONFIG.SYS "
      "take effect only there.\n";
  // The same object is parsed into three times. The file name set here stays, while mounts and
  // notes come from the latest text alone: the CD-ROM note is gone from the second report.
  DosboxConf dosbox;
  dosbox.file = "/h/.dosbox/dosbox.conf";
  parse_dosbox_conf("[autoexec]\nmount c ~/c\nmount d /cd -t cdrom\n", "/h", "/w", &dosbox);
  const std::string read = "Set-up read (DOSBox 0.74): /h/.dosbox/dosbox.conf\n";
  EXPECT_EQ(report(completed_installation(), &dosbox),
            head + read +
                "Note: /h/.dosbox/dosbox.conf:3: D: is a CD-ROM (/cd), not a drive for the "
                "installer: skipped\n"
                "DOSBox 0.74 runs C:\\AUTOEXEC.BAT only when its [autoexec] section calls it: "
                "add this line to [autoexec] in /h/.dosbox/dosbox.conf, right after the mount "
                "of C: on line 2 (--edit-setup adds it):\n"
                "    call C:\\AUTOEXEC.BAT\n" +
                config_sys_note);

  // Here [autoexec] changes to C: and runs autoexec.bat itself, so the advice to add a call is
  // left out and only the CONFIG.SYS note remains.
  parse_dosbox_conf("[autoexec]\nmount c ~/c\nc:\nautoexec.bat\n", "/h", "/w", &dosbox);
  EXPECT_EQ(report(completed_installation(), &dosbox), head + read + config_sys_note);
  // A boot drive that the file does not mount needs its mount first.
  parse_dosbox_conf("[autoexec]\nmount d ~/d\n", "/h", "/w", &dosbox);
  EXPECT_NE(report(completed_installation(), &dosbox)
                .find("add this line to [autoexec] in /h/.dosbox/dosbox.conf, after a line that "
                      "mounts C: (it has none yet):\n    call C:\\AUTOEXEC.BAT\n"),
            std::string::npos);
  // Nothing written, nothing to add but the file read.
  EXPECT_EQ(report({}, &dosbox), "This run changed nothing on the host.\n" + read);
}

TEST_F(RunReportTest, ALineTooLongHasItsHostPathOnALineOfItsOwn) {
  const std::string deep = "/home/someone/emulators/dosbox-staging/machines/pc-with-a-long-name";
  // Calls run_report directly, since the fixture's report() would join the split lines again. The
  // first line would take 92 columns and is split; the AUTOEXEC.BAT one takes 35 and is not. For a
  // failure, the step and the reason move down with the host path.
  const std::string text = run_report(
      {FileChange{ChangeKind::written, "CGI.CFG", "C:\\CGI.CFG", deep + "/c/CGI.CFG", ""},
       FileChange{ChangeKind::failed, "backup of CONFIG.SYS", "C:\\CONFIG.SAV",
                  deep + "/c/CONFIG.SAV", "Permission denied"},
       FileChange{ChangeKind::written, "AUTOEXEC.BAT", "C:\\AUTOEXEC.BAT", "/c/AUTOEXEC.BAT", ""}},
      nullptr);
  EXPECT_EQ(text,
            "This run changed on the host:\n"
            "  C:\\CGI.CFG\n"
            "      (" +
                deep +
                "/c/CGI.CFG)\n"
                "  C:\\AUTOEXEC.BAT (/c/AUTOEXEC.BAT)\n"
                "Not done:\n"
                "  C:\\CONFIG.SAV\n"
                "      (" +
                deep + "/c/CONFIG.SAV), backup of CONFIG.SYS: failed: Permission denied\n");
}

TEST(RunReport, ExitStatuses) {
  // The order of precedence: a status other than 0 is kept, then an incomplete installation gives
  // 3, then a report not printed gives 1. So {0, true, false} ends with 3, not 1.
  const struct {
    int status;
    bool incomplete;
    bool printed;
    int expected;
  } cases[] = {
      {0, false, true, 0}, {0, true, true, 3}, {0, false, false, 1},
      {0, true, false, 3}, {1, true, true, 1}, {1, false, false, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(final_exit_status(c.status, c.incomplete, c.printed), c.expected)
        << c.status << c.incomplete << c.printed;
  }

  // On Linux, writes to /dev/full fail with "no space left". The short text may fit the stream's
  // buffer, so the failure can show up only at the flush, which is why print_all must check that
  // too.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(print_all("This run changed nothing on the host.\n", full));
  std::fclose(full);
  std::FILE* null = std::fopen("/dev/null", "w");
  ASSERT_NE(null, nullptr);
  EXPECT_TRUE(print_all("This run changed nothing on the host.\n", null));
  std::fclose(null);
}

}  // namespace
}  // namespace razadaruz
