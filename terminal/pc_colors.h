// The sixteen PC text colours on a terminal's colours.
#pragma once

#include <cstdint>

namespace razadaruz {

// How one PC text attribute is shown: the terminal's foreground and background colour numbers
// and whether the foreground needs the bold attribute to come out bright.
struct TerminalColors {
  short foreground;
  short background;
  bool bold;
};

// The terminal colours of `attribute` on a terminal with `colors` colours. With 16 or more
// colours the PC's bright colours are the terminal's colours 8 to 15; with 8, a bright
// foreground is its dark colour made bold, and a bright background is shown dark. The PC
// numbers its colours blue, green, red where terminals number them red, green, blue.
TerminalColors terminal_colors(uint8_t attribute, int colors);

}  // namespace razadaruz
