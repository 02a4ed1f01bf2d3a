/*
 * Checks the script listing as a whole and then feeds its ids back through the settings code, so
 * the listing and what an assignment of device_id stores cannot drift apart.
 */
#include "settings/device_listing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_fields.h"

namespace razadaruz {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  // getline gives no empty part after a final separator, so a listing that ends in a line feed
  // splits into 91 lines and not 92.
  while (std::getline(stream, part, separator))
    parts.push_back(part);
  return parts;
}

TEST(DeviceListing, ListsEveryDeviceOnceWithItsClassAndDriverFile) {
  const std::string listing = device_listing();
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(listing.back(), '\n');
  const std::vector<std::string> lines = split(listing, '\n');
  ASSERT_EQ(lines.size(), 91u);  // 20 printers, 64 plotters, 6 film recorders, 1 other
  EXPECT_EQ(lines.front(), "101\tPrinters\tCalcomp ColorMaster\tCLRMSTR.SYS");
  EXPECT_EQ(lines[19], "120\tPrinters\tXerox 4020 Color Printer\tDIAB150.SYS");
  // Index 36 is the 17th plotter behind the 20 printers: 20 + 17 - 1.
  EXPECT_EQ(lines[36], "217\tPlotters\tHewlett Packard 7440A ColorPro\tHPGLPLTR.SYS");
  EXPECT_EQ(lines[83], "264\tPlotters\tVersatec Versacolor\tVERSATEC.SYS");
  EXPECT_EQ(lines[89], "306\tFilm Recorders\tSCODL file format\tMTXSCODL.SYS");
  EXPECT_EQ(lines.back(), "401\tOthers\tMETAFILE\tMETA.SYS");

  // Each listed id is one that --set device_id takes, with the name and driver listed.
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = split(line, '\t');
    ASSERT_EQ(fields.size(), 4u) << line;
    InstallSettings record{};
    // Empty contents give every stored field its default, so each id is applied to the same
    // starting record.
    parse_settings_into("", record);
    bool create_output_file = false;
    std::string error;
    ASSERT_TRUE(
        apply_settings_assignments({"device_id=" + fields[0]}, record, &create_output_file, &error))
        << error;
    EXPECT_EQ(fields[2], record.device_name) << line;
    EXPECT_EQ(fields[3], std::string(record.driver_name) + ".SYS") << line;
  }
}

}  // namespace
}  // namespace razadaruz
