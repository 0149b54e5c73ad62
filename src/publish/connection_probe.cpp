#include "publish/connection_probe.h"

#include "publish/mqtt_link.h"

namespace ql::publish {

Status ProbeBroker(const PublishTarget& target, std::chrono::milliseconds limit) {
  const std::string broker = target.host + ":" + std::to_string(target.port);
  MqttLink link;
  // A client id of its own, so that a publisher running with the target's
  // is not thrown off; no will, so that it leaves no "offline" behind.
  const Status begun = link.Begin(target, target.client_id + "-try", std::nullopt);
  if (!begun.ok()) return Status::IoError("broker " + broker + ": " + begun.reason());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (link.CurrentState() == MqttLink::State::kConnecting &&
         std::chrono::steady_clock::now() < deadline) {
    link.Pump(std::chrono::milliseconds(20));
  }
  switch (link.CurrentState()) {
    case MqttLink::State::kConnected:
      link.Disconnect();
      return Status::Ok();
    case MqttLink::State::kRefused:
      return Status::Denied("broker " + broker + ": " + link.Why());
    case MqttLink::State::kClosed:
      return Status::IoError("broker " + broker + ": " + link.Why());
    case MqttLink::State::kConnecting:
      break;
  }
  return Status::Busy("broker " + broker + " did not answer within " +
                      std::to_string(limit.count()) + " ms");
}

}  // namespace ql::publish
