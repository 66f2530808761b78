#include "camera/camera_commands.hpp"
#include "camera/streams.hpp"
#include "subsystems.hpp"

namespace tavrin::shell {
namespace {

class Camera final : public Subsystem {
 public:
  void assemble(HostContext& context) override {
    streams_ = std::make_unique<camera::CameraStreams>(context.app);
    camera::install_camera_commands(context.dispatcher, *streams_);
  }

 private:
  // Destroyed with the application, before its handle: stops and joins the relays.
  std::unique_ptr<camera::CameraStreams> streams_;
};

}  // namespace

std::unique_ptr<Subsystem> make_camera() { return std::make_unique<Camera>(); }

}  // namespace tavrin::shell
