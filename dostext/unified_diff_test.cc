/*
 * Holds unified_diff to the output of the real `diff -u`, which must be on the path.
 * reference_diff writes both texts to files and runs the command, and the fixture gives it a
 * temporary folder to do so. Where several diffs are equally short, only the number of changes is
 * compared, and apply_diff then proves that the result turns the old text into the new one.
 * Further tests cover line ends, header labels and files large enough to pass the bound of the
 * search for the fewest changes.
 */
#include "dostext/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/temporary_folder.h"

namespace razadaruz {
namespace {

// Text of the given lines, each ended by a line feed.
std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// Numbered lines "prefix 1" to "prefix count".
std::vector<std::string> numbered(const std::string& prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i)
    lines.push_back(prefix + " " + std::to_string(i));
  return lines;
}

// What `diff -u` itself prints for the two texts, with the labels "old" and "new".
std::string reference_diff(const std::string& old_text, const std::string& new_text) {
  write_host_file_for_test("old", old_text);
  write_host_file_for_test("new", new_text);
  std::string out;
  // The labels replace the file names and times that `diff` would print in the headers, so the
  // output depends on the two texts alone.
  FILE* pipe = popen("diff -u --label old --label new old new", "r");
  if (pipe == nullptr) return "<diff did not run>";
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, got);
  // `diff` exits with 0 for equal files and 1 for different ones; only a higher status means
  // trouble. The marker texts returned on failure match no real diff, so the comparing test fails.
  const int status = pclose(pipe);
  if (status == -1 || WEXITSTATUS(status) > 1) return "<diff failed>";
  return out;
}

// Applies a diff of the form unified_diff writes to the lines of `old_text`.
std::string apply_diff(const std::string& old_text, const std::string& diff) {
  const std::vector<std::string_view> old_lines = text_lines(old_text);
  const std::vector<std::string_view> lines = text_lines(diff);
  std::string result;
  size_t copied = 0;
  // Skips the two header lines. An empty diff has none, and the old lines are then all copied by
  // the last loop.
  for (size_t i = 2; i < lines.size(); ++i) {
    const std::string line(lines[i]);
    if (line.rfind("@@ -", 0) == 0) {
      // Turns the old range into the number of old lines before the hunk. "@@ -1,2 +1,2 @@" gives
      // 0, and "@@ -5 +5,2 @@" gives 4, since its first comma lies beyond the blank and belongs to
      // the new range. "@@ -0,0 +1 @@" stays 0, because an empty range already names the line
      // before it.
      size_t start = std::stoul(line.substr(4));
      const size_t comma = line.find(',');
      const size_t blank = line.find(' ', 4);
      if (comma < blank && std::stoul(line.substr(comma + 1)) > 0) --start;  // "a,n": from a
      if (comma > blank) --start;                                            // "a": one line
      for (; copied < start; ++copied)
        result += std::string(old_lines[copied]) + "\n";
    } else if (line[0] == ' ' || line[0] == '-') {
      // Kept and removed lines must both match the old text at this point; `at` throws if the diff
      // claims more lines than there are.
      if (old_lines.at(copied) != line.substr(1)) return "<context does not match>";
      if (line[0] == ' ') result += line.substr(1) + "\n";
      ++copied;
    } else if (line[0] == '+') {
      result += line.substr(1) + "\n";
    }
  }
  for (; copied < old_lines.size(); ++copied)
    result += std::string(old_lines[copied]) + "\n";
  return result;
}

// reference_diff uses the bare names `old` and `new`, so the folder entered in SetUp must stay in
// force until the test is over.
class UnifiedDiff : public ::testing::Test {
 protected:
  void SetUp() override { folder = enter_temporary_folder(); }
  void TearDown() override { leave_temporary_folder(folder); }
  TemporaryFolder folder;
};

