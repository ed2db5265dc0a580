// The tool's JSON writer.
#include <gtest/gtest.h>

#include <sstream>

#include "json_writer.h"

namespace {

TEST(JsonWriter, QuotesEscapeWhatJsonRequires) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {"\b\f", "\"\\b\\f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1F\x7F", "\"\\u0001\\u001F\\u007F\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},  // UTF-8 stays as it is
      {"\xF0\x9F\x8E\xB9 \xE2\x82\xAC", "\"\xF0\x9F\x8E\xB9 \xE2\x82\xAC\""},
      {"\xC2\x85", "\"\\u0085\""},  // a C1 control character, though valid UTF-8
      // Bytes that are not UTF-8: the characters they are in the G2's character set.
      {"x y_\xFC", "\"x y_\\u00FC\""},
      {"Gr\xFC\xDF", "\"Gr\\u00FC\\u00DF\""},
      {"\xC3", "\"\\u00C3\""},                          // a sequence cut short by the end
      {"\xC3(", "\"\\u00C3(\""},                        // and by a byte that continues none
      {"\xC0\xAF", "\"\\u00C0\\u00AF\""},               // an overlong "/"
      {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},    // a surrogate
      {"\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuote(c.text), c.quoted) << c.text;
}

TEST(JsonWriter, EveryByteOutsideUtf8BecomesAnEscape) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    const std::string quoted = JsonQuote(std::string(1, static_cast<char>(b)) + "a");
    // Where char is signed, bytes from 0x80 up are negative and would pass a plain comparison with
    // 0x80; the cast makes the check real.
    for (const char c : quoted) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << b << ": " << quoted;
    EXPECT_EQ(quoted.substr(0, 3), "\"\\u") << b;
    // The "a" must survive: a lead byte such as E9 may not swallow the character after it.
    EXPECT_EQ(quoted.substr(quoted.size() - 2), "a\"") << b;
  }
}

// The caller gives only keys, values and matching Begin and End calls; commas, line breaks and
// indentation come from the writer. Key must be followed by its value, here an array.
TEST(JsonWriter, WritesNestedValuesIndented) {
  std::ostringstream out;
  TJsonWriter json(out);
  json.BeginObject();
  json.Member("name", "x");
  json.Member("count", 2);
  json.Member("ok", true);
  // A vector of numbers stays on one line, whereas an array opened with BeginArray puts each
  // element on its own line.
  json.Member("modes", std::vector<int>{1, 2});
  json.NumberObjectMember("numbers", {{"a", 1}, {"b", 0}});
  json.Key("empty");
  // Nothing is written between Begin and End, which must give [] with no line break inside.
  json.BeginArray();
  json.EndArray();
  json.Key("items");
  json.BeginArray();
  json.BeginObject();
  json.Member("n", -1);
  json.EndObject();
  json.String("s");
  json.EndArray();
  // Closing the outermost object also ends the text with a newline.
  json.EndObject();
  EXPECT_EQ(out.str(),
            "{\n"
            "  \"name\": \"x\",\n"
            "  \"count\": 2,\n"
            "  \"ok\": true,\n"
            "  \"modes\": [1, 2],\n"
            "  \"numbers\": {\n"
            "    \"a\": 1,\n"
            "    \"b\": 0\n"
            "  },\n"
            "  \"empty\": [],\n"
            "  \"items\": [\n"
            "    {\n"
            "      \"n\": -1\n"
            "    },\n"
            "    \"s\"\n"
            "  ]\n"
            "}\n");
}

}  // namespace
