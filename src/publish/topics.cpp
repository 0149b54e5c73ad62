/*
 * Builds and checks the MQTT topics readings go to. SafeLevel reduces any text to one level of
 * letters, digits, '-', '_' and '.', and DefaultTopic joins such levels under a fixed root.
 * CheckTopic refuses a base topic that could not be published under, and TopicOf appends one of
 * the four sub-topic words. CheckTopic's length limit depends on the longest entry of kSubTopics,
 * so adding a longer sub-topic tightens it.
 */
#include "publish/topics.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace ql::publish {

namespace {

// MQTT writes a topic's length in two bytes.
constexpr std::size_t kMaxTopicBytes = 65535;

// TopicOf indexes this by SubTopic's value, so the order must match the enum's: kReading,
// kBackfill, kEvent, kStatus.
constexpr std::array<std::string_view, 4> kSubTopics = {"reading", "backfill", "event", "status"};

std::size_t LongestSubTopic() {
  std::size_t longest = 0;
  for (const std::string_view sub : kSubTopics) longest = std::max(longest, sub.size());
  return longest;
}

bool SafeByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_' || c == '.';
}

}  // namespace

std::string SafeLevel(std::string_view text) {
  if (text.empty()) return "unknown";
  std::string out(text);
  std::replace_if(out.begin(), out.end(), [](char c) { return !SafeByte(c); }, '_');
  return out;
}

std::string DefaultTopic(std::string_view hostname, std::string_view port_name) {
  return "quintaline/" + SafeLevel(hostname) + "/" + SafeLevel(port_name);
}

Status CheckTopic(std::string_view topic) {
  // The quoted topic is cut to 80 bytes with "..." after it, so a huge topic still gives a short
  // message.
  const auto refuse = [&](const std::string& why) {
    return Status::Invalid("Topic \"" + std::string(topic.substr(0, 80)) +
                           (topic.size() > 80 ? "..." : "") + "\" " + why);
  };
  if (topic.empty()) return refuse("is empty");
  if (topic.find('\0') != std::string_view::npos) return refuse("holds a NUL byte");
  if (topic.find_first_of("+#") != std::string_view::npos) {
    return refuse("holds a wildcard ('+' or '#'), which only subscriptions may use");
  }
  if (topic.front() == '$') return refuse("starts with '$', which brokers keep for themselves");
  if (!IsUtf8(topic)) return refuse("is not UTF-8 text");
  if (topic.front() == '/') return refuse("starts with '/', an empty first level");
  if (topic.back() == '/') return refuse("ends with '/', an empty last level");
  if (topic.find("//") != std::string_view::npos) return refuse("has an empty level ('//')");
  // The 1 is the '/' TopicOf adds; with "backfill" at 8 bytes the longest sub-topic, a base topic
  // may have at most 65526 bytes.
  if (topic.size() + 1 + LongestSubTopic() > kMaxTopicBytes) {
    return refuse("is longer than an MQTT topic may be (65535 bytes with its sub-topic)");
  }
  return Status::Ok();
}

std::string TopicOf(std::string_view topic, SubTopic sub) {
  std::string out(topic);
  out += '/';
  out += kSubTopics[static_cast<std::size_t>(sub)];
  return out;
}

}  // namespace ql::publish
