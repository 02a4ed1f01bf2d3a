/*
 * Runs replacements of host files inside a scratch folder and checks, after each way one can end,
 * both the bytes of the file and the exact set of names left beside it. The fixture enters the
 * folder before each test and leaves it afterwards, so the tests use bare names such as FILE. A
 * forgotten temporary file shows up as an extra name in the list.
 */
#include "host/safe_replacement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/host_files.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

class SafeReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override { folder = enter_temporary_folder(); }
  void TearDown() override { leave_temporary_folder(folder); }

  // The names in the scratch folder, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
      found.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no set order; the sort lets the tests compare them
    // with a fixed list.
    std::sort(found.begin(), found.end());
    return found;
  }

  TemporaryFolder folder;
};

TEST_F(SafeReplacementTest, TheGuardGivesUpAReplacementLeftUnfinishedAndKeepsAFinishedOne) {
  write_host_file_for_test("FILE", "old");
  {
    HostReplacement replacement;
    // Declared after the replacement, so it is destroyed first, while the replacement it points to
    // still exists.
    const ReplacementGuard guard(&replacement);
    ASSERT_TRUE(begin_host_replacement("FILE", "FILE.TMP", ".", &replacement, nullptr));
    ASSERT_TRUE(write_host_replacement(&replacement, "half", 4, nullptr));
    // Halfway through, the old file still stands under its own name and the four bytes are only in
    // the temporary one.
    EXPECT_EQ(names(), (std::vector<std::string>{"FILE", "FILE.TMP"}));
  }
  EXPECT_EQ(host_file_for_test("FILE"), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"FILE"});

  {
    HostReplacement replacement;
    const ReplacementGuard guard(&replacement);
    ASSERT_TRUE(begin_host_replacement("FILE", "FILE.TMP", ".", &replacement, nullptr));
    ASSERT_TRUE(write_host_replacement(&replacement, "new", 3, nullptr));
    // The guard still runs after this, and must then leave the finished file alone.
    ASSERT_TRUE(finish_host_replacement(&replacement, nullptr));
  }
  EXPECT_EQ(host_file_for_test("FILE"), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"FILE"});

  // A replacement given up cannot be finished afterwards.
  HostReplacement replacement;
  ASSERT_TRUE(begin_host_replacement("FILE", "FILE.TMP", ".", &replacement, nullptr));
  abandon_host_replacement(&replacement);
  EXPECT_FALSE(write_host_replacement(&replacement, "x", 1, nullptr));
  EXPECT_FALSE(finish_host_replacement(&replacement, nullptr));
  EXPECT_EQ(host_file_for_test("FILE"), "new");
  EXPECT_EQ(names(), std::vector<std::string>{"FILE"});
}

// What a signal handler removes: the temporary files of replacements under way, and no file
// that a replacement finished or gave up has left at such a name.
TEST_F(SafeReplacementTest, OnlyTheTemporaryFilesOfReplacementsUnderWayAreRemovedOnASignal) {
  write_host_file_for_test("FILE", "old");
  write_host_file_for_test("OTHER", "other");
  HostReplacement first;
  HostReplacement second;
  ASSERT_TRUE(begin_host_replacement("FILE", "FILE.TMP", ".", &first, nullptr));
  // The empty folder name takes no lock, so this replacement can run beside the first, which holds
  // the lock of ".".
  ASSERT_TRUE(begin_host_replacement("OTHER", "OTHER.TMP", "", &second, nullptr));
  ASSERT_TRUE(write_host_replacement(&first, "half", 4, nullptr));
  remove_pending_temporary_files();
  EXPECT_EQ(names(), (std::vector<std::string>{"FILE", "OTHER"}));
  std::string bytes;
  ASSERT_TRUE(read_host_file("FILE", &bytes));
  EXPECT_EQ(bytes, "old");
  // The files are gone but the replacements are still open; giving up the first lets go of the
  // lock that the next one takes.
  abandon_host_replacement(&first);
  abandon_host_replacement(&second);

  HostReplacement finished;
  ASSERT_TRUE(begin_host_replacement("FILE", "FILE.TMP", ".", &finished, nullptr));
  ASSERT_TRUE(write_host_replacement(&finished, "new", 3, nullptr));
  ASSERT_TRUE(finish_host_replacement(&finished, nullptr));
  // Takes the name the finished replacement used. It survives only if finishing dropped that name
  // from the files under way.
  write_host_file_for_test("FILE.TMP", "someone else's");
  remove_pending_temporary_files();
  EXPECT_EQ(names(), (std::vector<std::string>{"FILE", "FILE.TMP", "OTHER"}));
  ASSERT_TRUE(read_host_file("FILE", &bytes));
  EXPECT_EQ(bytes, "new");
}

TEST_F(SafeReplacementTest, TheNewFileKeepsTheOldOnesOwnerAndAccess) {
  write_host_file_for_test("FILE", "old");
  // Only root may give a file to another owner, so the owner is set and compared only then.
  const bool root_user = ::geteuid() == 0;
  if (root_user) {
    ASSERT_EQ(::chown("FILE", 1234, 4321), 0);
  }
  ASSERT_EQ(::chmod("FILE", 0640), 0);
  ASSERT_TRUE(replace_host_file("FILE", "new", "FILE.TMP", nullptr));
  struct stat status {};
  ASSERT_EQ(::stat("FILE", &status), 0);
  // The mask drops the file type, which st_mode holds beside the access bits.
  EXPECT_EQ(status.st_mode & 07777, 0640U);
  if (root_user) {
    EXPECT_EQ(status.st_uid, 1234U);
    EXPECT_EQ(status.st_gid, 4321U);
  }
  // A new file gets the usual access.
  ASSERT_TRUE(replace_host_file("NEW", "x", "NEW.TMP", nullptr));
  ASSERT_EQ(::stat("NEW", &status), 0);
  // There was no old file to take an owner from, so the file belongs to the user running the test.
  EXPECT_EQ(status.st_uid, ::geteuid());
}

}  // namespace
}  // namespace razadaruz
