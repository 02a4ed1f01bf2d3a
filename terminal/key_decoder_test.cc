/*
 * Checks decode_terminal_key against a table of byte strings, each with the exact status, key and
 * byte count expected. Results are compared as text, and the input goes through a copy that holds
 * only the bytes under test. The same table serves twice: once with each string whole, and once
 * cut at each length, where only the general promises on consumed bytes are checked. A last test
 * runs the decoder as a reader of a terminal would, moving on by what each call consumed until it
 * asks for more.
 */
#include "terminal/key_decoder.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace razadaruz {
namespace {

// The expected result for a key that has a byte of its own; the scan code stays 0, as the decoder
// leaves it.
DecodeResult key(uint8_t code, size_t consumed) {
  return {DecodeStatus::key, {code, 0}, consumed};
}
// The expected result for an extended key: the code byte is 0 and the scan code tells which key it
// is, so extended(0x48, 3) reads "key 00h/48h, consumed 3" in a failure.
DecodeResult extended(uint8_t scan, size_t consumed) {
  return {DecodeStatus::key, {0, scan}, consumed};
}
DecodeResult ignored(size_t consumed) {
  return {DecodeStatus::ignored, {0, 0}, consumed};
}
// Waiting uses up nothing, because the same bytes are decoded again from their start once more
// have arrived.
const DecodeResult kNeedMore{DecodeStatus::need_more, {0, 0}, 0};

// A result as one line, so that a mismatch shows both sides whole.
std::string describe(const DecodeResult& result) {
  char text[64];
  // Each status has to fill `text`, which has no initial value; a status added to the enum needs a
  // case here too.
  switch (result.status) {
    case DecodeStatus::key:
      std::snprintf(text, sizeof text, "key %02Xh/%02Xh, consumed %zu", result.key.code,
                    result.key.scan, result.consumed);
      break;
    case DecodeStatus::ignored:
      // The key is left out here and for need_more, so the tests do not compare it for those
      // statuses.
      std::snprintf(text, sizeof text, "ignored, consumed %zu", result.consumed);
      break;
    case DecodeStatus::need_more:
      std::snprintf(text, sizeof text, "need_more, consumed %zu", result.consumed);
      break;
  }
  return text;
}

// Decodes from a heap copy of exactly the given bytes, so that a read past them is caught.
DecodeResult decode(const std::string& bytes, bool more_may_follow) {
  // The string's own buffer would not do: a terminating NUL follows its data, so a read one byte
  // too far would still land in valid memory.
  auto copy = std::make_unique<uint8_t[]>(bytes.size());
  // The cast matters where char is signed: the lead byte 0xC3 must reach the decoder as 195, not
  // as a negative number.
  for (size_t i = 0; i < bytes.size(); ++i)
    copy[i] = static_cast<uint8_t>(bytes[i]);
  return decode_terminal_key(copy.get(), bytes.size(), more_may_follow);
}

struct Case {
  // Only a label for failure messages; it need not be unique, and "Home" stands for several
  // terminals' sequences.
  const char* what;
  // A std::string keeps its length apart from its content, so the Ctrl+Space row can hold a single
  // NUL byte, which a plain literal would lose.
  std::string bytes;
  bool more_may_follow;
  DecodeResult expected;
};

// "\033" is ESC; an octal escape ends after three digits, so the byte after it stays itself.
const std::vector<Case>& cases() {
  // A consumed count below the string's length means the rest is left for the next call: "\033[\r"
  // gives ignored(2), and the CR is then an Enter of its own. The "too long" row has 42 bytes, of
  // which the scan takes 32 before it gives up. In "\033[1;5F" the parameter 5 less 1 gives the
  // modifier bits 4, Ctrl, and all 6 bytes are used.
  static const std::vector<Case> all = {
      // xterm-256color
      {"F1", "\033OP", true, extended(0x3B, 3)},
      {"F7", "\033[18~", true, extended(0x41, 5)},
      {"F12", "\033[24~", true, extended(0x86, 5)},
      {"Home", "\033[H", true, extended(0x47, 3)},
      {"Home, application mode", "\033OH", true, extended(0x47, 3)},
      {"End", "\033[F", true, extended(0x4F, 3)},
      {"End, application mode", "\033OF", true, extended(0x4F, 3)},
      {"Ctrl+End", "\033[1;5F", true, extended(0x75, 6)},
      {"Ctrl+End, modifier in SS3", "\033O5F", true, extended(0x75, 4)},
      {"Ins", "\033[2~", true, extended(0x52, 4)},
      {"Del", "\033[3~", true, extended(0x53, 4)},
      {"Ctrl+PgUp", "\033[5;5~", true, extended(0x84, 6)},
      {"Up", "\033[A", true, extended(0x48, 3)},
      {"Down", "\033[B", true, extended(0x50, 3)},
      {"Right", "\033[C", true, extended(0x4D, 3)},
      {"Left", "\033[D", true, extended(0x4B, 3)},
      {"Up, application mode", "\033OA", true, extended(0x48, 3)},
      {"Ctrl+Left", "\033[1;5D", true, extended(0x73, 6)},
      {"Shift+Home is Home", "\033[1;2H", true, extended(0x47, 6)},
      {"Alt+Up has no PC code", "\033[1;3A", true, ignored(6)},
      {"Ctrl+Shift+Right has no PC code", "\033[1;6C", true, ignored(6)},
      {"Shift+F1 is not F1", "\033[1;2P", true, extended(0x54, 6)},
      {"Ctrl+F1", "\033[1;5P", true, extended(0x5E, 6)},
      {"Alt+F5", "\033[15;3~", true, extended(0x6C, 7)},
      {"Shift+F12", "\033[24;2~", true, extended(0x88, 7)},
      {"keypad 5", "\033[E", true, extended(0x4C, 3)},
      {"keypad Enter", "\033OM", true, key(0x0D, 3)},
      {"Shift+Tab", "\033[Z", true, extended(0x0F, 3)},
      // tmux, screen
      {"Home", "\033[1~", true, extended(0x47, 4)},
      {"End", "\033[4~", true, extended(0x4F, 4)},
      {"PgDn", "\033[6~", true, extended(0x51, 4)},
      // rxvt
      {"Home", "\033[7~", true, extended(0x47, 4)},
      {"End", "\033[8~", true, extended(0x4F, 4)},
      {"Ctrl+End", "\033[8^", true, extended(0x75, 4)},
      {"Ctrl+F1", "\033[11^", true, extended(0x5E, 5)},
      {"Shift+F11", "\033[23$", true, extended(0x87, 5)},
      {"Shift+Ins is Ins", "\033[2$", true, extended(0x52, 4)},
      {"Shift+F3", "\033[25~", true, extended(0x56, 5)},
      {"Ctrl+Up", "\033Oa", true, extended(0x8D, 3)},
      {"Shift+Down is Down", "\033[b", true, extended(0x50, 3)},
      // Linux console
      {"F1", "\033[[A", true, extended(0x3B, 4)},
      {"F5", "\033[[E", true, extended(0x3F, 4)},
      {"keypad 5", "\033[G", true, extended(0x4C, 3)},
      // Single bytes
      {"Backspace as DEL", "\x7F", true, key(0x08, 1)},
      {"Backspace as Ctrl+H", "\x08", true, key(0x08, 1)},
      {"Enter", "\r", true, key(0x0D, 1)},
      {"Enter turned into LF", "\n", true, key(0x0D, 1)},
      {"Tab", "\t", true, key(0x09, 1)},
      {"Ctrl+C under raw mode", "\x03", true, key(0x03, 1)},
      {"Ctrl+Space", std::string(1, '\0'), true, ignored(1)},
      {"printable", "a", true, key('a', 1)},
      {"printable, last", "~", true, key('~', 1)},
      {"one key at a time", "ab", true, key('a', 1)},
      // Characters outside ASCII
      {"two bytes", "\xC3\xA9", true, ignored(2)},
      {"three bytes", "\xE2\x82\xAC", true, ignored(3)},
      {"four bytes", "\xF0\x9F\x98\x80x", true, ignored(4)},
      {"cut short", "\xE2\x82", true, kNeedMore},
      {"cut short, no more to come", "\xE2\x82", false, ignored(2)},
      {"stray continuation byte", "\xA9x", true, ignored(1)},
      {"invalid lead byte", "\xFFx", true, ignored(1)},
      {"lead byte before ASCII", "\xC3x", true, ignored(1)},
      // Esc
      {"Esc, more may follow", "\033", true, kNeedMore},
      {"Esc alone", "\033", false, key(0x1B, 1)},
      {"Esc Esc", "\033\033", true, key(0x1B, 1)},
      {"Esc before a control byte", "\033\r", true, key(0x1B, 1)},
      // Alt
      {"Alt+x", "\033x", true, extended(0x2D, 2)},
      {"Alt+Shift+X", "\033X", true, extended(0x2D, 2)},
      {"Alt+Q", "\033q", true, extended(0x10, 2)},
      {"Alt+M", "\033m", true, extended(0x32, 2)},
      {"Alt+1", "\0331", true, extended(0x78, 2)},
      {"Alt+0", "\0330", true, extended(0x81, 2)},
      {"Alt+punctuation", "\033-", true, ignored(2)},
      {"Alt+O once nothing follows", "\033O", false, extended(0x18, 2)},
      {"Alt+O before a control byte", "\033O\r", true, extended(0x18, 2)},
      // Prefixes of sequences
      {"CSI", "\033[", true, kNeedMore},
      {"CSI, parameter", "\033[1", true, kNeedMore},
      {"CSI, separator", "\033[1;", true, kNeedMore},
      {"CSI, modifier", "\033[1;5", true, kNeedMore},
      {"SS3", "\033O", true, kNeedMore},
      {"SS3, modifier", "\033O5", true, kNeedMore},
      {"Linux console", "\033[[", true, kNeedMore},
      {"CSI, no more to come", "\033[", false, ignored(2)},
      {"CSI parameter, no more to come", "\033[1", false, ignored(3)},
      {"CSI separator, no more to come", "\033[1;", false, ignored(4)},
      {"SS3 modifier, no more to come", "\033O5", false, ignored(3)},
      {"Linux console, no more to come", "\033[[", false, ignored(3)},
      // Sequences that are no key
      {"unknown number", "\033[99~", true, ignored(5)},
      {"unknown final", "\033[1;5y", true, ignored(6)},
      {"device attributes report", "\033[?1;2c", true, ignored(7)},
      {"bracketed paste start", "\033[200~x", true, ignored(6)},
      {"mouse report, payload left", "\033[M !!", true, ignored(3)},
      {"Meta modifier", "\033[1;9A", true, ignored(6)},
      {"intermediate byte", "\033[1 A", true, ignored(5)},
      {"broken by a control byte", "\033[\r", true, ignored(2)},
      {"broken after a parameter", "\033[1;\r", true, ignored(4)},
      {"Linux console, broken", "\033[[\r", true, ignored(3)},
      {"unknown SS3", "\033Oz", true, ignored(3)},
      {"too long", "\033[" + std::string(40, '1'), true, ignored(32)},
  };
  return all;
}

TEST(KeyDecoderTest, DecodesTheKeyAtTheFront) {
  for (const Case& c : cases()) {
    // Names the row in a failure; EXPECT_EQ does not stop the loop, so one run reports all the
    // rows that differ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(describe(decode(c.bytes, c.more_may_follow)), describe(c.expected));
  }
}

// Whatever the bytes and wherever they are cut, a decode stays within them and makes progress
// unless it waits for more.
TEST(KeyDecoderTest, StaysWithinThePendingBytesWhereverTheyEnd) {
  for (const Case& c : cases()) {
    // Starts at 1 because the decoder is specified for at least one pending byte. The six bytes of
    // "\033[1;5F" give six prefixes, each decoded with and without more to come.
    for (size_t length = 1; length <= c.bytes.size(); ++length) {
      for (bool more_may_follow : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + ", first " + std::to_string(length) + " bytes" +
                     (more_may_follow ? ", more may follow" : ""));
        DecodeResult result = decode(c.bytes.substr(0, length), more_may_follow);
        if (result.status == DecodeStatus::need_more) {
          // With no more bytes to come, a request for more could never be met and the caller would
          // be stuck.
          EXPECT_TRUE(more_may_follow);
          EXPECT_EQ(result.consumed, 0u);
        } else {
          // Using up nothing here would make a caller decode the same bytes forever.
          EXPECT_GE(result.consumed, 1u);
          EXPECT_LE(result.consumed, length);
        }
      }
    }
  }
}

