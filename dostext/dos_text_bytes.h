// The bytes that end DOS lines and the sizes of the steps that the bulk paths over DOS text
// take, for the reading of DOS text (dos_text.cc) and its writing (dos_text_form.cc).
#pragma once

#include <cstddef>

namespace razadaruz {

inline constexpr char carriage_return = '\r';
inline constexpr char line_feed = '\n';

// The most bytes looked at in one go by the bulk paths, and the fewest: a search starts small
// so that short lines cost no more than their length.
inline constexpr size_t largest_block = size_t{1} << 16;
inline constexpr size_t smallest_block = 256;

// How many bytes the bulk checks take in one step: a fixed count, so that the compiler checks
// many bytes at once.
inline constexpr size_t stretch = 64;

}  // namespace razadaruz
