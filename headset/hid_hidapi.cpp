// hidapi backend: the hidraw implementation on Linux, hidapi's own on Windows.
#include <hidapi.h>

#include "hid.hpp"
#include "protocol.hpp"

namespace tavrin::headset {
namespace {

std::optional<std::wstring> wide_of(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  return std::wstring(text);
}

std::optional<std::string> message_of(const wchar_t* text) {
  if (text == nullptr) return std::nullopt;
  return utf8_from_wide(text);
}

class HidapiDevice final : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* device) : device_(device, &hid_close) {}

  int write(std::span<const std::uint8_t> report) override {
    return hid_write(device_.get(), report.data(), report.size());
  }
  int read(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return hid_read_timeout(device_.get(), buffer.data(), buffer.size(), timeout_ms);
  }
  std::optional<std::string> error() override { return message_of(hid_error(device_.get())); }

 private:
  std::unique_ptr<hid_device, decltype(&hid_close)> device_;
};

class HidapiLibrary final : public HidLibrary {
 public:
  bool init() override { return hid_init() == 0; }

  std::optional<std::vector<HidDeviceInfo>> enumerate() override {
    // hidapi answers both "no devices" and a failed enumeration with an empty
    // list; only the wording of its message would tell them apart. An empty
    // list is taken as no devices, so an idle machine reports that no
    // telephony device is there rather than a library error.
    std::unique_ptr<hid_device_info, decltype(&hid_free_enumeration)> list(hid_enumerate(0, 0), &hid_free_enumeration);
    std::vector<HidDeviceInfo> devices;
    for (const hid_device_info* d = list.get(); d != nullptr; d = d->next) {
      devices.push_back(HidDeviceInfo{d->path != nullptr ? std::string(d->path) : std::string(), d->usage_page, d->usage,
                                      wide_of(d->product_string)});
    }
    return devices;
  }

  std::unique_ptr<HidDevice> open(const std::string& path) override {
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) return nullptr;
    return std::make_unique<HidapiDevice>(device);
  }

  std::optional<std::string> error() override { return message_of(hid_error(nullptr)); }
};

}  // namespace

std::unique_ptr<HidLibrary> make_hidapi_library() { return std::make_unique<HidapiLibrary>(); }

}  // namespace tavrin::headset
