#include "terminal/pc_colors.h"

namespace razadaruz {

namespace {

// The terminal's number of each PC colour 0 to 7: black, blue, green, cyan, red, magenta,
// brown, light grey.
constexpr short terminal_color_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalColors terminal_colors(uint8_t attribute, int colors) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x0F;
  const bool sixteen = colors >= 16;
  TerminalColors result{};
  result.foreground = terminal_color_of_pc[foreground & 7];
  result.background = terminal_color_of_pc[background & 7];
  if (sixteen) {
    if ((foreground & 8) != 0) result.foreground = static_cast<short>(result.foreground + 8);
    if ((background & 8) != 0) result.background = static_cast<short>(result.background + 8);
  } else {
    result.bold = (foreground & 8) != 0;
  }
  return result;
}

}  // namespace razadaruz
