#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace razadaruz {
namespace {

// Every piece the reader gives for `contents`, in order.
std::vector<std::string> pieces_of(const std::string& contents) {
  DosTextReader reader = dos_text_reader(contents);
  std::vector<std::string> pieces;
  char piece[text_piece_capacity + 1];
  while (read_text_piece(reader, piece))
    pieces.push_back(piece);
  EXPECT_STREQ(piece, "") << "the end gives an empty piece";
  return pieces;
}

TEST(DosTextTest, SplitsContentsIntoPieces) {
  const std::string long_line(450, 'x');
  const struct {
    const char* name;
    std::string contents;
    std::vector<std::string> pieces;
  } cases[] = {
      {"CR LF line ends", "ONE\r\nTWO\r\n", {"ONE\n", "TWO\n"}},
      {"LF alone", "ONE\nTWO\n", {"ONE\n", "TWO\n"}},
      {"lone CRs dropped", "A\rB\r\n\rC\n\r", {"AB\n", "C\n"}},
      {"1Ah ends the content", "ONE\r\nTW\x1AO\r\nTHREE\r\n", {"ONE\n", "TW"}},
      {"1Ah at the start",
       "\x1A"
       "ONE\r\n",
       {}},
      {"last line without LF", "ONE\r\nTWO", {"ONE\n", "TWO"}},
      {"empty lines", "\r\n\n", {"\n", "\n"}},
      {"only CRs", "\r\r", {}},
      {"empty", "", {}},
      {"long line",
       long_line + "\r\n",
       {std::string(199, 'x'), std::string(199, 'x'), std::string(52, 'x') + "\n"}},
      {"line of exactly 199",
       std::string(199, 'y') + "\r\nZ\r\n",
       {std::string(199, 'y'), "\n", "Z\n"}},
      {"CRs not counted",
       std::string(198, 'y') + "\r\r\r" + "yy\n",
       {std::string(199, 'y'), "y\n"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pieces_of(c.contents), c.pieces) << c.name;
}

TEST(DosTextTest, ReadsWholeLinesOfAnyLength) {
  const std::string long_line(450, 'x');
  const struct {
    const char* name;
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"long line whole", "\r\n" + long_line + "\r\nEND", {"\n", long_line + "\n", "END"}},
      {"lone CRs dropped", "A\rB\r\n\r", {"AB\n"}},
      {"1Ah ends the content", "ONE\nTW\x1AO\n", {"ONE\n", "TW"}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    DosTextReader reader = dos_text_reader(c.contents);
    std::vector<std::string> lines;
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
  char piece[text_piece_capacity + 1];
  ASSERT_TRUE(read_text_piece(reader, piece));
  ASSERT_TRUE(read_text_piece(reader, piece));
  ASSERT_FALSE(read_text_piece(reader, piece));

  restart_text(reader);
  ASSERT_TRUE(read_text_piece(reader, piece));
  EXPECT_STREQ(piece, "ONE\n");
  ASSERT_TRUE(read_text_piece(reader, piece));
  EXPECT_STREQ(piece, "TWO\n");
  EXPECT_FALSE(read_text_piece(reader, piece)) << "the end mark still ends the content";
}

TEST(DosTextTest, AppendWritesEveryLineFeedAsCrLf) {
  std::string out = "KEEP\r\n";
  append_dos_text(out, "DEVICE=A\n\nLAST");
  EXPECT_EQ(out, "KEEP\r\nDEVICE=A\r\n\r\nLAST");
  append_dos_text(out, "");
  EXPECT_EQ(out, "KEEP\r\nDEVICE=A\r\n\r\nLAST");
}

}  // namespace
}  // namespace razadaruz
