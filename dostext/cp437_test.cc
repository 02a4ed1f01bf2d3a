#include "dostext/cp437.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace razadaruz {
namespace {

TEST(Cp437Test, ShowsBoxCharactersLettersAndGraphics) {
  struct Case {
    uint8_t code;
    char32_t unicode;
  };
  const Case cases[] = {
      // The double-line frame of every menu.
      {0xC9, U'\u2554'},
      {0xBB, U'\u2557'},
      {0xC8, U'\u255A'},
      {0xBC, U'\u255D'},
      {0xCD, U'\u2550'},
      {0xBA, U'\u2551'},
      {0xCC, U'\u2560'},
      {0xB9, U'\u2563'},
      // Single lines, shades and blocks.
      {0xB3, U'\u2502'},
      {0xC4, U'\u2500'},
      {0xB0, U'\u2591'},
      {0xDB, U'\u2588'},
      {0xFE, U'\u25A0'},
      // Letters: ASCII, accented Latin, German sharp s, Greek.
      {'A', U'A'},
      {'z', U'z'},
      {0x80, U'\u00C7'},
      {0x82, U'\u00E9'},
      {0x9A, U'\u00DC'},
      {0xE1, U'\u00DF'},
      {0xE0, U'\u03B1'},
      // The graphics of the control range and of 7Fh.
      {0x01, U'\u263A'},
      {0x0D, U'\u266A'},
      {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'},
      {0x7F, U'\u2302'},
      // Blanks.
      {0x00, U' '},
      {0x20, U' '},
      {0xFF, U' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.code), c.unicode) << "code " << std::hex << int{c.code};
  }
}

// Each character must look different on the terminal, and none may reach it as a control.
TEST(Cp437Test, GivesEachCharacterItsOwnPrintableGlyph) {
  std::map<char32_t, std::vector<int>> codes_by_glyph;
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = cp437_to_unicode(static_cast<uint8_t>(code));
    codes_by_glyph[glyph].push_back(code);
    bool control = glyph < 0x20 || (glyph >= 0x7F && glyph <= 0x9F);
    EXPECT_FALSE(control) << "code " << code << " gives control U+" << std::hex << uint32_t{glyph};
  }
  for (const auto& [glyph, codes] : codes_by_glyph) {
    if (glyph == U' ') {
      EXPECT_EQ(codes, (std::vector<int>{0x00, 0x20, 0xFF}));
    } else {
      EXPECT_EQ(codes.size(), 1u) << "U+" << std::hex << uint32_t{glyph} << " is shared";
    }
  }
}

// Names and lines of DOS files in reports for programs: every byte a character, never raw.
TEST(Cp437Test, TextFromDosAndFromTheHostComesOutAsUtf8) {
  EXPECT_EQ(utf8_from_cp437("C:\\GSS\t\x1A"), "C:\\GSS\t\x1A");
  EXPECT_EQ(utf8_from_cp437("CAF\x90.SYS \xC9\xCD\xFF"), "CAF\u00C9.SYS \u2554\u2550\u00A0");
  // Valid UTF-8 of the host stays; a byte that is none is the DOS character it names.
  EXPECT_EQ(utf8_from_host_text("/home/jos\xC3\xA9/c/CAF\x90.SYS"),
            "/home/jos\u00E9/c/CAF\u00C9.SYS");
  EXPECT_EQ(utf8_from_host_text("\xC3 \xED\xA0\x80"), "\u251C \u03C6\u00E1\u00C7");
}

}  // namespace
}  // namespace razadaruz
