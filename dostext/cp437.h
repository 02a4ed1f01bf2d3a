// The PC's character set, code page 437, as Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace razadaruz {

// The Unicode character that shows the code page 437 character `code` on a terminal: the
// graphics of the control range (01h is U+263A), the box characters (C9h is U+2554), and
// U+0020 for 00h and FFh, which the PC shows as blanks.
char32_t cp437_to_unicode(uint8_t code);

// The DOS text `bytes` (a name, a line of a file) in UTF-8: ASCII, control bytes included, as
// itself, 80h to FEh as the characters of code page 437, FFh as U+00A0 (a non-breaking blank).
std::string utf8_from_cp437(std::string_view bytes);

// Text from the host that may hold DOS names (a host path, a reason naming a DOS path): its
// valid UTF-8 as it is, and every other byte read as the code page 437 character it is on a
// DOS drive, so that the result is always valid UTF-8.
std::string utf8_from_host_text(std::string_view text);

}  // namespace razadaruz
