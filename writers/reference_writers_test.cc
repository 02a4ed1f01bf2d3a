// The writers' fast paths against the plain line-by-line reference, on made-up files with
// every kind of line end and every odd byte a startup file may hold.
#include "writers/reference_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dostext/dos_text.h"
#include "records/host_changes.h"
#include "tests/temporary_folder.h"
#include "writers/autoexec_bat.h"
#include "writers/config_sys.h"
#include "writers/startup_file.h"
#include "writers/writer_test_drives.h"

namespace razadaruz {
namespace {

enum class LineEnds { cr_lf, line_feed, carriage_return, mixed };

const char* name_of(LineEnds ends) {
  switch (ends) {
    case LineEnds::cr_lf:
      return "CR LF";
    case LineEnds::line_feed:
      return "LF";
    case LineEnds::carriage_return:
      return "CR";
    case LineEnds::mixed:
      return "mixed";
  }
  return "?";
}

// The line end of a line of a file with `ends`; `pick` chooses one in a mixed file.
std::string line_end(unsigned pick, LineEnds ends) {
  static const char* const all[] = {"\r\n", "\n", "\r"};
  switch (ends) {
    case LineEnds::cr_lf:
      return all[0];
    case LineEnds::line_feed:
      return all[1];
    case LineEnds::carriage_return:
      return all[2];
    case LineEnds::mixed:
      break;
  }
  return all[pick % 3];
}

// A made-up startup file of about `size` bytes: lines of words that mention the markers or
// nearly do, in any case, with the given line ends, and now and then (`oddness` in a
// thousand) something odd: a stray line end, a NUL byte, an end-of-file mark, a marker split
// by a line end, a line longer than a bulk block. Now and then the last line has no line end.
std::string made_up_file(std::mt19937& random, size_t size, LineEnds ends, unsigned oddness) {
  static const char* const words[] = {"DEVICE=C:\\DOS\\HIMEM.SYS",
                                      "FILES=30",
                                      "rem x",
                                      "SET CGIPATH=C:\\GSS",
                                      "set cgipath=d:\\",
                                      "GSSCGI.SYS",
                                      "device=c:\\gss\\gsscgi.sys /t",
                                      "CGI",
                                      "PATH",
                                      "G",
                                      "GSSCGI.SY",
                                      "A",
                                      "",
                                      "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"};
  static const std::string odd[] = {"\r",
                                    "\n",
                                    std::string(1, '\0'),
                                    "\r\r\n",
                                    "\n\r",
                                    "CGI\rPATH",
                                    "GSS\rCGI.SYS",
                                    "GSSCGI\n.SYS",
                                    "\x1A",
                                    "\r\n\r\n",
                                    "cgIpAtH",
                                    "gSsCgI.sYs",
                                    std::string(70000, 'L') + "GSSCGI.SYS"};
  std::string text;
  while (text.size() < size) {
    if (random() % 1000 < oddness) {
      const std::string& piece = odd[random() % std::size(odd)];
      // The end-of-file mark and the long line only now and then, so that most files have a
      // long content and stay near their size.
      if ((piece != "\x1A" && piece.size() < 1000) || random() % 16 == 0) text += piece;
      continue;
    }
    text += words[random() % std::size(words)];
    text += line_end(static_cast<unsigned>(random()), ends);
  }
  if (random() % 3 == 0) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
      text.pop_back();
  }
  return text;
}

// `text` around `at`, its unprintable bytes escaped.
std::string excerpt(const std::string& text, size_t at) {
  const size_t from = at > 24 ? at - 24 : 0;
  std::string out;
  for (size_t i = from; i < text.size() && i < at + 24; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[i];
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

// Whether the fast result equals the reference; when not, a failure that shows where.
::testing::AssertionResult same(const std::string& fast, const std::string& reference) {
  if (fast == reference) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < fast.size() && at < reference.size() && fast[at] == reference[at])
    ++at;
  return ::testing::AssertionFailure()
         << "they differ at byte " << at << " of " << fast.size() << " (fast) and "
         << reference.size() << " (reference)\n  fast:      [" << excerpt(fast, at)
         << "]\n  reference: [" << excerpt(reference, at) << "]";
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + '|';
  return text;
}

TEST(FastPathsMatchTheReference, OnMadeUpFiles) {
  std::mt19937 random(20240611);
  // The base driver's name and others that the search must treat alike: a one-letter name,
  // none, one in lower case (which no upper-case line holds), one with a blank, one that
  // ends in a line feed.
  const char* const bases[] = {"GSSCGI.SYS", "G", "", "gsscgi.sys", "S /T", "SYS\n"};
  // Up to several bulk blocks of 64 KiB, and several of the stretches, doubling from 64 KiB,
  // in which the CONFIG.SYS writer looks for the pair from the end backwards.
  const size_t sizes[] = {0, 1, 5, 40, 300, 4000, 70000, 300000};
  int files = 0;
  for (const LineEnds ends :
       {LineEnds::cr_lf, LineEnds::line_feed, LineEnds::carriage_return, LineEnds::mixed}) {
    for (const size_t size : sizes) {
      for (const unsigned oddness : {0u, 3u, 30u, 300u}) {
        const int trials = size >= 300000  ? (oddness == 0 || oddness == 3 ? 1 : 0)
                           : size >= 70000 ? 1
                                           : 20;
        for (int trial = 0; trial < trials; ++trial, ++files) {
          const std::string old = made_up_file(random, size, ends, oddness);
          const char* const base = bases[random() % std::size(bases)];
          const std::vector<std::string> lines = reference_text_lines(old);
          SCOPED_TRACE(std::string(name_of(ends)) + " line ends, " + std::to_string(old.size()) +
                       " bytes, oddness " + std::to_string(oddness) + ", base driver [" + base +
                       "], trial " + std::to_string(trial));

          DosTextReader reader = dos_text_reader(old);
          std::vector<std::string> read;
          for (std::string line; read_text_line(reader, &line);)
            read.push_back(line);
          ASSERT_TRUE(same(joined(read), joined(lines))) << "read_text_line";

          std::string copy;
          append_dos_lines(copy, old, 0, reader.end);
          ASSERT_TRUE(same(copy, reference_dos_text(lines))) << "the text copy";

          ASSERT_TRUE(same(updated_config_sys(&old, "C:\\LQ50\\GSS", "HPGLPLTR", base),
                           reference_config_sys(&old, "C:\\LQ50\\GSS", "HPGLPLTR", base)))
              << "CONFIG.SYS";
          ASSERT_TRUE(same(updated_autoexec(&old, "D:\\"), reference_autoexec(&old, "D:\\")))
              << "AUTOEXEC.BAT";
        }
      }
    }
  }
  // No old file at all.
  EXPECT_TRUE(same(updated_config_sys(nullptr, "C:\\", "META", "GSSCGI.SYS"),
                   reference_config_sys(nullptr, "C:\\", "META", "GSSCGI.SYS")));
  EXPECT_TRUE(same(updated_autoexec(nullptr, "C:\\G"), reference_autoexec(nullptr, "C:\\G")));
  EXPECT_GT(files, 1000);
}

// The writers as the program runs them, streaming the old file from the drive in blocks and
// having the host copy the stretches already in DOS form, against the reference; blocks much
// smaller than usual part every file, and its long lines, many times.
TEST_F(WriterTest, StreamedUpdatesOfFilesOnTheDriveMatchTheReference) {
  std::mt19937 random(20261222);
  const char* const bases[] = {"GSSCGI.SYS", "G", "", "SYS\n"};
  for (const size_t block : {size_t{0}, size_t{100}, size_t{4096}, size_t{70000}}) {
    set_startup_block_size(block);
    for (const LineEnds ends :
         {LineEnds::cr_lf, LineEnds::line_feed, LineEnds::carriage_return, LineEnds::mixed}) {
      for (const size_t size : {size_t{0}, size_t{50}, size_t{5000}, size_t{400000}}) {
        for (const unsigned oddness : {0u, 30u}) {
          const std::string old = made_up_file(random, size, ends, oddness);
          std::snprintf(install.base_driver_file, sizeof install.base_driver_file, "%s",
                        bases[random() % std::size(bases)]);
          SCOPED_TRACE(std::string(name_of(ends)) + " line ends, " + std::to_string(old.size()) +
                       " bytes, oddness " + std::to_string(oddness) + ", blocks of " +
                       std::to_string(block) + ", base driver [" + install.base_driver_file + "]");
          const std::string config = reference_config_sys(
              &old, install.gss_dir, install.driver_name, install.base_driver_file);
          const std::string autoexec = reference_autoexec(&old, install.gss_dir);
          ASSERT_TRUE(same(updated_config_sys(&old, install.gss_dir, install.driver_name,
                                              install.base_driver_file),
                           config))
              << "CONFIG.SYS in memory";
          ASSERT_TRUE(same(updated_autoexec(&old, install.gss_dir), autoexec))
              << "AUTOEXEC.BAT in memory";

          write_host_file_for_test(on_c("CONFIG.SYS"), old);
          FileChange change = update_config_sys(install);
          ASSERT_TRUE(same(host_file_for_test(on_c("CONFIG.SYS")), config)) << "CONFIG.SYS";
          EXPECT_STREQ(change_kind_name(change.kind), config == old ? "unchanged" : "written");
          write_host_file_for_test(on_c("AUTOEXEC.BAT"), old);
          change = update_autoexec(install);
          ASSERT_TRUE(same(host_file_for_test(on_c("AUTOEXEC.BAT")), autoexec)) << "AUTOEXEC.BAT";
          EXPECT_STREQ(change_kind_name(change.kind), autoexec == old ? "unchanged" : "written");
        }
      }
    }
  }
  set_startup_block_size(0);
  // A file already as the writer leaves it is rewritten unchanged, and said to be so.
  const std::string done = updated_autoexec(nullptr, install.gss_dir) + "\r\nREM x\r\n";
  write_host_file_for_test(on_c("AUTOEXEC.BAT"), done);
  EXPECT_STREQ(change_kind_name(update_autoexec(install).kind), "unchanged");
  EXPECT_EQ(host_file_for_test(on_c("AUTOEXEC.BAT")), done);
}

// Files of several of the pieces in which the host copies the stretches in DOS form: the
// copies part at the pieces' edges of the new file, wherever the stretch starts in the old
// one and in the new, and the bytes stay the reference's.
TEST_F(WriterTest, LargeFilesCopiedInPiecesMatchTheReference) {
  std::string lines;
  for (int n = 0; lines.size() < (size_t{17} << 20); ++n)
    lines += "DEVICEHIGH=C:\\DOS\\D" + std::to_string(n) + ".SYS\r\n";
  const std::string pair = "DEVICE=C:\\OLD\\X.SYS\r\nDEVICE=C:\\OLD\\GSSCGI.SYS /T\r\n";
  const struct {
    const char* name;
    std::string old;
  } files[] = {
      {"the pair at the end", lines + pair},
      {"the pair at the start", "REM\r\n" + pair + lines},
      {"Unix lines first, the pair at the end", "REM a\nREM b\n" + lines + pair + "REM\n"},
      {"no pair", lines.substr(0, lines.size() - 3000)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    write_host_file_for_test(on_c("CONFIG.SYS"), file.old);
    ASSERT_EQ(update_config_sys(install).kind, ChangeKind::written);
    ASSERT_TRUE(same(host_file_for_test(on_c("CONFIG.SYS")),
                     reference_config_sys(&file.old, install.gss_dir, install.driver_name,
                                          install.base_driver_file)));
  }
}

// The lines before the pair are written while the file is read for its place: a line naming
// the base driver first in a block takes the last line of the block before as the line
// before, whether that block waits to be copied or was converted, and later names move the
// pair on. Blocks of exactly 2048 lines of 32 bytes, so that each case puts the line where
// it means to.
TEST_F(WriterTest, ThePairsPlaceAtTheEdgeOfABlockMatchesTheReference) {
  set_startup_block_size(65536);
  const auto lines = [](int count, const char* end) {
    std::string text;
    const std::string body = std::strlen(end) == 2 ? "REM 12345678901234567890123456"
                                                   : "REM 123456789012345678901234567";
    for (int n = 0; n < count; ++n)
      text += body + end;
    return text;
  };
  const std::string named = "DEVICE=C:\\OLD\\GSSCGI.SYS /T   \r\n";  // 32 bytes too
  const std::string named_lf = "DEVICE=C:\\OLD\\GSSCGI.SYS /T    \n";
  const struct {
    const char* name;
    std::string old;
  } files[] = {
      {"first in a block after a copied one", lines(4096, "\r\n") + named + lines(3000, "\r\n")},
      {"first in a block after a converted one",
       lines(2048, "\r\n") + lines(2048, "\n") + named_lf + lines(3000, "\n")},
      {"second in a block", lines(4096, "\r\n") + lines(1, "\n") + named + lines(3000, "\r\n")},
      {"first in a block, named again later",
       lines(4096, "\r\n") + named + lines(5000, "\r\n") + named + lines(10, "\n")},
      {"last in a block, then first in the next",
       lines(2047, "\r\n") + named + named + lines(2047, "\r\n")},
  };
  ASSERT_EQ(lines(1, "\r\n").size(), 32U);
  ASSERT_EQ(lines(1, "\n").size(), 32U);
  ASSERT_EQ(named.size(), 32U);
  ASSERT_EQ(named_lf.size(), 32U);
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string reference = reference_config_sys(
        &file.old, install.gss_dir, install.driver_name, install.base_driver_file);
    EXPECT_TRUE(same(updated_config_sys(&file.old, install.gss_dir, install.driver_name,
                                        install.base_driver_file),
                     reference))
        << "in memory";
    write_host_file_for_test(on_c("CONFIG.SYS"), file.old);
    ASSERT_EQ(update_config_sys(install).kind, ChangeKind::written);
    EXPECT_TRUE(same(host_file_for_test(on_c("CONFIG.SYS")), reference));
  }
  set_startup_block_size(0);
}

// The reference itself on the cases that decide the reading rule, since the fast paths are
// held to it.
TEST(FastPathsMatchTheReference, TheReferenceReadsTheLinesOfEveryKindOfLineEnd) {
  const struct {
    std::string contents;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB\nC\rD", {"A\n", "B\n", "C\n", "D"}},
      {"A\r\r\n\n\r", {"A\n", "\n", "\n", "\n"}},
      {"A\r\x1A\n", {"A\n"}},
      {std::string("\0\r", 2), {std::string("\0\n", 2)}},
      {"\x1A", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reference_text_lines(c.contents), c.lines) << excerpt(c.contents, 0);
}

}  // namespace
}  // namespace razadaruz
