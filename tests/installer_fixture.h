// The fixture of tests that run screens on the scripted machine with real drives: a scratch
// folder as the working directory, drive C: its folder "c" (a ready drive) and drive A: its
// folder "a" (no disk until the folder is made), the settings empty, the critical-error
// handler of the program installed.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/temporary_folder.h"

namespace razadaruz {

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // The host folder of drive `letter` (mapped or not), such as "<scratch>/c".
  std::string drive_folder(char letter) const;

  // The host path of `relative` (with "/" between levels) on drive `letter`.
  std::string host(char letter, const std::string& relative) const;

  // Maps drive `letter` to its folder under the scratch folder, making the folder when
  // `ready`.
  void map_test_drive(char letter, bool ready);

  TemporaryFolder folder;
};

}  // namespace razadaruz
