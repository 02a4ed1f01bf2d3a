#include "setups/emulator_setup.h"

#include <gtest/gtest.h>

#include <string>

namespace razadaruz {
namespace {

TEST(EmulatorSetup, NamesOnTheCommandLine) {
  for (const Emulator emulator : all_emulators) {
    Emulator found = Emulator::pcem;
    ASSERT_TRUE(emulator_named(emulator_name(emulator), &found)) << emulator_name(emulator);
    EXPECT_EQ(found, emulator);
  }
  Emulator found = Emulator::dosbox;
  EXPECT_TRUE(emulator_named("DOSBox-X", &found));
  EXPECT_EQ(found, Emulator::dosbox_x);
  EXPECT_FALSE(emulator_named("qemu", &found));
  EXPECT_FALSE(emulator_named("", &found));
}

TEST(EmulatorSetup, DrivesOptionsWinOverTheSetupsAndKeepTheirOwn) {
  EmulatorSetup setup;
  setup.emulator = Emulator::dosbox_staging;
  setup.files = {"/x/base.conf", "/x/game.conf"};
  setup.drives = {
      {'C', SetupDriveKind::overlay, "/x/c", "/x/ovl", false, "/x/game.conf", 3, 1, "mount"},
      {'A', SetupDriveKind::image, "/x/a.img", "", true, "/x/game.conf", 4, 2, "imgmount"},
      {'D', SetupDriveKind::image, "/x/d.img", "", true, "/x/game.conf", 5, 3, "imgmount"},
  };
  DriveSpecs given{};
  given.paths['D' - 'A'] = "/given/d";
  std::string error;
  ASSERT_TRUE(apply_setup(setup, &given, &error)) << error;
  EXPECT_TRUE(given.any);
  EXPECT_EQ(given.paths['C' - 'A'], "/x/c");
  EXPECT_EQ(given.overlays['C' - 'A'], "/x/ovl");
  EXPECT_EQ(given.paths[0], "/x/a.img");
  EXPECT_TRUE(given.write_protected[0]);
  // The --drive of D: is a drive of its own: neither the image nor its protection.
  EXPECT_EQ(given.paths['D' - 'A'], "/given/d");
  EXPECT_FALSE(given.write_protected['D' - 'A']);

  given.partitions['E' - 'A'] = 2;
  EXPECT_FALSE(apply_setup(setup, &given, &error));
  EXPECT_EQ(error, "--partition E=2: drive E: is given neither by --drive nor by /x/game.conf");
}

TEST(EmulatorSetup, AutoexecRunsTheBatchOnlyOnceItsDriveIsThere) {
  EmulatorSetup setup;
  setup.emulator = Emulator::dosbox_staging;
  setup.autoexec = {{"c:", "/x/a.conf", 7}, {"call autoexec.bat", "/x/b.conf", 2}};
  // An automount drive is there before the first line.
  setup.drives = {
      {'C', SetupDriveKind::folder, "/x/drives/c", "", false, "/x/a.conf", 0, -1, "automount"}};
  EXPECT_TRUE(setup_autoexec_runs_batch(setup, 'C'));
  // Mounted by the second line: "c:" before it fails, so the call runs on Z:.
  setup.drives[0].autoexec_index = 1;
  EXPECT_FALSE(setup_autoexec_runs_batch(setup, 'C'));
  // Machines with no [autoexec] run no batch through it.
  setup.drives[0].autoexec_index = -1;
  setup.emulator = Emulator::box86;
  EXPECT_FALSE(setup_autoexec_runs_batch(setup, 'C'));
}

}  // namespace
}  // namespace razadaruz
