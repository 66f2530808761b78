#pragma once
// The few HID operations the headset needs, shaped like hidapi: reads return
// the byte count, 0 for a time-out and -1 for a failure, and the reason of a
// failure is asked for separately. One backend talks to hidapi; tests use a
// fake that replays scripted reads and records what was written.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrin::headset {

// One HID interface (top-level collection) as the library enumerates it.
struct HidDeviceInfo {
  std::string path;  // operating-system device path, for opening
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  std::optional<std::wstring> product;  // absent when the device reports none
};

// An open device; destroying it closes it.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  // Plain output report, report ID in byte 0. Bytes written, or -1.
  virtual int write(std::span<const std::uint8_t> report) = 0;
  // Input report into `buffer`. Bytes read, 0 on time-out, -1 on failure
  // (a device unplugged while open fails its next read).
  virtual int read(std::span<std::uint8_t> buffer, int timeout_ms) = 0;
  // The device's last error; nullopt when the library has no message.
  virtual std::optional<std::string> error() = 0;
};

class HidLibrary {
 public:
  virtual ~HidLibrary() = default;
  virtual bool init() = 0;
  // Every HID interface present, in the library's order; nullopt on failure.
  virtual std::optional<std::vector<HidDeviceInfo>> enumerate() = 0;
  // nullptr on failure; error() then says why.
  virtual std::unique_ptr<HidDevice> open(const std::string& path) = 0;
  // The library's last error (not tied to an open device).
  virtual std::optional<std::string> error() = 0;
};

// The hidapi backend (hidraw on Linux).
std::unique_ptr<HidLibrary> make_hidapi_library();

}  // namespace tavrin::headset
