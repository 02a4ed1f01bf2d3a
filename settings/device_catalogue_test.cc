/*
 * Checks the built-in catalogue through its lookup functions: the numbering, limits and texts of
 * its rows, and that a lookup by id agrees with a walk by class. The tests share no state, but
 * several walk the rows gathered by all_devices. Totals and ids are written out here, so adding or
 * moving a device means changing the expected tables, the boundary ids and the count of 91
 * together.
 */
#include "settings/device_catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace razadaruz {
namespace {

// Every real row of the catalogue, placeholders left out, in class and row order.
std::vector<const DeviceEntry*> all_devices() {
  std::vector<const DeviceEntry*> devices;
  for (int number = 1; number <= 4; ++number) {
    const DeviceClass& c = device_class(number);
    // Starts at 1 to pass over the placeholder. The pointers lead into the catalogue's own rows,
    // which lets a test compare addresses and not just contents.
    for (int row = 1; row < c.row_count; ++row)
      devices.push_back(&c.entries[row]);
  }
  return devices;
}

TEST(DeviceCatalogueTest, ClassRecords) {
  struct Expected {
    int number;
    const char* title;
    const char* more_label;
    int16_t base_id;
    int devices;
  };
  const Expected expected[] = {
      {1, "Printers", "More Printers", 100, 20},
      {2, "Plotters", "More Plotters", 200, 64},
      {3, "Film Recorders", "More Film Recorders", 300, 6},
      {4, "Other Devices", "More Devices", 400, 1},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.number);
    const DeviceClass& c = device_class(e.number);
    EXPECT_EQ(c.number, e.number);
    EXPECT_STREQ(c.title, e.title);
    EXPECT_STREQ(c.more_label, e.more_label);
    EXPECT_EQ(c.base_id, e.base_id);
    // row_count takes in the placeholder, so 20 printers make 21 rows, while device_count leaves
    // it out.
    EXPECT_EQ(c.row_count, e.devices + 1);
    EXPECT_EQ(device_count(c), e.devices);
  }
  EXPECT_EQ(all_devices().size(), 91u);
}

TEST(DeviceCatalogueTest, ClassNumbersOutsideOneToThreeGiveTheOtherDevices) {
  for (int number : {0, 5, -1, 100}) {
    SCOPED_TRACE(number);
    // Compares addresses: the fallback must be the very record of class 4, not one with equal
    // contents.
    EXPECT_EQ(&device_class(number), &device_class(4));
  }
}

TEST(DeviceCatalogueTest, RowsAreNumberedFromTheBaseIdBehindAnEmptyPlaceholder) {
  for (int number = 1; number <= 4; ++number) {
    SCOPED_TRACE(number);
    const DeviceClass& c = device_class(number);
    EXPECT_STREQ(c.entries[0].name, "");
    EXPECT_STREQ(c.entries[0].driver, "");
    // Starts at row 0, so the placeholder's id is checked too; row 17 of the plotters must hold
    // 200 + 17 = 217.
    for (int row = 0; row < c.row_count; ++row) {
      EXPECT_EQ(c.entries[row].id, c.base_id + row) << "row " << row;
    }
  }
}

TEST(DeviceCatalogueTest, IdsAreUnique) {
  std::set<int> ids;
  for (const DeviceEntry* d : all_devices()) {
    EXPECT_TRUE(ids.insert(d->id).second) << d->id;
  }
}

TEST(DeviceCatalogueTest, NamesAndDriversFitTheSettingsBuffers) {
  size_t longest = 0;
  for (const DeviceEntry* d : all_devices()) {
    SCOPED_TRACE(d->id);
    const size_t name_length = std::strlen(d->name);
    const size_t driver_length = std::strlen(d->driver);
    longest = std::max(longest, name_length);
    EXPECT_GT(name_length, 0u);
    EXPECT_LE(name_length, static_cast<size_t>(device_name_capacity));
    EXPECT_GT(driver_length, 0u);
    EXPECT_LE(driver_length, static_cast<size_t>(driver_name_capacity));
    // A driver is a bare upper-case base name; ".SYS" is appended by whoever needs the file.
    for (const char* p = d->driver; *p != '\0'; ++p) {
      // The cast keeps a negative char from reaching isupper and isdigit, for which it would be
      // undefined. A dot fails here, so an entry cannot carry its own extension and end up with it
      // twice.
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(*p)) ||
                  std::isdigit(static_cast<unsigned char>(*p)))
          << d->driver;
    }
  }
  // Pins the longest name at 33 characters: a longer one fails here even while it still fits the
  // capacity of 39.
  EXPECT_EQ(longest, std::strlen("Hewlett Packard 7595A DraftMaster"));
}

