#include "setups/setup_files.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace razadaruz {
namespace {

// The set-up readers went through a string stream's getline before; next_line must split a
// file into the very same lines, the ends of the file included.
TEST(NextLineTest, SplitsAsAStreamsGetlineDoes) {
  const std::string cases[] = {"",
                               "\n",
                               "\n\n",
                               "one",
                               "one\n",
                               "one\ntwo",
                               "one\n\ntwo\n",
                               "[autoexec]\r\nmount c .\r\n",
                               std::string("nul\0inside\nnext", 15),
                               "  blanks  \n\t\n"};
  for (const std::string& contents : cases) {
    std::vector<std::string> expected;
    std::istringstream stream(contents);
    for (std::string line; std::getline(stream, line);)
      expected.push_back(line);
    std::vector<std::string> got;
    size_t at = 0;
    for (std::string line; next_line(contents, &at, &line);)
      got.push_back(line);
    EXPECT_EQ(got, expected) << "contents of " << contents.size() << " bytes: " << contents;
  }
}

}  // namespace
}  // namespace razadaruz
