// quintaline-cli ports: which serial devices this machine has, which port
// name of the settings file stands for each, whether this user can open it
// and what mends it when not. With --listen each device that can be opened
// is opened as the meter link opens it (2400 baud, DTR and RTS raised) and
// only read: nothing is ever written to a port.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/run_loop.h"
#include "ports/port_listener.h"
#include "ports/serial_devices.h"
#include "qtsupport/settings_store.h"

namespace ql::cli {

namespace {

constexpr int kComPorts = 4;
constexpr int kTicksPerSecond = 20;

struct Heard {
  long long frames = 0;  // frames the decoder accepted
  std::string last;      // the last of them, as display and unit
};

struct PortEntry {
  SerialDevice device;
  std::vector<std::string> comNames;
  std::optional<Heard> heard;
};

std::string Canonical(const std::string& path) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(path, ec);
  return ec ? path : canonical.string();
}

// A device named on the command line that the kernel's list does not hold
// (a pseudo-terminal, a path that does not exist). Only a character device
// is a port: a file or a FIFO at the path is none.
SerialDevice NamedDevice(const std::string& path, const Identity& who) {
  SerialDevice device;
  device.name = std::filesystem::path(Canonical(path)).filename();
  device.devicePath = path;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISCHR(info.st_mode)) {
    device.access.problem = path + " is no character device";
    return device;
  }
  device.access = CheckAccess(path, who, "/proc");
  return device;
}

