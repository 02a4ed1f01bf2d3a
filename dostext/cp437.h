// The PC's character set, code page 437, as Unicode.
#pragma once

#include <cstdint>

namespace razadaruz {

// The Unicode character that shows the code page 437 character `code` on a terminal: the
// graphics of the control range (01h is U+263A), the box characters (C9h is U+2554), and
// U+0020 for 00h and FFh, which the PC shows as blanks.
char32_t cp437_to_unicode(uint8_t code);

}  // namespace razadaruz
