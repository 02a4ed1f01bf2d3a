#include "writers/startup_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "dostext/dos_text.h"

namespace razadaruz {
namespace {

// The one reading of a block against the line-by-line search and the form check it stands
// for, with the name put at every place of a text that spans several stretches of the bulk
// reading, so that it straddles their edges, the edge of the place where the search begins and
// the bytes at the end that are read one by one.
TEST(ScanLinesTest, FindsTheLastMentionAndTheFormAsTheLineByLineReadingDoes) {
  const struct {
    const char* name;
    const char* line_end;
  } kinds[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR", "\r"}};
  const char* const markers[] = {"GSSCGI.SYS", "G", "S /T"};
  // Names, and a line end alone, which takes the block out of DOS form wherever it goes.
  const char* const names[] = {"GSSCGI.SYS", "gssCgi.sys", "S /T", "G", "\r", "\n"};
  for (const auto& kind : kinds) {
    std::string plain;
    for (int n = 0; plain.size() < 300; ++n)
      plain += "DEVICE=C:\\DOS\\D" + std::to_string(n) + ".EXE" + kind.line_end;
    for (const char* const marker : markers) {
      for (const char* const name : names) {
        for (size_t at = 0; at <= plain.size(); ++at) {
          std::string text = plain;
          text.insert(at, name);
          // Once with the whole text, once from its second line on.
          const DosTextReader whole = dos_text_reader(text);
          for (const size_t from : {size_t{0}, next_line_start(whole, 0)}) {
            SCOPED_TRACE(std::string(kind.name) + ", [" + name + "] at " + std::to_string(at) +
                         ", looking for [" + marker + "] from " + std::to_string(from));
            DosTextReader reader = whole;
            reader.position = from;
            bool mentioned = false;
            size_t begin = 0;
            size_t end = 0;
            for (size_t b = 0, e = 0; find_line_mentioning(reader, marker, &b, &e);
                 reader.position = e) {
              mentioned = true;
              begin = b;
              end = e;
            }
            const LinesScan scan = scan_lines(text.data(), text.size(), from, marker);
            EXPECT_EQ(scan.dos_form, in_dos_form(text.data(), text.size()));
            ASSERT_EQ(scan.mentioned, mentioned);
            if (mentioned) {
              EXPECT_EQ(scan.line_begin, begin);
              EXPECT_EQ(scan.line_end, end);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace razadaruz
