/*
 * Compares the escaping of single strings and the punctuation of a whole nested document with
 * exact expected text.
 */
#include "host/json_text.h"

#include <gtest/gtest.h>

namespace razadaruz {
namespace {

TEST(JsonString, EscapesByJsonsRulesAndNeverPassesABrokenByte) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"C:\\GSS", R"("C:\\GSS")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\nb\tc\rd\x1B[2J\x7F", R"("a\u000Ab\u0009c\u000Dd\u001B[2J\u007F")"},
      {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
      {"caf\xC3\xA9 \xE2\x95\x94 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x95\x94 \xF0\x9F\x98\x80\""},
      // A lone continuation byte, a cut sequence, an overlong slash, a surrogate.
      {"\x80|\xC3|\xC0\xAF|\xED\xA0\x80",
       "\"\xEF\xBF\xBD|\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  // Broken input is replaced byte by byte: the surrogate ED A0 80 gives three U+FFFD, while the
  // cut C3 gives one and leaves the `|` after it intact.
  for (const auto& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.json;
}

TEST(JsonWriter, PutsTheCommasBetweenMembersAtEveryDepth) {
  JsonWriter json;
  json.begin_object();
  json.key("format");
  json.number(1);
  json.key("steps");
  json.begin_array();
  json.begin_object();
  json.key("ok");
  json.boolean(true);
  json.key("reason");
  json.null();
  json.end_object();
  // An object that stays empty still counts as a member of the array, so a comma comes before it
  // and before the "x" that follows.
  json.begin_object();
  json.end_object();
  json.string("x");
  json.number(-3);
  json.end_array();
  // Closing the array brings back the outer object's own state, which has members, so this key
  // gets its comma.
  json.key("empty");
  json.begin_array();
  json.end_array();
  json.end_object();
  EXPECT_EQ(json.text,
            R"({"format":1,"steps":[{"ok":true,"reason":null},{},"x",-3],"empty":[]})");
}

}  // namespace
}  // namespace razadaruz
