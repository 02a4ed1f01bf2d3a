// Turns the bytes a terminal sends into DOS key presses.
//
// Terminals send a key as one byte or as an escape sequence; DOS programs read a key as one
// byte, or as 0 followed by the key's PC scan code. The decoder accepts every variant that
// xterm and its relatives, tmux, screen and the Linux console send for a key, whatever TERM
// says, so the installer never depends on a terminfo entry being complete.
#pragma once

#include <cstddef>
#include <cstdint>

namespace razadaruz {

// A DOS key press: `code` is the key's byte, or 0 for an extended key, whose PC scan code is
// then in `scan` (F1 is 0 with 3Bh).
struct DosKey {
  uint8_t code;
  uint8_t scan;
};

// What one call of decode_terminal_key found at the front of the pending bytes.
enum class DecodeStatus {
  key,        // a key press, in `key`
  ignored,    // bytes that are no DOS key (a character outside ASCII, an unknown sequence)
  need_more,  // the bytes may be the start of a longer sequence: wait for more, then call again
};

// The outcome of one decode: its status, the key (for DecodeStatus::key) and how many of the
// pending bytes it used up (at least 1 unless the status is need_more, where it is 0).
struct DecodeResult {
  DecodeStatus status;
  DosKey key;
  size_t consumed;
};

// Decodes the key at the front of `bytes` (`count` > 0). `more_may_follow` says whether further
// bytes may still arrive for it: when it is false, a sequence cut short is decoded as far as it
// goes (a lone ESC is the Esc key).
DecodeResult decode_terminal_key(const uint8_t* bytes, size_t count, bool more_may_follow);

}  // namespace razadaruz
