/*
 * Checks the line reader and the DOS text writer on strings built in memory. The reading test runs
 * a table of contents and expected lines through one loop, and the others walk through a restart
 * and a series of appends. A reader only points at its contents, so each string stays in a
 * variable or table row while it is read.
 */
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace razadaruz {
namespace {

TEST(DosTextTest, ReadsWholeLinesOfAnyLength) {
  const std::string long_line(450, 'x');
  // The row with a NUL byte passes its length, since a string built from a bare literal would stop
  // at the NUL.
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
    // Starting with text in `line` shows that a read clears it even when the contents are empty
    // and the first call already gives false.
    std::string line = "stale";
    while (read_text_line(reader, &line))
      lines.push_back(line);
    EXPECT_EQ(line, "") << c.name << ": the end gives an empty line";
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(DosTextTest, RestartReadsFromTheBeginningAgain) {
  // The mark stands at index 10, after two lines of five characters, so the third read finds
  // position and end equal and "JUNK" is never reached.
  const std::string contents = "ONE\r\nTWO\r\n\x1AJUNK";
  DosTextReader reader = dos_text_reader(contents);
  std::string line;
  ASSERT_TRUE(read_text_line(reader, &line));
  ASSERT_TRUE(read_text_line(reader, &line));
  ASSERT_FALSE(read_text_line(reader, &line));

  restart_text(reader);
  ASSERT_TRUE(read_text_line(reader, &line));
  EXPECT_EQ(line, "ONE\n");
  ASSERT_TRUE(read_text_line(reader, &line));
  EXPECT_EQ(line, "TWO\n");
  EXPECT_FALSE(read_text_line(reader, &line)) << "the end mark still ends the content";
}

TEST(DosTextTest, AppendWritesEveryLineFeedAsCrLf) {
  std::string out = "KEEP\r\n";
  // Two line feeds in a row each get their own carriage return, and "LAST" gains no line end. The
  // "\r\n" already in `out` stays as it was, because only the appended text is converted.
  append_dos_text(out, "DEVICE=A\n\nLAST");
  EXPECT_EQ(out, "KEEP\r\nDEVICE=A\r\n\r\nLAST");
  append_dos_text(out, "");
  EXPECT_EQ(out, "KEEP\r\nDEVICE=A\r\n\r\nLAST");
  append_dos_text(out, std::string("\0X\n", 3));
  EXPECT_EQ(out, std::string("KEEP\r\nDEVICE=A\r\n\r\nLAST\0X\r\n", 26));
}

}  // namespace
}  // namespace razadaruz