TEST_F(UnifiedDiff, WritesWhatDiffWrites) {
  const std::vector<std::string> config = {"FILES=30", "BUFFERS=20", "DEVICE=C:\\DOS\\ANSI.SYS",
                                           "SHELL=C:\\COMMAND.COM /P", "LASTDRIVE=Z"};
  std::vector<std::string> with_driver = config;
  with_driver.insert(with_driver.begin() + 2, "DEVICE=C:\\LQ50\\GSS\\GSSCGI.SYS");
  std::vector<std::string> long_file = numbered("line", 40);
  std::vector<std::string> two_apart_by_6 = long_file;  // changes parted by six lines: one hunk
  two_apart_by_6[10] = "changed";
  two_apart_by_6[17] = "changed";
  std::vector<std::string> two_apart_by_7 = long_file;  // parted by seven: two hunks
  // Here the seventh kept line lies 7 steps after the last change, more than twice the context of
  // three, and the hunk closes. With six the distance only reaches 6, and the next change joins
  // the hunk.
  two_apart_by_7[10] = "changed";
  two_apart_by_7[18] = "changed";
  std::vector<std::string> top_and_bottom = long_file;
  top_and_bottom.front() = "first";
  top_and_bottom.push_back("appended");
  std::vector<std::string> near_ends = long_file;
  near_ends.erase(near_ends.begin() + 1);
  near_ends.insert(near_ends.end() - 2, "inserted");

  struct Case {
    const char* name;
    std::vector<std::string> old_lines;
    std::vector<std::string> new_lines;
  };
  const Case cases[] = {
      {"the same", config, config},
      {"a line inserted", config, with_driver},
      {"a line removed", with_driver, config},
      {"the first line changed",
       config,
       {"FILES=40", "BUFFERS=20", "DEVICE=C:\\DOS\\ANSI.SYS", "SHELL=C:\\COMMAND.COM /P",
        "LASTDRIVE=Z"}},
      {"a line appended",
       config,
       {"FILES=30", "BUFFERS=20", "DEVICE=C:\\DOS\\ANSI.SYS", "SHELL=C:\\COMMAND.COM /P",
        "LASTDRIVE=Z", "BREAK=ON"}},
      {"a new file", {}, config},
      {"everything removed", config, {}},
      {"every line different", config, numbered("other", 3)},
      {"changes six lines apart", long_file, two_apart_by_6},
      {"changes seven lines apart", long_file, two_apart_by_7},
      {"the top and the bottom of a long file", long_file, top_and_bottom},
      {"next to the ends", long_file, near_ends},
      {"repeated lines", {"a", "b", "a", "b", "a"}, {"a", "b", "a"}},
      {"blank lines", {"", "", "x", ""}, {"", "x", "", ""}},
      {"one line", {"PATH=C:\\DOS"}, {"PATH=C:\\DOS;C:\\LQ50"}},
  };
  for (const Case& c : cases) {
    const std::string old_text = text_of(c.old_lines);
    const std::string new_text = text_of(c.new_lines);
    // Compares whole outputs, so among equally short diffs the same one must be chosen. For
    // "repeated lines" that means the removed pair is the last "b" and "a", where slide_changes
    // leaves it.
    EXPECT_EQ(unified_diff(old_text, new_text, "old", "new"), reference_diff(old_text, new_text))
        << c.name;
  }
}

TEST_F(UnifiedDiff, FindsAsFewChangesAsDiffOnSmallRandomFiles) {
  // Few distinct lines, so that there are many ways to pair them: among the equally short
  // ways diff may choose another, but the changes found must be as few as diff's and turn the
  // old text into the new one.
  std::mt19937 random(20261222);
  const int trials = 200;
  for (int trial = 0; trial < trials; ++trial) {
    std::vector<std::string> lines[2];
    for (std::vector<std::string>& side : lines) {
      const int count = static_cast<int>(random() % 16);
      for (int i = 0; i < count; ++i)
        side.push_back(std::string(1, static_cast<char>('a' + random() % 4)));
    }
    const std::string old_text = text_of(lines[0]);
    const std::string new_text = text_of(lines[1]);
    const std::string ours = unified_diff(old_text, new_text, "old", "new");
    const std::string theirs = reference_diff(old_text, new_text);
    auto changed = [](const std::string& diff) {
      int count = 0;
      // The "---" and "+++" headers are counted too, but they add two to each non-empty diff, so
      // the comparison still holds.
      for (const std::string_view line : text_lines(diff))
        count += !line.empty() && (line[0] == '+' || line[0] == '-') ? 1 : 0;
      return count;
    };
    ASSERT_EQ(changed(ours), changed(theirs)) << old_text << "--\n" << new_text;
    if (!ours.empty()) {
      ASSERT_EQ(apply_diff(old_text, ours), new_text) << ours;
    }
  }
}

