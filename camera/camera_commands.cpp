/*
 * Registers the camera relay's three page commands on the dispatcher. Each handler turns its
 * arguments into a call on the shared stream registry or on a snapshot fetch, and turns the result
 * into Json.
 */
#include "camera_commands.hpp"

#include "snapshot.hpp"

namespace tavrin::camera {

void install_camera_commands(Dispatcher& dispatcher, CameraStreams& streams) {
  dispatcher.set_handler("start_camera_stream", [&streams](const Args& args) -> Result<Json> {
    auto url = TRY(args.text("url"));
    auto id = TRY(streams.start(url));
    return Json(std::move(id));
  });
  dispatcher.set_handler("stop_camera_stream", [&streams](const Args& args) -> Result<Json> {
    // A missing or unreadable streamId is ignored, and the command still answers null.
    if (Result<std::string> id = args.text("streamId"); id.ok()) streams.stop(id.value());
    return Json(nullptr);
  });
  // Up to 4 s of network wait: off the main thread, so the window stays responsive.
  dispatcher.set_handler(
      "fetch_snapshot",
      [](const Args& args) -> Result<Json> {
        auto url = TRY(args.text("url"));
        auto picture = TRY(fetch_snapshot(url));
        return Json(std::move(picture));
      },
      Dispatcher::Thread::Worker);
}

}  // namespace tavrin::camera
