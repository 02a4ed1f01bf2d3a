/*
 * Walks through the class menu and the device lists with scripted keys, comparing the screens with
 * stored pictures and the settings with the expected device. Every run starts at the class menu
 * and must use up its keys exactly, so a key that is wrongly accepted or ignored shows up as a
 * mismatch. A known device is set beforehand to reveal whether leaving a list changes anything.
 */
#include "devices/device_list.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "settings/install_settings.h"
#include "tests/scripted_machine.h"

namespace razadaruz {
namespace {

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_scripted_machine();
    settings = InstallSettings{};
    // The tests that leave without a choice expect this device back, with the name and driver that
    // resolve_device fills in.
    settings.device_id = 105;
    resolve_device();
  }

  // Runs the class menu on `keys`, which must end it exactly.
  void run(const std::string& keys) {
    script_keys(keys);
    choose_device_class();
    EXPECT_EQ(scripted_keys_left(), 0u);
    EXPECT_EQ(current_attribute(), normal_attribute);
    EXPECT_EQ(screen_row_trimmed(1), "") << "the class menu returns with a cleared screen";
  }

  // Checks the three fields together, since a choice has to replace them as a set.
  void expect_device(int16_t id, const char* name, const char* driver) {
    EXPECT_EQ(settings.device_id, id);
    EXPECT_STREQ(settings.device_name, name);
    EXPECT_STREQ(settings.driver_name, driver);
  }
};

TEST_F(DeviceListTest, ScreensMatchTheirPictures) {
  const struct {
    std::string keys_before;  // keys that lead to the screen
    const char* golden;
  } screens[] = {
      {"", "device_class.txt"},        {"p", "printers_page_1.txt"},
      {"PM", "printers_page_2.txt"},   {"L", "plotters_page_1.txt"},
      {"LM", "plotters_page_2.txt"},   {"LMM", "plotters_page_3.txt"},
      {"LMMM", "plotters_page_4.txt"}, {"3", "film_recorders.txt"},
      {"o", "other_devices.txt"},
  };
  for (const auto& screen : screens) {
    reset_scripted_machine();
    script_keys(screen.keys_before);
    // The order matters: the leading keys are queued first and the picture is requested after
    // them, so it is taken when the 0 queued by run is about to be read.
    snapshot_at_next_key();
    run("0");
    // Stops the test here if there is no picture, because the next statement reads the first one.
    ASSERT_EQ(scripted_snapshots().size(), 1u);
    expect_picture_matches(scripted_snapshots()[0],
                           std::string("devices/testdata/") + screen.golden);
  }
  // The loop resets the machine but not the settings, so this one check covers all the visits
  // above.
  expect_device(105, "Epson LQ 2500 Color Printer", "EPSONLQC");
}

TEST_F(DeviceListTest, ChoosingALineSetsTheDevice) {
  // The identifiers can be checked by counting: in "lMMMD" three pages of 17 go by, so the fourth
  // starts at entry 52, and D, with offset 12, gives entry 64 of the plotters. H in "Ph" is the
  // last line of a full page, entry 17.
  const struct {
    std::string keys;
    int16_t id;
    const char* name;
    const char* driver;
  } cases[] = {
      {"11", 101, "Calcomp ColorMaster", "CLRMSTR"},
      {"Ph", 117, "Tektronic 4695 Color Printer", "TEK4695"},
      {"PM3", 120, "Xerox 4020 Color Printer", "DIAB150"},
      {"2M3", 220, "Hewlett Packard 7550A", "HPGLPLTR"},
      {"lMMMD", 264, "Versatec Versacolor", "VERSATEC"},
      {"F6", 306, "SCODL file format", "MTXSCODL"},
      {"O1", 401, "METAFILE", "META"},
      {"41", 401, "METAFILE", "META"},
  };
  for (const auto& c : cases) {
    // Restores the starting device, so that a choice that stored nothing could not pass on the
    // result of the case before.
    SetUp();
    run(c.keys);
    expect_device(c.id, c.name, c.driver);
  }
}

TEST_F(DeviceListTest, KeysBeyondThePageAreIgnoredAndLeavingChangesNothing) {
  // Each string mixes keys that the current screen does not offer with one final key that leaves.
  // If an ignored key were taken for a choice, the list would end early and leave keys unread, or
  // the device would differ.
  const std::string ignored_then_leave[] = {
      // Page 2 of the printers has 3 lines and no further page.
      std::string("PM4MI0"),
      // The plotters' last page ends at D.
      std::string("LMMMEM\r"),
      // One device only.
      std::string("O2M "),
      "37A" + keys::f1,
      "1" + keys::escape + keys::down + keys::f7,
      // The class menu ignores what it does not offer.
      "5X" + keys::escape + keys::f7,
  };

  for (const std::string& keys : ignored_then_leave) {
    SetUp();
    run(keys);
    expect_device(105, "Epson LQ 2500 Color Printer", "EPSONLQC");
  }
}

}  // namespace
}  // namespace razadaruz
