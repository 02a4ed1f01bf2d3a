#include "drives/mtools_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace razadaruz {
namespace {

// The entries in one string: "CONFIG.SYS 10; LQ50 <DIR>".
std::string entries_of(const std::string& output) {
  std::string text;
  for (const ImageEntry& entry : parse_mdir_listing(output)) {
    if (!text.empty()) text += "; ";
    text += entry.name + (entry.directory ? " <DIR>" : " " + std::to_string(entry.size));
  }
  return text;
}

// What mdir -a -f of mtools 4.0 prints, the header and the count lines around the entries.
TEST(MtoolsOutput, ListingGivesTheEntriesDosSees) {
  const std::string listing =
      " Volume in drive : is GSSDISK    \n"
      " Volume Serial Number is 2ED9-70A2\n"
      "Directory for ::/LQ50\n"
      "\n"
      ".            <DIR>     2026-12-25   1:44 \n"
      "..           <DIR>     2026-12-25   1:44 \n"
      "CONFIG   SYS        10 2026-12-25   1:44 \n"
      "gsscgi   sys         1 2026-12-25   1:44 \n"
      "GSS          <DIR>     2026-12-25   1:44 \n"
      "LONGFI~1 TEX         3 2026-12-25   1:44  longfilename.text\n"
      "        6 files                  14 bytes\n"
      "                          1 455 104 bytes free\n\n";
  EXPECT_EQ(entries_of(listing), "CONFIG.SYS 10; GSSCGI.SYS 1; GSS <DIR>; LONGFI~1.TEX 3");

  const struct {
    const char* name;
    std::string output;
    std::string entries;
  } cases[] = {
      {"no Directory for line: nothing is an entry", "CONFIG   SYS        10 2026-12-25\n", ""},
      {"lines cut short, a size that is no number, names DOS cannot hold",
       "Directory for ::/\nCONFIG   SYS\nA        B    12x 2026\nA*B      TXT         1 2026\n"
       "ok       txt         7",
       "OK.TXT 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entries_of(c.output), c.entries);
  }
}

TEST(MtoolsOutput, AttributesAreTheLettersBeforeThePath) {
  const struct {
    std::string output;
    bool named;
    std::vector<std::string> attributes;
  } cases[] = {
      {"  A   HR     ::/CONFIG.SYS\n", true, {"+r", "+h"}},
      {"     S       ::/GSSCGI.SYS\n", true, {"+s"}},
      {"  A  SHR     ::/LQ50/GSS/CGI.CFG\n", true, {"+r", "+h", "+s"}},
      {"             ::/SHR/RHS.SYS\n", true, {}},  // the path's letters are no attributes
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> attributes{"left over"};
    EXPECT_EQ(parse_mattrib_letters(c.output, &attributes), c.named);
    EXPECT_EQ(attributes, c.attributes);
  }
}

// One run for several paths: a line for each, in their order, or nothing can be taken.
TEST(MtoolsOutput, AttributesOfSeveralPathsComeALineForEachInTheirOrder) {
  const std::vector<std::string> paths = {"::/CONFIG.SYS", "::/AUTOEXEC.BAT"};
  const struct {
    std::string output;
    bool read;
    std::vector<std::vector<std::string>> attributes;
  } cases[] = {
      {"  A  S R     ::/CONFIG.SYS\n  A          ::/AUTOEXEC.BAT\n", true, {{"+r", "+s"}, {}}},
      {"  A          ::/CONFIG.SYS\n", false, {}},                            // a path left out
      {"  A          ::/AUTOEXEC.BAT\n  A          ::/CONFIG.SYS\n", false, {}},  // out of order
      {"", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::vector<std::string>> attributes;
    EXPECT_EQ(parse_mattrib_run(c.output, paths, &attributes), c.read);
    if (c.read) {
      EXPECT_EQ(attributes, c.attributes);
    }
  }
}

// mdir can exit 0 with part of its listing lost to a failed write: only a listing whose count
// matches its entry lines is whole.
TEST(MtoolsOutput, AListingIsWholeOnlyWhenItsCountMatchesItsEntries) {
  const std::string head = " Volume in drive : has no label\nDirectory for ::/\n\n";
  const std::string entries =
      "CONFIG   SYS     84000 2026-12-25   4:14 \nDOS          <DIR>     2026-12-25   4:16 \n";
  const struct {
    std::string output;
    bool whole;
  } cases[] = {
      {head + entries + "        2 files              84 000 bytes\n", true},
      {head + "No files\n", true},
      {head + entries.substr(0, 42) + "        2 files              84 000 bytes\n", false},
      {head + entries, false},  // the count lost
      {head + entries + "        2 files              84 000 by", false},
      {"", false},
      {head + entries + "   1 234 files   9 bytes\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(mdir_listing_whole(c.output), c.whole);
  }
}

}  // namespace
}  // namespace razadaruz
