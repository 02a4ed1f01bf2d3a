#include "terminal/key_decoder.h"

#include "terminal/key_sequences.h"

namespace razadaruz {
namespace {

constexpr uint8_t escape_byte = 0x1B;

// A sequence that has not ended after this many bytes is noise, not a key.
constexpr size_t longest_sequence = 32;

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
    const NamedKey* named = value_count > 0 ? numbered_key(values[0]) : nullptr;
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
  const NamedKey* named = csi_final_key(final_byte);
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
  if (const NamedKey* named = ss3_final_key(final_byte)) {
    return named_key(*named, modifiers, length);
  }
  const uint8_t character = keypad_character(final_byte);
  if (character != 0) return modifiers == 0 ? key(character, length) : ignored(length);
  return ignored(length);
}

// Alt+`b` for a printable byte, as a terminal sends it: ESC and the byte.
DecodeResult decode_alt(uint8_t b) {
  const uint8_t scan = alt_scan(b);
  return scan != 0 ? extended(scan, 2) : ignored(2);
}

// The Linux console's F1 to F5: ESC [ [ A to ESC [ [ E.
DecodeResult decode_linux_function_key(const uint8_t* bytes, size_t count, bool more_may_follow) {
  if (count == 3) return more_may_follow ? need_more() : ignored(3);
  uint8_t b = bytes[3];
  const uint8_t scan = linux_console_function_scan(b);
  if (scan != 0) return extended(scan, 4);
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
