#include "terminal/pc_colors.h"

#include <gtest/gtest.h>

namespace razadaruz {
namespace {

struct ColorCase {
  uint8_t attribute;
  int colors;
  TerminalColors expected;
};

TEST(TerminalColors, MapsPcColoursOnEveryDepth) {
  const ColorCase cases[] = {
      {0x17, 256, {7, 4, false}},   // light grey on blue
      {0x1F, 256, {15, 4, false}},  // bright white on blue
      {0x1F, 16, {15, 4, false}},
      {0x17, 8, {7, 4, false}},
      {0x1F, 8, {7, 4, true}},  // bright white becomes bold white
      {0x07, 8, {7, 0, false}},
      {0x4E, 256, {11, 1, false}},  // yellow on red: the red and blue bits swap
      {0x63, 256, {6, 3, false}},   // cyan on brown
      {0x9C, 256, {9, 12, false}},  // light red on light blue
      {0x9C, 8, {1, 4, true}},      // bright background shown dark
  };
  for (const ColorCase& c : cases) {
    const TerminalColors got = terminal_colors(c.attribute, c.colors);
    EXPECT_EQ(got.foreground, c.expected.foreground)
        << std::hex << int{c.attribute} << " " << c.colors;
    EXPECT_EQ(got.background, c.expected.background)
        << std::hex << int{c.attribute} << " " << c.colors;
    EXPECT_EQ(got.bold, c.expected.bold) << std::hex << int{c.attribute} << " " << c.colors;
  }
}

}  // namespace
}  // namespace razadaruz
