#include "terminal/key_sequences.h"

#include <cstddef>
#include <iterator>

namespace razadaruz {
namespace {

// Cursor keys: with Shift they give the plain key's code, as the PC keypad does.
constexpr KeyScans kUp{0x48, 0x48, 0x8D, 0};
constexpr KeyScans kDown{0x50, 0x50, 0x91, 0};
constexpr KeyScans kRight{0x4D, 0x4D, 0x74, 0};
constexpr KeyScans kLeft{0x4B, 0x4B, 0x73, 0};
constexpr KeyScans kHome{0x47, 0x47, 0x77, 0};
constexpr KeyScans kEnd{0x4F, 0x4F, 0x75, 0};
constexpr KeyScans kPgUp{0x49, 0x49, 0x84, 0};
constexpr KeyScans kPgDn{0x51, 0x51, 0x76, 0};
constexpr KeyScans kIns{0x52, 0x52, 0x92, 0};
constexpr KeyScans kDel{0x53, 0x53, 0x93, 0};
constexpr KeyScans kBegin{0x4C, 0x4C, 0x8F, 0};  // keypad 5 with Num Lock off
constexpr KeyScans kBackTab{0x0F, 0, 0, 0};      // Shift+Tab, which terminals send as CSI Z

// F1 to F12: F1 to F10 have consecutive codes in each row, F11 and F12 came later.
constexpr KeyScans kF[12] = {
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
};

// Keys named by the final byte of CSI (ESC [) or SS3 (ESC O), optionally with xterm's
// modifier parameter (CSI 1 ; 5 F, or ESC O 5 F as some terminals send).
struct FinalKey {
  uint8_t final_byte;
  NamedKey key;
};

constexpr FinalKey kCsiFinals[] = {
    // xterm, tmux, screen, the Linux console: arrows in normal cursor mode, Home and End.
    {'A', {kUp, 0}},
    {'B', {kDown, 0}},
    {'C', {kRight, 0}},
    {'D', {kLeft, 0}},
    {'H', {kHome, 0}},
    {'F', {kEnd, 0}},
    // Keypad 5: xterm sends CSI E, the Linux console CSI G.
    {'E', {kBegin, 0}},
    {'G', {kBegin, 0}},
    // xterm's modified F1 to F4 (CSI 1 ; 2 P for Shift+F1).
    {'P', {kF[0], 0}},
    {'Q', {kF[1], 0}},
    {'R', {kF[2], 0}},
    {'S', {kF[3], 0}},
    {'Z', {kBackTab, 0}},
    // rxvt: Shift+arrows.
    {'a', {kUp, modifier_shift}},
    {'b', {kDown, modifier_shift}},
    {'c', {kRight, modifier_shift}},
    {'d', {kLeft, modifier_shift}},
};

constexpr FinalKey kSs3Finals[] = {
    // xterm and tmux in application cursor mode; F1 to F4 everywhere except the Linux console.
    {'A', {kUp, 0}},
    {'B', {kDown, 0}},
    {'C', {kRight, 0}},
    {'D', {kLeft, 0}},
    {'H', {kHome, 0}},
    {'F', {kEnd, 0}},
    {'E', {kBegin, 0}},
    {'P', {kF[0], 0}},
    {'Q', {kF[1], 0}},
    {'R', {kF[2], 0}},
    {'S', {kF[3], 0}},
    // rxvt: Ctrl+arrows.
    {'a', {kUp, modifier_ctrl}},
    {'b', {kDown, modifier_ctrl}},
    {'c', {kRight, modifier_ctrl}},
    {'d', {kLeft, modifier_ctrl}},
};

// The keypad in application mode sends SS3 and a letter for its character keys.
struct Ss3Character {
  uint8_t final_byte;
  uint8_t code;
};

constexpr Ss3Character kSs3Characters[] = {
    {'M', 0x0D}, {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'},  {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},
    {'t', '4'},  {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

// Keys named by the number of CSI n ~ (xterm, tmux, screen, the Linux console; xterm adds
// CSI n ; m ~ for a modifier), CSI n ^ (rxvt's Ctrl+) and CSI n $ (rxvt's Shift+).
struct NumberedKey {
  unsigned number;
  NamedKey key;
};

constexpr NumberedKey kNumberedKeys[] = {
    // 1 and 4 are what tmux and screen send for Home and End, 7 and 8 what rxvt sends.
    {1, {kHome, 0}},
    {2, {kIns, 0}},
    {3, {kDel, 0}},
    {4, {kEnd, 0}},
    {5, {kPgUp, 0}},
    {6, {kPgDn, 0}},
    {7, {kHome, 0}},
    {8, {kEnd, 0}},
    {11, {kF[0], 0}},
    {12, {kF[1], 0}},
    {13, {kF[2], 0}},
    {14, {kF[3], 0}},
    {15, {kF[4], 0}},
    {17, {kF[5], 0}},
    {18, {kF[6], 0}},
    {19, {kF[7], 0}},
    {20, {kF[8], 0}},
    {21, {kF[9], 0}},
    {23, {kF[10], 0}},
    {24, {kF[11], 0}},
    // rxvt and the Linux console send Shift+F1 and Shift+F2 as F11 and F12, and Shift+F3 to
    // Shift+F10 as these.
    {25, {kF[2], modifier_shift}},
    {26, {kF[3], modifier_shift}},
    {28, {kF[4], modifier_shift}},
    {29, {kF[5], modifier_shift}},
    {31, {kF[6], modifier_shift}},
    {32, {kF[7], modifier_shift}},
    {33, {kF[8], modifier_shift}},
    {34, {kF[9], modifier_shift}},
};

// Alt+letter: the PC scan code of the letter's key, indexed from A.
constexpr uint8_t kAltLetterScans[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};

// Alt+digit: the top row's codes run from Alt+1 (78h) to Alt+0 (81h).
constexpr uint8_t kAltDigitScans[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80};

const NamedKey* find_final(const FinalKey* table, size_t size, uint8_t final_byte) {
  for (size_t i = 0; i < size; ++i) {
    if (table[i].final_byte == final_byte) return &table[i].key;
  }
  return nullptr;
}

}  // namespace

const NamedKey* csi_final_key(uint8_t final_byte) {
  return find_final(kCsiFinals, std::size(kCsiFinals), final_byte);
}

const NamedKey* ss3_final_key(uint8_t final_byte) {
  return find_final(kSs3Finals, std::size(kSs3Finals), final_byte);
}

const NamedKey* numbered_key(unsigned number) {
  for (const NumberedKey& entry : kNumberedKeys) {
    if (entry.number == number) return &entry.key;
  }
  return nullptr;
}

uint8_t keypad_character(uint8_t final_byte) {
  for (const Ss3Character& entry : kSs3Characters) {
    if (entry.final_byte == final_byte) return entry.code;
  }
  return 0;
}

uint8_t linux_console_function_scan(uint8_t final_byte) {
  return final_byte >= 'A' && final_byte <= 'E' ? kF[final_byte - 'A'].plain : 0;
}

uint8_t alt_scan(uint8_t b) {
  if (b >= 'a' && b <= 'z') return kAltLetterScans[b - 'a'];
  if (b >= 'A' && b <= 'Z') return kAltLetterScans[b - 'A'];
  if (b >= '0' && b <= '9') return kAltDigitScans[b - '0'];
  return 0;
}

}  // namespace razadaruz
