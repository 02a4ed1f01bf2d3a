#include "dostext/dos_text_form.h"

#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include "dostext/dos_text_bytes.h"
#include "host/host_memory.h"

namespace razadaruz {

namespace {

// Where the lines that start at `begin` stop once they hold about `size` bytes: just after a
// line feed, or at `end`.
size_t lines_end(const char* text, size_t begin, size_t end, size_t size) {
  if (end - begin <= size) return end;
  const void* feed = std::memchr(text + begin + size, line_feed, end - begin - size);
  return feed == nullptr ? end : static_cast<size_t>(static_cast<const char*>(feed) - text) + 1;
}

// Whether none of the `stretch` bytes from `bytes` is a carriage return that is not followed
// by a line feed, or a line feed after the first byte without a carriage return before it.
bool stretch_in_dos_form(const unsigned char* bytes) {
  unsigned char odd = 0;
  for (size_t k = 0; k < stretch; ++k) {
    const auto carriage_return_here = static_cast<unsigned char>(bytes[k] == '\r');
    const auto line_feed_next = static_cast<unsigned char>(bytes[k + 1] == '\n');
    odd |= static_cast<unsigned char>(carriage_return_here ^ line_feed_next);
  }
  return odd == 0;
}

}  // namespace

// Other bytes, NUL bytes among them, are written as they stand.
bool in_dos_form(const char* text, size_t size) {
  if (size == 0) return true;
  if (text[0] == line_feed || text[size - 1] == carriage_return) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  for (; i + stretch < size; i += stretch) {
    if (!stretch_in_dos_form(bytes + i)) return false;
  }
  for (; i + 1 < size; ++i) {
    if ((bytes[i] == '\r') != (bytes[i + 1] == '\n')) return false;
  }
  return true;
}

namespace {

// The positions among the 64 bytes from `bytes` that hold `c`, one bit each.
uint64_t positions_of(const unsigned char* bytes, unsigned char c) {
#ifdef __SSE2__
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
  uint64_t mask = 0;
  for (size_t k = 0; k < 4; ++k) {
    const __m128i part = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(part, wanted)));
    mask |= static_cast<uint64_t>(bits) << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k)
    mask |= static_cast<uint64_t>(bytes[k] == c) << k;
  return mask;
#endif
}

#if defined(__x86_64__) || defined(__i386__)

// For each pattern of line feeds among 8 bytes (bit k: byte k), how the bytes spread out once a
// carriage return goes before each of them: the shuffle that takes each byte to its place
// (80h where a carriage return goes), the carriage returns themselves, and how many bytes the
// 8 become.
struct FeedSpread {
  alignas(16) unsigned char shuffle[256][16];
  alignas(16) unsigned char returns[256][16];
  unsigned char size[256];
};

const FeedSpread& feed_spread() {
  static const FeedSpread table = [] {
    FeedSpread spread{};
    for (unsigned pattern = 0; pattern < 256; ++pattern) {
      unsigned out = 0;
      for (unsigned k = 0; k < 8; ++k) {
        if (((pattern >> k) & 1) != 0) {
          spread.shuffle[pattern][out] = 0x80;
          spread.returns[pattern][out] = '\r';
          ++out;
        }
        spread.shuffle[pattern][out++] = static_cast<unsigned char>(k);
      }
      spread.size[pattern] = static_cast<unsigned char>(out);
      for (; out < 16; ++out)
        spread.shuffle[pattern][out] = 0x80;
    }
    return spread;
  }();
  return table;
}

// Puts the 64 bytes at `bytes` at `*to` with a carriage return before each byte whose bit is
// set in `returns_before`, 8 bytes at a time; it writes up to 16 bytes beyond what it puts.
__attribute__((target("ssse3"))) void spread_feeds(const unsigned char* bytes,
                                                   uint64_t returns_before, char** to) {
  const FeedSpread& spread = feed_spread();
  char* out = *to;
  for (size_t k = 0; k < 8; ++k) {
    const unsigned pattern = static_cast<unsigned>(returns_before >> (8 * k)) & 0xFFU;
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + 8 * k));
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(spread.shuffle[pattern]));
    const __m128i returns =
        _mm_load_si128(reinterpret_cast<const __m128i*>(spread.returns[pattern]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(_mm_shuffle_epi8(eight, shuffle), returns));
    out += spread.size[pattern];
  }
  *to = out;
}

bool can_spread_feeds() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported;
}

#else

