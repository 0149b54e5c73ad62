#pragma once
// One connection to a broker: the only code that calls libmosquitto. It is
// driven from one thread without waiting (Pump), so the publisher's worker
// runs the network loop between its other work. A connection that ends is
// done with: the next attempt is a new MqttLink.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "publish/publish_settings.h"

struct mosquitto;

namespace ql::publish {

class MqttLink {
 public:
  enum class State {
    kConnecting,
    kConnected,
    kRefused,  // the broker answered the login with a refusal
    kClosed,   // could not connect, or the connection was lost
  };

  // A retained message the broker publishes for us when we vanish.
  struct Will {
    std::string topic;
    std::string payload;
  };

  MqttLink();
  ~MqttLink();
  MqttLink(const MqttLink&) = delete;
  MqttLink& operator=(const MqttLink&) = delete;

  // Begins connecting to `target` as `client_id` without waiting for the
  // broker (a name is looked up, though). A failure found at once is
  // returned and the link is kClosed.
  Status Begin(const PublishTarget& target, const std::string& client_id,
               const std::optional<Will>& will);

  // Sends and receives what it can, waiting at most `wait` for the socket.
  void Pump(std::chrono::milliseconds wait);

  State CurrentState() const { return state_; }
  // Why the link is kRefused or kClosed, as a person reads it.
  const std::string& Why() const { return why_; }

  // Queues a message; its id comes back from TakeAcknowledged() once the
  // broker has it (at QoS 0: once it is handed to the socket).
  StatusOr<int> Publish(const std::string& topic, std::string_view payload, int qos, bool retain);
  // The ids of messages acknowledged since the last call.
  std::vector<int> TakeAcknowledged();

  // Says goodbye to the broker (its will is not sent) and sends what the
  // socket still holds.
  void Disconnect();

 private:
  static void OnConnect(mosquitto* client, void* self, int code);
  static void OnDisconnect(mosquitto* client, void* self, int code);
  static void OnPublish(mosquitto* client, void* self, int id);
  void Close(std::string why);

  mosquitto* client_ = nullptr;
  State state_ = State::kClosed;
  std::string why_;
  std::vector<int> acknowledged_;
  bool disconnecting_ = false;
};

}  // namespace ql::publish