TEST_F(UnifiedDiff, ComparesLinesWithoutTheirEnds) {
  const std::string dos = "FILES=30\r\nBUFFERS=20\r\n";
  const std::string unix_text = "FILES=30\nBUFFERS=20\n";
  EXPECT_EQ(unified_diff(dos, unix_text, "old", "new"), "");
  EXPECT_TRUE(only_line_ends_differ(dos, unix_text));
  // A missing last line feed counts as a difference in line ends as well.
  EXPECT_TRUE(only_line_ends_differ("FILES=30\nBUFFERS=20", unix_text));
  EXPECT_FALSE(only_line_ends_differ(dos, dos));
  EXPECT_FALSE(only_line_ends_differ(dos, "FILES=30\r\nBUFFERS=30\r\n"));
  EXPECT_EQ(unified_diff(dos, "FILES=30\r\nBUFFERS=30\r\n", "old", "new"),
            "--- old\n+++ new\n@@ -1,2 +1,2 @@\n FILES=30\n-BUFFERS=20\n+BUFFERS=30\n");
  // A carriage return that ends no line is part of the line.
  EXPECT_EQ(text_lines("A\rB\r\nC\r"), (std::vector<std::string_view>{"A\rB", "C\r"}));
  EXPECT_EQ(text_lines(""), std::vector<std::string_view>{});
  // A line feed ends a line rather than parting two, so two of them make two empty lines, not
  // three.
  EXPECT_EQ(text_lines("\n\n"), (std::vector<std::string_view>{"", ""}));
}

TEST_F(UnifiedDiff, HeadersNameTheDosAndHostPaths) {
  const std::string label = diff_label("C:\\CONFIG.SYS", "/home/u/dos/c/CONFIG.SYS");
  EXPECT_EQ(label, "C:\\CONFIG.SYS\t/home/u/dos/c/CONFIG.SYS");
  // The empty old range is written "0,0", while the new range of one line leaves out its count.
  // The carriage return is gone from the added line.
  EXPECT_EQ(unified_diff("", "DEVICE=X\r\n", absent_file_label, label),
            "--- /dev/null\n+++ C:\\CONFIG.SYS\t/home/u/dos/c/CONFIG.SYS\n@@ -0,0 +1 @@\n"
            "+DEVICE=X\n");
}

TEST_F(UnifiedDiff, LargeFilesWithFewChangesAndManyChanges) {
  // The usual change of a long file: a line at the top and one at the bottom.
  std::vector<std::string> lines = numbered("REM", 100000);
  const std::string old_text = text_of(lines);
  lines.insert(lines.begin(), "DEVICE=C:\\GSS\\GSSCGI.SYS");
  lines.back() = "SET GSS=C:\\GSS";
  const std::string new_text = text_of(lines);
  // First and last lines both differ, so no common prefix or suffix is cut off and the search
  // covers all the lines; it needs just three differences.
  EXPECT_EQ(unified_diff(old_text, new_text, "old", "new"), reference_diff(old_text, new_text));

  // Changes all through it, more than the search for the fewest goes through at once.
  lines = numbered("REM", 100000);
  // Changes 667 lines, each a removal and an addition: 1334 differences, past the bound of 1000.
  // The untouched REM lines, found once in each text, are then paired, leaving stretches of one
  // line against one.
  for (size_t i = 7; i < lines.size(); i += 150)
    lines[i] = "changed";
  const std::string scattered = text_of(lines);
  EXPECT_EQ(unified_diff(old_text, scattered, "old", "new"), reference_diff(old_text, scattered));

  // Nothing in common: shown replaced whole, and still applies.
  const std::string other = text_of(numbered("other", 20000));
  const std::string some = text_of(numbered("some", 20000));
  const std::string diff = unified_diff(some, other, "old", "new");
  // With no line in common nothing can be paired, so one hunk removes all 20000 lines and adds as
  // many. The 36 characters are the two headers and both ranges; apply_diff checks the rest.
  EXPECT_EQ(diff.substr(0, 36), "--- old\n+++ new\n@@ -1,20000 +1,20000");
  EXPECT_EQ(apply_diff(some, diff), other);
}

}  // namespace
}  // namespace razadaruz
