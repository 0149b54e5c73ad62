/*
 * Turns a PublisherStatus snapshot into one line of key=value words. LinkStateName gives the
 * state's word, and PublisherStatusLine appends the broker, cursor, backlog and sent. It adds why
 * and error only when they are non-empty, each passed through Quoted.
 */
#include "publish/publisher_status.h"

namespace ql::publish {

namespace {

// A text in double quotes, its quotes and backslashes escaped, so a script
// splits the line by blanks outside quotes.
std::string Quoted(const std::string& text) {
  // Each quote or backslash gets a backslash before it, so the text `say "hi"` becomes `"say
  // \"hi\""`.
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

const char* LinkStateName(LinkState state) {
  switch (state) {
    case LinkState::kOff:
      return "off";
    case LinkState::kConnecting:
      return "connecting";
    case LinkState::kConnected:
      return "connected";
    case LinkState::kWaiting:
      return "waiting";
    case LinkState::kRefused:
      return "refused";
  }
  // Reached only for a value outside the five listed states; such a value reads as off.
  return "off";
}

std::string PublisherStatusLine(const PublisherStatus& status) {
  std::string line = std::string("publish=") + LinkStateName(status.state);
  if (!status.broker.empty()) line += " broker=" + status.broker;
  line += " cursor=" + std::to_string(status.cursor) + " backlog=" +
          std::to_string(status.backlog) + " sent=" + std::to_string(status.sent);
  if (!status.why_not.empty()) line += " why=" + Quoted(status.why_not);
  if (!status.last_error.empty()) line += " error=" + Quoted(status.last_error);
  return line;
}

}  // namespace ql::publish
