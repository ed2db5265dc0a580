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
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuote(c.text), c.quoted);
}

TEST(JsonWriter, WritesNestedValuesIndented) {
  std::ostringstream out;
  TJsonWriter json(out);
  json.BeginObject();
  json.Member("name", "x");
  json.Member("count", 2);
  json.Member("ok", true);
  // A vector given to Member stays on one line, while an array opened with BeginArray puts its
  // elements on lines of their own.
  json.Member("modes", std::vector<int>{1, 2});
  json.NumberObjectMember("numbers", {{"a", 1}, {"b", 0}});
  // Key must be followed by its value, here an array closed at once, which comes out as [] without
  // a line break inside.
  json.Key("empty");
  json.BeginArray();
  json.EndArray();
  json.Key("items");
  json.BeginArray();
  json.BeginObject();
  json.Member("n", -1);
  json.EndObject();
  json.String("s");
  json.EndArray();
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
