/*
 * Runs the folder locks against a real scratch folder: one run takes it under three spellings and
 * lets go of them out of turn, the flock must last until the final holder is gone, and a missing
 * folder must give an error that names it.
 */
#include "host/folder_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/host_probes.h"
#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

TEST(FolderLockTest, ARunTakesEachFolderOnceHoweverItIsNamed) {
  TemporaryFolder scratch = enter_temporary_folder();
  const std::string folder = scratch.path + "/drive";
  std::filesystem::create_directory(folder);
  std::filesystem::create_directory_symlink(folder, scratch.path + "/link");

  FolderLock first;
  FolderLock second;
  FolderLock third;
  ASSERT_TRUE(lock_folder(folder, &first, nullptr));
  EXPECT_FALSE(folder_is_free(folder));
  // Were the run to lock the folder again, it would wait for itself and fail.
  ASSERT_TRUE(lock_folder(folder + "/.", &second, nullptr));
  // Opening follows the link, so fstat gives the device and inode already held and the holders go
  // from 2 to 3.
  ASSERT_TRUE(lock_folder(scratch.path + "/link", &third, nullptr));
  unlock_folder(&first);
  unlock_folder(&third);
  EXPECT_FALSE(folder_is_free(folder)) << "one holder is left";
  unlock_folder(&second);
  EXPECT_TRUE(folder_is_free(folder));
  unlock_folder(&second);  // letting go twice does nothing
  EXPECT_EQ(second.slot, -1);

  std::string error;
  FolderLock missing;
  EXPECT_FALSE(lock_folder(scratch.path + "/none", &missing, &error));
  EXPECT_NE(error.find("none"), std::string::npos) << error;
  leave_temporary_folder(scratch);
}

}  // namespace
}  // namespace razadaruz
