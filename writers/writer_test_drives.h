// The fixture of the writers' tests: a scratch folder as the working directory with drive C:
// its folder "c", the settings at their defaults with GSSCGI.SYS as the base driver, and the
// program's critical-error handler installed. No screen is involved: a writer's result says
// everything it did.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "records/host_changes.h"
#include "settings/install_settings.h"
#include "tests/temporary_folder.h"

namespace razadaruz {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The host path of `relative` (with "/" between levels) on drive C:.
  std::string on_c(const std::string& relative) const;

  TemporaryFolder folder;
  InstallSettings install{};
};

}  // namespace razadaruz
