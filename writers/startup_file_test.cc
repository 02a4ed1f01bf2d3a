#include "writers/startup_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "records/critical_error.h"
#include "drives/dos_drives.h"
#include "tests/temporary_folder.h"
#include "writers/autoexec_bat.h"
#include "writers/config_sys.h"
#include "writers/writer_test_drives.h"

namespace razadaruz {
namespace {

using StartupFileTest = WriterTest;

// Every way a startup file can fail to be saved, for both writers: the result says so with
// the host's reason, and the old file stays whole with no temporary file left.
TEST_F(StartupFileTest, EveryFailureIsNotSavedWithItsReasonAndTheOldFileStays) {
  const struct {
    const char* name;
    const char* arrange_at;   // a folder made at this name on C:, or null
    int failing_drive_error;  // a critical error every access to C: raises, or -1
    const char* reason;       // a part of the reason; null for any of the host's
  } failures[] = {
      {"the temporary file cannot be made", "ZQGSSCGI.TMP", -1, nullptr},
      {"the drive cannot be read", nullptr, 0x0C, "disk error 0Ch"},
      {"the drive is not ready", nullptr, 2, "the drive is not ready"},
  };
  const struct {
    const char* file;
    FileChange (*update)(const InstallSettings&);
  } writers[] = {{"CONFIG.SYS", update_config_sys}, {"AUTOEXEC.BAT", update_autoexec}};
  const std::string old = "FILES=30\r\nBUFFERS=10\r\n";
  for (const auto& writer : writers) {
    for (const auto& failure : failures) {
      const std::string what = std::string(writer.file) + ": " + failure.name;
      std::filesystem::remove_all(on_c("ZQGSSCGI.TMP"));
      write_host_file_for_test(on_c(writer.file), old);
      if (failure.arrange_at != nullptr) {
        std::filesystem::create_directories(on_c(failure.arrange_at));
      }
      fail_drive_for_tests('C' - 'A', failure.failing_drive_error);
      const FileChange change = writer.update(install);
      fail_drive_for_tests('C' - 'A', -1);
      EXPECT_STREQ(change_kind_name(change.kind), "failed") << what;
      EXPECT_EQ(change.step, writer.file) << what;
      EXPECT_EQ(change.dos_path, std::string("C:\\") + writer.file) << what;
      if (failure.reason != nullptr) {
        EXPECT_NE(change.reason.find(failure.reason), std::string::npos)
            << what << ": " << change.reason;
      } else {
        EXPECT_FALSE(change.reason.empty()) << what;
      }
      EXPECT_EQ(host_file_for_test(on_c(writer.file)), old) << what;
      EXPECT_FALSE(std::filesystem::is_regular_file(on_c("ZQGSSCGI.TMP"))) << what;
    }
  }
}

TEST_F(StartupFileTest, AFileThatCannotBeReadIsNotReplaced) {
  std::filesystem::create_directories(on_c("CONFIG.SYS/inside"));
  const FileChange change = update_config_sys(install);
  EXPECT_STREQ(change_kind_name(change.kind), "failed");
  EXPECT_EQ(change.reason, "it cannot be read: it is not a file");
  EXPECT_EQ(change.host_path, on_c("CONFIG.SYS"));
  EXPECT_TRUE(std::filesystem::is_directory(on_c("CONFIG.SYS/inside")));
}

TEST_F(StartupFileTest, AnEarlierCriticalErrorStaysKnownAfterASuccess) {
  critical_error_code = 0x0C;
  EXPECT_STREQ(change_kind_name(update_autoexec(install).kind), "written");
  EXPECT_EQ(critical_error_code, 0x0C);
}

}  // namespace
}  // namespace razadaruz
