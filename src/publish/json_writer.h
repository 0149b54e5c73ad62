#pragma once
// A small JSON writer for the messages a broker carries: every string
// escaped, Latin-1 texts turned into UTF-8, numbers exact and never NaN or
// infinite. Keys are the program's own ASCII names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::publish {

class JsonWriter {
 public:
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the object's next member: ASCII without anything to escape.
  JsonWriter& Key(std::string_view name);

  // A core text, one Latin-1 character a byte.
  JsonWriter& Latin1(std::string_view text);
  // A UTF-8 text; one that is no well-formed UTF-8 is taken as Latin-1.
  JsonWriter& Utf8(std::string_view text);
  // The shortest text that reads back as `value`; null for NaN and infinity.
  JsonWriter& Number(double value);
  // null when empty.
  JsonWriter& Number(std::optional<double> value);
  JsonWriter& Integer(std::int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // The text written so far.
  const std::string& Text() const { return text_; }

 private:
  // A comma before every value of an object or array but its first.
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  // `utf8` as a JSON string, quotes and escapes included.
  void Quoted(std::string_view utf8);

  std::string text_;
  std::vector<bool> first_;  // per open object or array: nothing in it yet
  bool after_key_ = false;
};

}  // namespace ql::publish
