// The keys that terminals send as sequences, in tables: which final byte or number of a
// sequence names which PC key, and the PC scan codes of each key alone and with one modifier.
// The key decoder (key_decoder.h) reads a sequence's form and asks these tables what it names.
#pragma once

#include <cstdint>

namespace razadaruz {

// Modifier bits as xterm encodes them: its parameter m is 1 plus these bits.
inline constexpr unsigned modifier_shift = 1;
inline constexpr unsigned modifier_alt = 2;
inline constexpr unsigned modifier_ctrl = 4;

// The PC scan codes of one key alone and with one modifier; 0 where the PC has no code for
// that combination. Two modifiers together never have one here.
struct KeyScans {
  uint8_t plain;
  uint8_t shift;
  uint8_t ctrl;
  uint8_t alt;
};

// A key that a sequence names, with the modifiers the sequence itself implies.
struct NamedKey {
  KeyScans scans;
  unsigned modifiers;
};

// The key named by the final byte of CSI (ESC [), optionally with xterm's modifier parameter
// (CSI 1 ; 5 F); null when it names none.
const NamedKey* csi_final_key(uint8_t final_byte);

// The key named by the final byte of SS3 (ESC O), optionally with a modifier parameter as
// some terminals send it (ESC O 5 F); null when it names none.
const NamedKey* ss3_final_key(uint8_t final_byte);

// The key named by the number of CSI n ~, CSI n ^ or CSI n $; null when it names none.
const NamedKey* numbered_key(unsigned number);

// The character that the keypad in application mode sends as SS3 and `final_byte`; 0 when it
// sends none so.
uint8_t keypad_character(uint8_t final_byte);

// The PC scan code of the function key the Linux console sends as ESC [ [ and `final_byte`
// (A for F1 to E for F5); 0 for another byte.
uint8_t linux_console_function_scan(uint8_t final_byte);

// The PC scan code of Alt and the ASCII letter (in either case) or digit `b`; 0 for another
// byte.
uint8_t alt_scan(uint8_t b);

}  // namespace razadaruz