TEST(DeviceCatalogueTest, FindsDevicesById) {
  struct Case {
    int16_t id;
    const char* name;
    const char* driver;
  };
  const Case cases[] = {
      {101, "Calcomp ColorMaster", "CLRMSTR"},
      {105, "Epson LQ 2500 Color Printer", "EPSONLQC"},
      {108, "Howtec PixelMaster (HPGL)", "HPGLPLTR"},
      {120, "Xerox 4020 Color Printer", "DIAB150"},
      {201, "Amdek Amplot II", "AMPLOT"},
      {217, "Hewlett Packard 7440A ColorPro", "HPGLPLTR"},
      {219, "Hewlett Packard 7475A", "HPGLPLTR"},
      {227, "Hewlett Packard 7595A DraftMaster", "HPGLPLTR"},
      {264, "Versatec Versacolor", "VERSATEC"},
      {301, "Bell & Howell CDI-IV", "BELLHOWL"},
      {305, "Polaroid Turbo Palette", "BELLHOWL"},
      {306, "SCODL file format", "MTXSCODL"},
      {401, "METAFILE", "META"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const DeviceEntry* entry = find_device_entry(c.id);
    // Stops the test on a missing row, since the lines below read through the pointer.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->id, c.id);
    EXPECT_STREQ(entry->name, c.name);
    EXPECT_STREQ(entry->driver, c.driver);
  }
}

TEST(DeviceCatalogueTest, ClassBaseIdsFindThePlaceholderRow) {
  for (int number = 1; number <= 4; ++number) {
    const DeviceClass& c = device_class(number);
    // A base id such as 100 gives a row and not nullptr, so a caller who wants a real device must
    // also check for an empty name.
    EXPECT_EQ(find_device_entry(c.base_id), &c.entries[0]) << c.base_id;
  }
}

TEST(DeviceCatalogueTest, IdsWithoutARowFindNothing) {
  // The ids just past each class's last row (121, 265, 307, 402), the ends of the hundreds, ids
  // below 100, and both ends of the 16-bit range.
  for (const int id : {121, 199, 265, 299, 307, 399, 402, 99, 0, -1, -32768, 32767}) {
    EXPECT_EQ(find_device_entry(static_cast<int16_t>(id)), nullptr) << id;
  }
}

// Over every possible id: a found row is the catalogue's own row of that id, and only the 91
// devices and the four placeholders are found.
TEST(DeviceCatalogueTest, EveryIdFindsItsOwnRowOrNothing) {
  int found = 0;
  // The counter is an int because an int16_t could not pass INT16_MAX, and the loop would not end.
  for (int id = INT16_MIN; id <= INT16_MAX; ++id) {
    const DeviceEntry* entry = find_device_entry(static_cast<int16_t>(id));
    if (entry == nullptr) continue;
    ++found;
    EXPECT_EQ(entry->id, id);
  }
  EXPECT_EQ(found, 91 + 4);
  for (const DeviceEntry* d : all_devices())
    EXPECT_EQ(find_device_entry(d->id), d) << d->id;
}

// Drivers serving several devices; every driver not listed here serves exactly one.
TEST(DeviceCatalogueTest, SharedDriversServeExactlyTheirDevices) {
  struct Range {
    int first;
    int last;
  };
  // Both ends of a range belong to it, so {108, 108} is the single device 108.
  const std::map<std::string, std::vector<Range>> shared = {
      {"CLRMSTR", {{101, 102}}},  {"EPSONLQC", {{105, 106}}},
      {"OKID92", {{114, 115}}},   {"TEK4695", {{117, 118}}},
      {"DIAB150", {{119, 120}}},  {"HPGLPLTR", {{108, 108}, {216, 228}, {243, 252}}},
      {"CALPLOT", {{202, 215}}},  {"HIPLOTTR", {{229, 242}}},
      {"ROLAND", {{254, 257}}},   {"STROBE", {{258, 260}}},
      {"VERSATEC", {{261, 264}}}, {"BELLHOWL", {{301, 301}, {305, 305}}},
  };
  std::map<std::string, std::set<int>> served;
  for (const DeviceEntry* d : all_devices())
    served[d->driver].insert(d->id);

  for (const auto& [driver, ids] : served) {
    SCOPED_TRACE(driver);
    const auto listed = shared.find(driver);
    if (listed == shared.end()) {
      EXPECT_EQ(ids.size(), 1u);
      continue;
    }
    std::set<int> expected;
    for (const Range& r : listed->second) {
      for (int id = r.first; id <= r.last; ++id)
        expected.insert(id);
    }
    EXPECT_EQ(ids, expected);
  }
  // Catches a listed driver that no device uses, which the loop above cannot see because it goes
  // through served alone.
  for (const auto& [driver, ranges] : shared)
    EXPECT_TRUE(served.count(driver)) << driver;
}

}  // namespace
}  // namespace razadaruz
