/*
 * Checks reading and writing of DOS text against exact bytes. The reading tests run small contents
 * through dos_text_reader and read_text_line, covering mixed line ends, the 1Ah end mark and a
 * restart after the end. The writing tests append to text already in the output, so that
 * overwriting it would show. append_in_dos_form is compared with dos_form_byte_by_byte, a plain
 * statement of the same rule, over repeated patterns and pseudo-random texts.
 */
#include "dostext/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace razadaruz {
namespace {

TEST(DosTextTest, ReadsWholeLinesOfAnyLength) {
  const std::string long_line(450, 'x');
  const struct {
    const char* name;
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF line ends", "ONE\r\nTWO\r\n", {"ONE\n", "TWO\n"}},
      {"LF alone", "ONE\nTWO\n", {"ONE\n", "TWO\n"}},
      {"long line whole", "\r\n" + long_line + "\r\nEND", {"\n", long_line + "\n", "END"}},
      {"CR alone", "ONE\rTWO\r", {"ONE\n", "TWO\n"}},
      {"every kind mixed", "A\rB\r\n\rC\n\r", {"A\n", "B\n", "\n", "C\n", "\n"}},
      {"CR, then CR LF", "A\r\r\nB", {"A\n", "\n", "B"}},
      {"LF, then CR", "A\n\rB", {"A\n", "\n", "B"}},
      {"1Ah ends the content", "ONE\nTW\x1AO\n", {"ONE\n", "TW"}},
      {"CR right before 1Ah", "ONE\r\x1A\nTWO", {"ONE\n"}},
      {"1Ah at the start", std::string("\x1A") + "ONE\r\n", {}},
      {"empty lines", "\r\n\n", {"\n", "\n"}},
      {"only CRs", "\r\r", {"\n", "\n"}},
      {"long line ended by CR", long_line + "\r" + long_line, {long_line + "\n", long_line}},
      {"NUL bytes are part of a line", std::string("A\0B\r\n", 5), {std::string("A\0B\n", 4)}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    DosTextReader reader = dos_text_reader(c.contents);
    std::vector<std::string> lines;
    // Starts non-empty so that the check after the loop proves the failing read cleared it, even
    // for contents that give no line at all, such as the empty one.
    std::string line = "stale";
    while (read_text_line(reader, &line))
      lines.push_back(line);
    EXPECT_EQ(line, "") << c.name << ": the end gives an empty line";
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(DosTextTest, RestartReadsFromTheBeginningAgain) {
  const std::string contents = "ONE\r\nTWO\r\n\x1AJUNK";
  DosTextReader reader = dos_text_reader(contents);
  std::string line;
  ASSERT_TRUE(read_text_line(reader, &line));
  ASSERT_TRUE(read_text_line(reader, &line));
  ASSERT_FALSE(read_text_line(reader, &line));

  // The third read has just met the end mark, so this restarts a reader that is already finished.
  // JUNK behind the mark must stay unread both times.
  restart_text(reader);
  ASSERT_TRUE(read_text_line(reader, &line));
  EXPECT_EQ(line, "ONE\n");
  ASSERT_TRUE(read_text_line(reader, &line));
  EXPECT_EQ(line, "TWO\n");
  EXPECT_FALSE(read_text_line(reader, &line)) << "the end mark still ends the content";
}

TEST(DosTextTest, AppendWritesEveryLineFeedAsCrLf) {
  std::string out = "KEEP\r\n";
  append_dos_text(out, "DEVICE=A\n\nLAST");
  EXPECT_EQ(out, "KEEP\r\nDEVICE=A\r\n\r\nLAST");
  append_dos_text(out, "");
  EXPECT_EQ(out, "KEEP\r\nDEVICE=A\r\n\r\nLAST");
  // The length is given because a literal alone would stop at its leading NUL. The expected 26
  // bytes are the 22 already there plus NUL, X, CR and LF.
  append_dos_text(out, std::string("\0X\n", 3));
  EXPECT_EQ(out, std::string("KEEP\r\nDEVICE=A\r\n\r\nLAST\0X\r\n", 26));
}

// Each line end put in DOS form one byte at a time: a carriage return before a line feed that
// has none, a line feed after a carriage return that has none.
std::string dos_form_byte_by_byte(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Neighbours are looked up in the input, not in `out`, so an added byte never counts as half
    // of a pair. "A\r\r\nB" becomes "A\r\n\r\nB": the first CR gets a line feed, while the second
    // already has one.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

TEST(DosTextTest, LineEndsOfEveryDensityComeOutAsByteByByte) {
  std::vector<std::string> texts;
  auto repeated = [](const std::string& piece, size_t size) {
    std::string text;
    // Adds whole pieces only, so a CR LF is never cut; the text may run past `size`, as "\r\n"
    // asked for 63 bytes gives 64.
    while (text.size() < size)
      text += piece;
    return text;
  };
  // Unix lines from one byte long to longer than a block, each line end at every place of a
  // block; then CR LF, CR alone and all of them mixed.
  for (const char* piece : {"\n", "A\n", "AB\n", "ABCDEFG\n", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n",
                            "\r\n", "A\r", "A\r\nB\nC\r", "\n\r"}) {
    for (size_t size : {size_t{63}, size_t{64}, size_t{79}, size_t{80}, size_t{81}, size_t{1000}}) {
      texts.push_back(repeated(piece, size));
      texts.push_back("X" + repeated(piece, size));
    }
  }
  unsigned seed = 7;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const size_t size = static_cast<size_t>(round) * 3;
    for (size_t i = 0; i < size; ++i) {
      // Unsigned arithmetic wraps, so the fixed seed gives the same texts on each run. Of the
      // eight picks three are LF, one is CR and four are the letters E to H; round 0 tests an
      // empty text.
      seed = seed * 1103515245 + 12345;
      const unsigned pick = (seed >> 16) % 8;
      text += pick < 3 ? '\n' : pick == 3 ? '\r' : static_cast<char>('A' + pick);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::string out = "KEEP";
    append_in_dos_form(out, text.data(), text.size());
    ASSERT_EQ(out, "KEEP" + dos_form_byte_by_byte(text)) << "for " << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace razadaruz
