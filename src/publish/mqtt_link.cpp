/*
 * Wraps one libmosquitto client whose network loop the caller drives through Pump. The library's
 * callbacks write back into the owning MqttLink through the user-data pointer given to
 * mosquitto_new. OnConnect moves the state from kConnecting to kConnected or kRefused, and any
 * failing call or OnDisconnect moves it to kClosed through Close, with why_ holding the reason.
 * Begin comes first, Publish works only while kConnected, and acknowledged ids collect until
 * TakeAcknowledged drains them.
 */
#include "publish/mqtt_link.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace ql::publish {

namespace {

// Seconds between pings on a quiet connection: a broker that vanished
// without closing is noticed within about one and a half of these.
constexpr int kKeepAliveS = 10;
// Messages sent and not yet acknowledged at once; more wait in the link.
constexpr int kInFlight = 100;

void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

// The library's texts end in a full stop; ours go on after them.
std::string Clause(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

// MOSQ_ERR_ERRNO means the cause is in errno, so the system's text is used instead of the
// library's.
std::string ErrorText(int code) {
  if (code == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return Clause(mosquitto_strerror(code));
}

}  // namespace

MqttLink::MqttLink() { InitLibrary(); }

MqttLink::~MqttLink() {
  if (client_) mosquitto_destroy(client_);
}

Status MqttLink::Begin(const PublishTarget& target, const std::string& client_id,
                       const std::optional<Will>& will) {
  // this is the user data every callback receives, which is how the static callbacks reach this
  // link; copying is deleted.
  client_ = mosquitto_new(client_id.c_str(), true, this);
  if (!client_) {
    Close("cannot make a broker client: " + std::string(std::strerror(errno)));
    return Status::IoError(why_);
  }
  mosquitto_connect_callback_set(client_, &MqttLink::OnConnect);
  mosquitto_disconnect_callback_set(client_, &MqttLink::OnDisconnect);
  mosquitto_publish_callback_set(client_, &MqttLink::OnPublish);
  mosquitto_int_option(client_, MOSQ_OPT_SEND_MAXIMUM, kInFlight);
  mosquitto_int_option(client_, MOSQ_OPT_TCP_NODELAY, 1);
  int rc = MOSQ_ERR_SUCCESS;
  if (will) {
    // The will is sent at QoS 1 and retained, so the broker keeps it as the topic's last message
    // when the link vanishes.
    rc = mosquitto_will_set(client_, will->topic.c_str(), static_cast<int>(will->payload.size()),
                            will->payload.data(), 1, true);
  }
  if (rc == MOSQ_ERR_SUCCESS && !target.user.empty()) {
    // An empty password is passed as none, so a user name alone logs in without a password.
    rc = mosquitto_username_pw_set(client_, target.user.c_str(),
                                   target.password.empty() ? nullptr : target.password.c_str());
  }
  if (rc == MOSQ_ERR_SUCCESS && target.tls) {
    // Without a CA file, the system's certificates verify the broker.
    if (target.ca_file.empty()) {
      rc = mosquitto_int_option(client_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
      rc = mosquitto_tls_set(client_, target.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    Close("cannot set up the broker client: " + ErrorText(rc));
    return Status::Invalid(why_);
  }
  // The state is set before connecting so that callbacks run during Pump see kConnecting; a
  // failure below overwrites it with kClosed.
  state_ = State::kConnecting;
  rc = mosquitto_connect_async(client_, target.host.c_str(), target.port, kKeepAliveS);
  if (rc != MOSQ_ERR_SUCCESS) {
    Close("cannot connect: " + ErrorText(rc));
    return Status::IoError(why_);
  }
  return Status::Ok();
}

void MqttLink::Pump(std::chrono::milliseconds wait) {
  if (!client_ || state_ == State::kClosed || state_ == State::kRefused) return;
  const int rc = mosquitto_loop(client_, static_cast<int>(wait.count()), 1);
  // A loop error closes the link only if no callback has already set kRefused or kClosed, so the
  // callback's reason is kept.
  if (rc != MOSQ_ERR_SUCCESS && state_ != State::kRefused && state_ != State::kClosed) {
    Close(state_ == State::kConnected ? "the connection was lost: " + ErrorText(rc)
                                      : "cannot connect: " + ErrorText(rc));
  }
}

StatusOr<int> MqttLink::Publish(const std::string& topic, std::string_view payload, int qos,
                                bool retain) {
  if (state_ != State::kConnected) return Status::Busy("not connected");
  int id = 0;
  const int rc = mosquitto_publish(client_, &id, topic.c_str(), static_cast<int>(payload.size()),
                                   payload.data(), qos, retain);
  // Any publish failure closes the link, so later publishes get Busy.
  if (rc != MOSQ_ERR_SUCCESS) {
    Close("the connection was lost: " + ErrorText(rc));
    return Status::IoError(why_);
  }
  return id;
}

std::vector<int> MqttLink::TakeAcknowledged() {
  std::vector<int> ids;
  ids.swap(acknowledged_);
  return ids;
}

void MqttLink::Disconnect() {
  if (!client_ || state_ != State::kConnected) return;
  // disconnecting_ makes OnDisconnect report an asked-for end rather than a loss. Up to three 10
  // ms loops give the packet a chance to leave, and the link closes either way.
  disconnecting_ = true;
  mosquitto_disconnect(client_);
  // The DISCONNECT packet leaves with the loop's next write.
  for (int i = 0; i < 3 && state_ == State::kConnected; ++i) mosquitto_loop(client_, 10, 1);
  Close("disconnected");
}

void MqttLink::Close(std::string why) {
  state_ = State::kClosed;
  why_ = std::move(why);
}

void MqttLink::OnConnect(mosquitto*, void* self, int code) {
  auto* link = static_cast<MqttLink*>(self);
  if (code == 0) {
    link->state_ = State::kConnected;
    return;
  }
  // A nonzero CONNACK code is a refusal. kRefused stops Pump, and OnDisconnect keeps this reason.
  link->state_ = State::kRefused;
  link->why_ = "the broker refused the login: " + Clause(mosquitto_connack_string(code));
}

void MqttLink::OnDisconnect(mosquitto*, void* self, int code) {
  auto* link = static_cast<MqttLink*>(self);
  if (link->state_ == State::kRefused) return;
  // The reason depends on what came before: an asked-for disconnect, a loss after connecting, or a
  // failure while still connecting.
  if (link->disconnecting_) {
    link->Close("disconnected");
  } else if (link->state_ == State::kConnected) {
    link->Close("the connection was lost: " + ErrorText(code));
  } else {
    link->Close("cannot connect: " + ErrorText(code));
  }
}

void MqttLink::OnPublish(mosquitto*, void* self, int id) {
  // Ids accumulate here until TakeAcknowledged swaps them out.
  static_cast<MqttLink*>(self)->acknowledged_.push_back(id);
}

}  // namespace ql::publish
