#include "writers/startup_scan.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "dostext/dos_text.h"
#include "host/text_helpers.h"

namespace razadaruz {

namespace {

// What the bulk reading tells of 64 bytes, one bit for each: where a carriage return stands,
// where a line feed stands a byte further on, and where a marker may start (its first byte
// there, its last byte where it would end).
struct StretchBits {
  uint64_t returns = 0;
  uint64_t feeds_after = 0;
  uint64_t candidates = 0;
};

#ifdef __SSE2__

// The bytes that bulk reading compares with, each in all 16 lanes.
struct Lanes {
  __m128i carriage_return;
  __m128i line_feed;
  __m128i first_fold;
  __m128i first_value;
  __m128i last_fold;
  __m128i last_value;
};

Lanes lanes_of(FoldedByte first, FoldedByte last) {
  return Lanes{_mm_set1_epi8('\r'),
               _mm_set1_epi8('\n'),
               _mm_set1_epi8(static_cast<char>(first.fold)),
               _mm_set1_epi8(static_cast<char>(first.value)),
               _mm_set1_epi8(static_cast<char>(last.fold)),
               _mm_set1_epi8(static_cast<char>(last.value))};
}

uint64_t bits_of(__m128i compared) {
  return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(compared)));
}

// The 64 bytes from `bytes`, the marker's last byte `last_offset` after its first.
StretchBits read_stretch(const unsigned char* bytes, size_t last_offset, const Lanes& lanes) {
  StretchBits bits;
#pragma GCC unroll 4
  for (size_t shift = 0; shift < 64; shift += 16) {
    const unsigned char* const part = bytes + shift;
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(part));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(part + 1));
    const __m128i end = _mm_loadu_si128(reinterpret_cast<const __m128i*>(part + last_offset));
    bits.returns |= bits_of(_mm_cmpeq_epi8(here, lanes.carriage_return)) << shift;
    bits.feeds_after |= bits_of(_mm_cmpeq_epi8(next, lanes.line_feed)) << shift;
    const __m128i first_fits =
        _mm_cmpeq_epi8(_mm_or_si128(here, lanes.first_fold), lanes.first_value);
    const __m128i last_fits = _mm_cmpeq_epi8(_mm_or_si128(end, lanes.last_fold), lanes.last_value);
    bits.candidates |= bits_of(_mm_and_si128(first_fits, last_fits)) << shift;
  }
  return bits;
}

#else

struct Lanes {
  FoldedByte first;
  FoldedByte last;
};

Lanes lanes_of(FoldedByte first, FoldedByte last) {
  return Lanes{first, last};
}

StretchBits read_stretch(const unsigned char* bytes, size_t last_offset, const Lanes& lanes) {
  StretchBits bits;
  for (unsigned k = 0; k < 64; ++k) {
    bits.returns |= static_cast<uint64_t>(bytes[k] == '\r') << k;
    bits.feeds_after |= static_cast<uint64_t>(bytes[k + 1] == '\n') << k;
    const bool fits = (bytes[k] | lanes.first.fold) == lanes.first.value &&
                      (bytes[k + last_offset] | lanes.last.fold) == lanes.last.value;
    bits.candidates |= static_cast<uint64_t>(fits) << k;
  }
  return bits;
}

#endif

// Whether the `length` bytes of `marker` stand at `text`, each byte of the text taken in upper
// case.
bool marker_at(const char* text, const char* marker, size_t length) {
  for (size_t k = 0; k < length; ++k) {
    if (upper_case_ascii(text[k]) != marker[k]) return false;
  }
  return true;
}

// Where the line that holds the byte at `at` starts, not before `from`.
size_t start_of_line(const char* text, size_t from, size_t at) {
  while (at > from && text[at - 1] != '\n' && text[at - 1] != '\r')
    --at;
  return at;
}

// Where the line after the one that holds the byte at `at` starts: past its line end (a line
// feed, a carriage return and a line feed, a carriage return alone), or `size`.
size_t start_of_next_line(const char* text, size_t size, size_t at) {
  const void* feed = std::memchr(text + at, '\n', size - at);
  const size_t limit =
      feed == nullptr ? size : static_cast<size_t>(static_cast<const char*>(feed) - text);
  const void* cr = std::memchr(text + at, '\r', limit - at);
  if (cr == nullptr) return feed == nullptr ? size : limit + 1;
  const size_t end = static_cast<size_t>(static_cast<const char*>(cr) - text);
  return end + 1 < size && text[end + 1] == '\n' ? end + 2 : end + 1;
}

}  // namespace

LinesScan scan_lines(const char* text, size_t size, size_t from, const char* marker) {
  LinesScan scan;
  const size_t length = std::strlen(marker);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const FoldedByte first = folded(marker[0]);
  const FoldedByte last = folded(marker[length - 1]);
  const Lanes lanes = lanes_of(first, last);
  // Every carriage return must come right before a line feed and every line feed right after
  // a carriage return: the bits of the one and of the other, a byte apart, must agree.
  uint64_t odd = 0;
  bool found = false;
  size_t found_at = 0;
  // Stretches of 64 bytes, as long as the bytes a byte and a marker's length further on can
  // be read too.
  const size_t ahead = length > 1 ? length - 1 : 1;
  size_t i = 0;
  for (; i + 64 + ahead <= size; i += 64) {
    const StretchBits bits = read_stretch(bytes + i, length - 1, lanes);
    odd |= bits.returns ^ bits.feeds_after;
    uint64_t candidates = bits.candidates;
    if (i < from) candidates &= from - i >= 64 ? 0 : ~uint64_t{0} << (from - i);
    for (; candidates != 0; candidates &= candidates - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctzll(candidates));
      if (marker_at(text + at, marker, length)) {
        found = true;
        found_at = at;
      }
    }
  }
  bool dos_form = odd == 0;
  for (size_t k = i; k + 1 < size; ++k)
    dos_form = dos_form && (text[k] == '\r') == (text[k + 1] == '\n');
  for (size_t at = i > from ? i : from; at + length <= size; ++at) {
    if (marker_at(text + at, marker, length)) {
      found = true;
      found_at = at;
    }
  }
  scan.dos_form = size == 0 || (dos_form && text[0] != '\n' && text[size - 1] != '\r');
  if (found) {
    scan.mentioned = true;
    scan.line_begin = start_of_line(text, from, found_at);
    scan.line_end = start_of_next_line(text, size, found_at + length);
  }
  return scan;
}

}  // namespace razadaruz