void spread_feeds(const unsigned char*, uint64_t, char**) {}

bool can_spread_feeds() {
  return false;
}

#endif

}  // namespace

void append_in_dos_form(std::string& out, const char* text, size_t size) {
  const size_t start = out.size();
  // At most every byte becomes two; the slack takes the copies of 16 bytes at a time.
  out.resize(start + 2 * size + 32);
  char* const first = out.data() + start;
  char* to = first;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  // Puts `n` bytes from `from` at `to`, 16 at a time: it may read and write up to 15 bytes
  // beyond, which the callers leave room for.
  const auto put = [&to](const char* from, size_t n) {
    size_t k = 0;
    do {
      std::memcpy(to + k, from + k, 16);
      k += 16;
    } while (k < n);
    to += n;
  };
  const bool spread_available = can_spread_feeds();
  size_t i = 0;
  // Blocks of 64 bytes, with 16 more after them to read: the places where a byte goes in are
  // found at once, a carriage return before each line feed that has none before it, a line
  // feed after each carriage return that has none after it.
  for (; i + 80 <= size; i += 64) {
    const uint64_t feeds = positions_of(bytes + i, line_feed);
    const uint64_t returns = positions_of(bytes + i, carriage_return);
    if ((feeds | returns) == 0) {
      put(text + i, 64);
      continue;
    }
    const uint64_t return_before =
        (returns << 1) | static_cast<uint64_t>(i > 0 && bytes[i - 1] == '\r');
    const uint64_t feed_after = (feeds >> 1) | (static_cast<uint64_t>(bytes[i + 64] == '\n') << 63);
    const uint64_t need_return = feeds & ~return_before;
    const uint64_t need_feed = returns & ~feed_after;
    // Short lines ended by line feeds alone, as on Unix, are spread out 8 bytes at a time
    // where the processor can: quicker than one step a line once the block holds more than
    // four of them.
    uint64_t beyond_four = need_return;
    for (int k = 0; k < 4; ++k)
      beyond_four &= beyond_four - 1;
    // Whether the processor can depends on the machine, which cppcheck does not see.
    // cppcheck-suppress knownConditionTrueFalse
    if (need_feed == 0 && beyond_four != 0 && spread_available) {
      spread_feeds(bytes + i, need_return, &to);
      continue;
    }
    size_t last = 0;
    for (uint64_t places = need_return | need_feed; places != 0; places &= places - 1) {
      const auto at = static_cast<size_t>(__builtin_ctzll(places));
      if (((need_return >> at) & 1) != 0) {
        put(text + i + last, at - last);
        *to++ = carriage_return;
        last = at;
      } else {
        put(text + i + last, at + 1 - last);
        *to++ = line_feed;
        last = at + 1;
      }
    }
    put(text + i + last, 64 - last);
  }
  // The rest byte by byte, without a branch.
  unsigned char before = i > 0 ? bytes[i - 1] : 0;
  for (; i < size; ++i) {
    const unsigned char c = bytes[i];
    const unsigned char after = i + 1 < size ? bytes[i + 1] : 0;
    *to = carriage_return;
    to += static_cast<size_t>(c == '\n' && before != '\r');
    *to++ = static_cast<char>(c);
    *to = line_feed;
    to += static_cast<size_t>(c == '\r' && after != '\n');
    before = c;
  }
  out.resize(start + static_cast<size_t>(to - first));
}

void append_dos_text(std::string& out, std::string_view text) {
  const char* next = text.data();
  const char* const end = next + text.size();
  while (next < end) {
    const void* feed = std::memchr(next, line_feed, static_cast<size_t>(end - next));
    if (feed == nullptr) {
      out.append(next, static_cast<size_t>(end - next));
      return;
    }
    const char* const at = static_cast<const char*>(feed);
    out.append(next, static_cast<size_t>(at - next));
    out.append("\r\n", 2);
    next = at + 1;
  }
}

void append_dos_lines(std::string& out, const std::string& contents, size_t begin, size_t end) {
  const char* const text = contents.data();
  if (begin < end && out.capacity() - out.size() >= end - begin) {
    prepare_memory(out.data() + out.size(), end - begin);
  }
  while (begin < end) {
    const size_t stop = lines_end(text, begin, end, largest_block);
    if (in_dos_form(text + begin, stop - begin)) {
      out.append(text + begin, stop - begin);
    } else {
      append_in_dos_form(out, text + begin, stop - begin);
    }
    begin = stop;
  }
}

}  // namespace razadaruz
