#include "terminal/key_decoder.h"

#include <iterator>

namespace razadaruz {
namespace {

constexpr uint8_t escape_byte = 0x1B;

// A sequence that has not ended after this many bytes is noise, not a key.
constexpr size_t longest_sequence = 32;

// Modifier bits as xterm encodes them: its parameter m is 1 plus these bits.
constexpr unsigned modifier_shift = 1;
constexpr unsigned modifier_alt = 2;
constexpr unsigned modifier_ctrl = 4;

// The PC scan codes of one key alone and with one modifier; 0 where the PC has no code for
// that combination. Two modifiers together never have one here.
struct KeyScans {
  uint8_t plain;
  uint8_t shift;
  uint8_t ctrl;
  uint8_t alt;
};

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

// A key that a sequence names, with the modifiers the sequence itself implies.
struct NamedKey {
  KeyScans scans;
  unsigned modifiers;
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

DecodeResult key(uint8_t code, size_t consumed) {
  return {DecodeStatus::key, {code, 0}, consumed};
}

DecodeResult extended(uint8_t scan, size_t consumed) {
  return {DecodeStatus::key, {0, scan}, consumed};
}

DecodeResult ignored(size_t consumed) {
  return {DecodeStatus::ignored, {0, 0}, consumed};
}

DecodeResult need_more() {
  return {DecodeStatus::need_more, {0, 0}, 0};
}

// The key a sequence named, pressed with `modifiers`; ignored where the PC has no such key.
DecodeResult named_key(const NamedKey& named, unsigned modifiers, size_t consumed) {
  uint8_t scan = 0;
  switch (named.modifiers | modifiers) {
    case 0:
      scan = named.scans.plain;
      break;
    case modifier_shift:
      scan = named.scans.shift;
      break;
    case modifier_ctrl:
      scan = named.scans.ctrl;
      break;
    case modifier_alt:
      scan = named.scans.alt;
      break;
  }
  return scan == 0 ? ignored(consumed) : extended(scan, consumed);
}

// The modifier bits of xterm's parameter m (absent or 1: none); false for values that are no
// modifier (xterm's Meta combinations 9 and up).
bool modifiers_from_parameter(unsigned m, unsigned* modifiers) {
  if (m > 8) return false;
  *modifiers = m <= 1 ? 0 : m - 1;
  return true;
}

bool is_parameter_byte(uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate_byte(uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final_byte(uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool is_digit(uint8_t b) {
  return b >= '0' && b <= '9';
}

// Where a control sequence after its two-byte introducer stands.
enum class SequenceForm {
  complete,   // ended by the final byte at `end - 1`
  cut_short,  // the pending bytes end before the final byte
  broken,     // a byte at `end` cannot continue it, or it grew too long without ending
};

// A scanned control sequence: parameter bytes [2, parameters_end), then intermediate bytes up
// to the final byte.
struct Sequence {
  SequenceForm form;
  size_t parameters_end;
  size_t end;
};

// Scans the sequence that starts with an introducer at bytes[0..1]. With `dollar_ends`, a
// '$' right after one or more digits is a final byte, as in rxvt's CSI n $.
Sequence scan_sequence(const uint8_t* bytes, size_t count, bool dollar_ends) {
  size_t limit = count < longest_sequence ? count : longest_sequence;
  size_t i = 2;
  bool only_digits = true;
  while (i < limit && is_parameter_byte(bytes[i])) {
    only_digits = only_digits && is_digit(bytes[i]);
    ++i;
  }
  size_t parameters_end = i;
  if (dollar_ends && i > 2 && only_digits && i < limit && bytes[i] == '$') {
    return {SequenceForm::complete, parameters_end, i + 1};
  }
  while (i < limit && is_intermediate_byte(bytes[i]))
    ++i;
  if (i == limit) {
    return {limit == count ? SequenceForm::cut_short : SequenceForm::broken, parameters_end, i};
  }
  if (!is_final_byte(bytes[i])) return {SequenceForm::broken, parameters_end, i};
  return {SequenceForm::complete, parameters_end, i + 1};
}

// The numeric parameters of a sequence: up to two, separated by ';', empty ones 0. False for
// anything else (private markers such as '?', sub-parameters, a third parameter).
bool parse_parameters(const uint8_t* bytes, size_t begin, size_t end, unsigned values[2],
                      size_t* value_count) {
  values[0] = values[1] = 0;
  *value_count = begin == end ? 0 : 1;
  for (size_t i = begin; i < end; ++i) {
    uint8_t b = bytes[i];
    if (b == ';') {
      if (*value_count == 2) return false;
      ++*value_count;
    } else if (is_digit(b)) {
      unsigned& value = values[*value_count - 1];
      if (value < 1000) value = value * 10 + (b - '0');  // past 1000 no number is known
    } else {
      return false;
    }
  }
  return true;
}

const NamedKey* find_final(const FinalKey* table, size_t size, uint8_t final_byte) {
  for (size_t i = 0; i < size; ++i) {
    if (table[i].final_byte == final_byte) return &table[i].key;
  }
  return nullptr;
}

const NamedKey* find_number(unsigned number) {
  for (const NumberedKey& entry : kNumberedKeys) {
    if (entry.number == number) return &entry.key;
  }
  return nullptr;
}

// A complete CSI sequence (ESC [ ...).
DecodeResult decode_csi(const uint8_t* bytes, const Sequence& sequence) {
  size_t length = sequence.end;
  uint8_t final_byte = bytes[length - 1];
  bool has_intermediates = sequence.parameters_end != length - 1;
  unsigned values[2];
  size_t value_count;
  if (has_intermediates ||
      !parse_parameters(bytes, 2, sequence.parameters_end, values, &value_count)) {
    return ignored(length);
  }
  if (final_byte == '~' || final_byte == '^' || final_byte == '$') {
    const NamedKey* named = value_count > 0 ? find_number(values[0]) : nullptr;
    if (named == nullptr) return ignored(length);
    unsigned modifiers = 0;
    if (final_byte == '^' || final_byte == '$') {
      if (value_count != 1) return ignored(length);
      modifiers = final_byte == '^' ? modifier_ctrl : modifier_shift;
    } else if (!modifiers_from_parameter(values[1], &modifiers)) {
      return ignored(length);
    }
    return named_key(*named, modifiers, length);
  }
  const NamedKey* named = find_final(kCsiFinals, std::size(kCsiFinals), final_byte);
  // The modifier comes as the second parameter, after a first one of 1 (CSI 1 ; 5 F).
  unsigned modifiers = 0;
  if (named == nullptr || values[0] > 1 || !modifiers_from_parameter(values[1], &modifiers)) {
    return ignored(length);
  }
  return named_key(*named, modifiers, length);
}

// A complete SS3 sequence (ESC O ...).
DecodeResult decode_ss3(const uint8_t* bytes, const Sequence& sequence) {
  size_t length = sequence.end;
  uint8_t final_byte = bytes[length - 1];
  unsigned values[2];
  size_t value_count;
  if (sequence.parameters_end != length - 1 ||
      !parse_parameters(bytes, 2, sequence.parameters_end, values, &value_count)) {
    return ignored(length);
  }
  // The modifier stands alone (ESC O 5 F) or after a 1 as in CSI (ESC O 1 ; 5 F).
  unsigned m = value_count == 2 ? values[1] : values[0];
  unsigned modifiers = 0;
  if ((value_count == 2 && values[0] > 1) || !modifiers_from_parameter(m, &modifiers)) {
    return ignored(length);
  }
  if (const NamedKey* named = find_final(kSs3Finals, std::size(kSs3Finals), final_byte)) {
    return named_key(*named, modifiers, length);
  }
  for (const Ss3Character& entry : kSs3Characters) {
    if (entry.final_byte == final_byte) {
      return modifiers == 0 ? key(entry.code, length) : ignored(length);
    }
  }
  return ignored(length);
}

// Alt+`b` for a printable byte, as a terminal sends it: ESC and the byte.
DecodeResult decode_alt(uint8_t b) {
  if (b >= 'a' && b <= 'z') return extended(kAltLetterScans[b - 'a'], 2);
  if (b >= 'A' && b <= 'Z') return extended(kAltLetterScans[b - 'A'], 2);
  if (is_digit(b)) return extended(kAltDigitScans[b - '0'], 2);
  return ignored(2);
}

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
DecodeResult decode_linux_function_key(const uint8_t* bytes, size_t count, bool more_may_follow) {
  if (count == 3) return more_may_follow ? need_more() : ignored(3);
  uint8_t b = bytes[3];
  if (b >= 'A' && b <= 'E') return extended(kF[b - 'A'].plain, 4);
  return is_final_byte(b) ? ignored(4) : ignored(3);
}

// A sequence that did not end: wait for the rest if it may come, otherwise drop what there is
// of it (a broken one up to the byte that broke it, which is then decoded on its own).
DecodeResult unfinished(const Sequence& sequence, size_t count, bool more_may_follow) {
  if (sequence.form == SequenceForm::broken) return ignored(sequence.end);
  return more_may_follow ? need_more() : ignored(count);
}

// Bytes that begin with ESC.
DecodeResult decode_escape(const uint8_t* bytes, size_t count, bool more_may_follow) {
  if (count == 1) return more_may_follow ? need_more() : key(escape_byte, 1);
  uint8_t second = bytes[1];
  if (second == '[') {
    if (count > 2 && bytes[2] == '[') {
      return decode_linux_function_key(bytes, count, more_may_follow);
    }
    Sequence sequence = scan_sequence(bytes, count, true);
    if (sequence.form == SequenceForm::complete) return decode_csi(bytes, sequence);
    return unfinished(sequence, count, more_may_follow);
  }
  if (second == 'O') {
    Sequence sequence = scan_sequence(bytes, count, false);
    if (sequence.form == SequenceForm::complete) return decode_ss3(bytes, sequence);
    // ESC O that nothing continues is Alt+O.
    bool alone = sequence.end == 2;
    if (alone && (sequence.form == SequenceForm::broken || !more_may_follow)) {
      return decode_alt('O');
    }
    return unfinished(sequence, count, more_may_follow);
  }
  if (second >= 0x20 && second <= 0x7E) return decode_alt(second);
  // ESC before a control byte (another ESC included) or a byte outside ASCII is the Esc key
  // pressed on its own; the byte after it is the next key.
  return key(escape_byte, 1);
}

// The length of the UTF-8 sequence that `lead` begins; 0 when it begins none.
size_t utf8_length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A character outside ASCII: ignored, but as a whole, so that its bytes give no keys.
DecodeResult decode_utf8(const uint8_t* bytes, size_t count, bool more_may_follow) {
  size_t length = utf8_length(bytes[0]);
  if (length == 0) return ignored(1);
  for (size_t i = 1; i < length; ++i) {
    if (i == count) return more_may_follow ? need_more() : ignored(count);
    if ((bytes[i] & 0xC0) != 0x80) return ignored(i);
  }
  return ignored(length);
}

}  // namespace

DecodeResult decode_terminal_key(const uint8_t* bytes, size_t count, bool more_may_follow) {
  if (count == 0) return need_more();
  uint8_t b = bytes[0];
  if (b == escape_byte) return decode_escape(bytes, count, more_may_follow);
  if (b >= 0x80) return decode_utf8(bytes, count, more_may_follow);
  switch (b) {
    case 0x00:  // Ctrl+Space
      return ignored(1);
    case 0x7F:  // Backspace on most terminals; Ctrl+H on the others
    case 0x08:
      return key(0x08, 1);
    case 0x0A:  // Enter from a tty that still turns CR into LF
    case 0x0D:
      return key(0x0D, 1);
    default:  // printable ASCII, Tab and the other control bytes stand for themselves
      return key(b, 1);
  }
}

}  // namespace razadaruz
