// The JSON the program writes (broker messages, ports --json): any string is
// escaped into valid UTF-8 JSON, and numbers read back exactly, never as
// NaN or infinity, which JSON cannot hold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "base/json_writer.h"

namespace ql {
namespace {

std::string Latin1Json(std::string_view text) { return JsonWriter().Latin1(text).Text(); }
std::string Utf8Json(std::string_view text) { return JsonWriter().Utf8(text).Text(); }
std::string NumberJson(double value) { return JsonWriter().Number(value).Text(); }

// Each case gives the input, its JSON taken as Latin-1 and its JSON taken as UTF-8; wherever the
// input is not valid UTF-8 the two expectations are the same, so Utf8 writes such bytes as Latin-1
// characters.
TEST(JsonWriterTest, StringsAreEscapedAndLatin1BecomesUtf8) {
  struct Case {
    std::string text, latin1_json, utf8_json;
  };
  // The literal "\xb0" "C" is split so that the hex escape stops at \xb0 and does not take the C
  // as a further digit.
  const std::vector<Case> cases = {
      {"plain", "\"plain\"", "\"plain\""},
      {"say \"hi\"", R"("say \"hi\"")", R"("say \"hi\"")"},
      {"C:\\logs", R"("C:\\logs")", R"("C:\\logs")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")", R"("a\nb\rc\td")"},
      {"\b\f", R"("\b\f")", R"("\b\f")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")", R"("\u0001\u001f\u0000")"},
      {"a/b\x7f", "\"a/b\x7f\"", "\"a/b\x7f\""},
      // The Ohm and micro signs as the core holds them; invalid as UTF-8.
      {"k\xea", "\"k\xc3\xaa\"", "\"k\xc3\xaa\""},
      {"\xb5V", "\"\xc2\xb5V\"", "\"\xc2\xb5V\""},
      {"\xb0" "C", "\"\xc2\xb0" "C\"", "\"\xc2\xb0" "C\""},
      // Valid UTF-8 stays itself; taken as Latin-1 it is two characters.
      {"\xc2\xb5V", "\"\xc3\x82\xc2\xb5V\"", "\"\xc2\xb5V\""},
      {"\xe2\x82\xac 5", "\"\xc3\xa2\xc2\x82\xc2\xac 5\"", "\"\xe2\x82\xac 5\""},
      {"", "\"\"", "\"\""},
  };
  for (const Case& c : cases) {
    // All cases share one pair of expectations, so the trace names the input that failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Latin1Json(c.text), c.latin1_json);
    EXPECT_EQ(Utf8Json(c.text), c.utf8_json);
  }
}

TEST(JsonWriterTest, BytesKeepUtf8AndShowEveryOtherByteAsAReplacement) {
  struct Case {
    std::string bytes, json;
  };
  const std::vector<Case> cases = {
      {"ttyUSB0", R"("ttyUSB0")"},
      {"tty\xff\x01", R"("tty\ufffd\u0001")"},
      {"\xc2\xb5V \"x\"", "\"\xc2\xb5V \\\"x\\\"\""},
      // A lead byte cut short, then a lone continuation byte.
      {"a\xe2\x82", R"("a\ufffd\ufffd")"},
      {"\x80z", R"("\ufffdz")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(JsonWriter().Bytes(c.bytes).Text(), c.json);
  }
}

TEST(JsonWriterTest, NumbersAreShortestExactAndNeverNanOrInfinite) {
  struct Case {
    double value;
    std::string json;
  };
  // 0.1 needs one digit to read back and 1.0 / 3.0 needs sixteen, so the writer gives the shortest
  // text that strtod turns back into the same double.
  const std::vector<Case> cases = {
      {0.0, "0"},
      {-1.234, "-1.234"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {1e21, "1e+21"},
      {-0.001234, "-0.001234"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const std::string json = NumberJson(c.value);
    EXPECT_EQ(json, c.json);
    // NaN and infinity come out as null, which parses to nothing like the value, so only finite
    // values are read back.
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(json.c_str(), nullptr), c.value);
    }
  }
  EXPECT_EQ(JsonWriter().Number(std::optional<double>()).Text(), "null");
  // This integer lies beyond 2^53, where a double cannot hold every integer, so Integer must write
  // it exactly.
  EXPECT_EQ(JsonWriter().Integer(-9007199254740993).Text(), "-9007199254740993");
}

TEST(JsonWriterTest, MembersAndElementsAreSeparatedAtEveryDepth) {
  JsonWriter json;
  // The chain covers empty containers, an array inside an array, and keys that follow a closed
  // object, where a comma must come after the brace.
  json.BeginObject()
      .Key("a").Integer(1)
      .Key("empty").BeginObject().EndObject()
      .Key("list").BeginArray().Bool(true).Null().BeginArray().EndArray().Latin1("x").EndArray()
      .Key("inner").BeginObject().Key("b").Bool(false).Key("c").Number(2.5).EndObject()
      .Key("last").Null()
      .EndObject();
  EXPECT_EQ(json.Text(),
            R"({"a":1,"empty":{},"list":[true,null,[],"x"],"inner":{"b":false,"c":2.5},"last":null})");
}

}  // namespace
}  // namespace ql