std::vector<PortEntry> Entries(const std::vector<std::string>& named, DeviceMap& comMap) {
  const Identity who = CurrentIdentity();
  std::vector<SerialDevice> devices = ScanSerialDevices(ScanRoots{}, who);
  if (!named.empty()) {
    std::vector<SerialDevice> chosen;
    for (const std::string& path : named) {
      const auto found = std::find_if(devices.begin(), devices.end(), [&](const auto& d) {
        return Canonical(d.devicePath) == Canonical(path);
      });
      chosen.push_back(found != devices.end() ? *found : NamedDevice(path, who));
    }
    devices = std::move(chosen);
  }
  std::vector<PortEntry> entries;
  for (SerialDevice& device : devices) {
    PortEntry entry{std::move(device), {}, std::nullopt};
    for (int port = 1; port <= kComPorts; ++port) {
      const std::string name = "COM" + std::to_string(port);
      const std::string mapped = comMap(name);
      if (!mapped.empty() && Canonical(mapped) == Canonical(entry.device.devicePath))
        entry.comNames.push_back(name);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Listens on every entry that can be opened for `seconds`, all at once.
void Listen(std::vector<PortEntry>& entries, long long seconds) {
  struct Listener {
    PortEntry* entry;
    std::unique_ptr<PortListener> port;
  };
  std::vector<Listener> listeners;
  for (PortEntry& entry : entries) {
    if (!entry.device.access.canOpen) continue;
    auto port = std::make_unique<PortListener>(entry.device.devicePath);
    if (const Status status = port->Open(); !status.ok()) {
      entry.device.access = DeviceAccess{false, status.reason(), "", ""};
      continue;
    }
    entry.heard = Heard{};
    listeners.push_back({&entry, std::move(port)});
  }
  if (listeners.empty()) return;
  InstallStopSignals();
  long long ticks = seconds * kTicksPerSecond;
  RunTicks([&] {
    for (Listener& listener : listeners) {
      listener.port->Tick();
      listener.entry->heard->frames = listener.port->Frames();
      listener.entry->heard->last = listener.port->Last();
    }
    return --ticks > 0;
  });
  for (Listener& listener : listeners) listener.port->Close();
}

// A list of texts as a JSON array; a device name is any bytes, so each is
// written as bytes (what is no UTF-8 becomes U+FFFD).
void BytesList(JsonWriter& json, const std::vector<std::string>& items) {
  json.BeginArray();
  for (const std::string& item : items) json.Bytes(item);
  json.EndArray();
}

void PrintJson(const std::vector<PortEntry>& entries, long long seconds) {
  JsonWriter json;
  json.BeginObject().Key("devices").BeginArray();
  for (const PortEntry& entry : entries) {
    const SerialDevice& d = entry.device;
    json.BeginObject();
    json.Key("name").Bytes(d.name).Key("path").Bytes(d.devicePath);
    BytesList(json.Key("by_id"), d.byId);
    BytesList(json.Key("by_path"), d.byPath);
    json.Key("driver").Bytes(d.driver).Key("usb_id").Bytes(d.usbId);
    json.Key("maker").Bytes(d.maker).Key("product").Bytes(d.product);
    json.Key("serial").Bytes(d.serial);
    BytesList(json.Key("com"), entry.comNames);
    json.Key("can_open").Bool(d.access.canOpen);
    json.Key("problem").Bytes(d.access.problem).Key("mend").Bytes(d.access.mend);
    json.Key("also_open_in").Bytes(d.access.alsoOpenIn);
    if (entry.heard) {
      json.Key("listen").BeginObject();
      json.Key("seconds").Integer(seconds).Key("frames").Integer(entry.heard->frames);
      json.Key("last").Bytes(entry.heard->last);
      json.EndObject();
    }
    json.EndObject();
  }
  json.EndArray().EndObject();
  PrintLine(json.Text());
}

void PrintText(const std::vector<PortEntry>& entries, long long seconds) {
  if (entries.empty()) PrintLine("No serial devices found.");
  for (const PortEntry& entry : entries) {
    const SerialDevice& d = entry.device;
    std::string head = d.devicePath;
    if (!d.driver.empty()) head += "  driver " + d.driver;
    if (!d.usbId.empty()) head += "  USB " + d.usbId;
    for (const std::string* text : {&d.maker, &d.product})
      if (!text->empty()) head += "  " + Quoted(*text);
    if (!d.serial.empty()) head += "  serial " + d.serial;
    PrintLine(head);
    for (const std::string& name : d.byId) PrintLine("  by-id:   " + name);
    for (const std::string& name : d.byPath) PrintLine("  by-path: " + name);
    std::string ports;
    for (const std::string& name : entry.comNames) ports += (ports.empty() ? "" : ", ") + name;
    PrintLine("  port:    " + (ports.empty() ? std::string("none of COM1 to COM4") : ports));
    if (d.access.canOpen) {
      PrintLine("  access:  can be opened");
      if (!d.access.alsoOpenIn.empty())
        PrintLine("  note:    also open in process " + d.access.alsoOpenIn +
                  ", which would share its bytes");
    } else {
      PrintLine("  access:  cannot be opened: " + d.access.problem);
      if (!d.access.mend.empty()) PrintLine("  mend:    " + d.access.mend);
    }
    if (entry.heard) {
      const Heard& heard = *entry.heard;
      PrintLine(heard.frames == 0
                    ? "  listen:  no meter frames in " + std::to_string(seconds) + " s"
                    : "  listen:  " + std::to_string(heard.frames) + " meter frames in " +
                          std::to_string(seconds) + " s, last " + heard.last);
    }
  }
}

}  // namespace

int RunPorts(const Words& words) {
  Args args;
  args.Flag("--json");
  args.Value("--listen");
  args.Value("--settings");
  if (!args.Parse(words)) return UsageError("ports", args.Error(), kPortsUsage);
  long long seconds = 0;
  if (const auto text = args.Get("--listen")) {
    const auto parsed = ParseInteger(*text, 1, 3600);
    if (!parsed) return UsageError("ports", "--listen must be whole seconds from 1 to 3600", kPortsUsage);
    seconds = *parsed;
  }
  const StatusOr<std::string> settingsPath = SettingsPath(args.Get("--settings").value_or(""));
  if (!settingsPath.ok()) {
    PrintError("quintaline-cli ports: " + settingsPath.status().reason() +
               " or give --settings PATH");
    return kExitFailed;
  }
  SettingsStore store(*settingsPath);
  DeviceMap comMap = StoreDeviceMap(store);
  std::vector<PortEntry> entries = Entries(args.Positionals(), comMap);
  if (seconds > 0) Listen(entries, seconds);
  if (args.Has("--json"))
    PrintJson(entries, seconds);
  else
    PrintText(entries, seconds);
  return kExitOk;
}

}  // namespace ql::cli