TEST(KeyDecoderTest, DecodesKeysBackToBack) {
  // Neighbours are chosen to show where one key ends: of "\033\033x" the first ESC is the Esc key
  // and the other two bytes are Alt+x, and the Z after "\033[200~" is still a key.
  const std::string stream = "a\033[A\033OP\r\x7F\033[1;5F\033\033x\xC3\xA9\033[[E\033[200~Z\033";
  const std::vector<std::string> expected = {
      describe(key('a', 1)),       describe(extended(0x48, 3)), describe(extended(0x3B, 3)),
      describe(key(0x0D, 1)),      describe(key(0x08, 1)),      describe(extended(0x75, 6)),
      describe(key(0x1B, 1)),      describe(extended(0x2D, 2)), describe(ignored(2)),
      describe(extended(0x3F, 4)), describe(ignored(6)),        describe(key('Z', 1)),
  };
  std::vector<std::string> decoded;
  size_t position = 0;
  while (position < stream.size()) {
    DecodeResult result = decode(stream.substr(position), true);
    // Nothing was consumed, so going round again would never end; in this stream only the last ESC
    // leads here.
    if (result.status == DecodeStatus::need_more) break;
    decoded.push_back(describe(result));
    // Ignored bytes count too. The twelve results use up 31 of the 32 bytes, which leaves the
    // final ESC at position 31.
    position += result.consumed;
  }
  EXPECT_EQ(decoded, expected);
  // The final ESC waits until no more can come for it, then is the Esc key.
  ASSERT_EQ(position, stream.size() - 1);
  EXPECT_EQ(describe(decode(stream.substr(position), false)), describe(key(0x1B, 1)));
}

}  // namespace
}  // namespace razadaruz
