#include "headset/hid.hpp"
#include "headset/service.hpp"
#include "subsystems.hpp"

namespace tavrin::shell {
namespace {

class HeadsetSubsystem final : public Subsystem {
 public:
  void assemble(HostContext& context) override {
    // The command may come before the thread runs: the state waits in the cell.
    service_ = std::make_unique<headset::HeadsetService>(*hid_, context.app, pause_);
    headset::install_headset_command(context.dispatcher, *service_);
  }

  Result<void> start(HostContext&) override {
    service_->start();
    return {};
  }

 private:
  std::unique_ptr<headset::HidLibrary> hid_ = headset::make_hidapi_library();
  headset::SteadyPause pause_;
  // Last, so it goes first: its thread stops before the library and the pause go.
  std::unique_ptr<headset::HeadsetService> service_;
};

}  // namespace

std::unique_ptr<Subsystem> make_headset() { return std::make_unique<HeadsetSubsystem>(); }

}  // namespace tavrin::shell
