#include "camera_commands.hpp"

#include "snapshot.hpp"

namespace tavrin::camera {

void install_camera_commands(Dispatcher& dispatcher, CameraStreams& streams) {
  dispatcher.set_handler("start_camera_stream", [&streams](const Args& args) -> Result<Json> {
    Result<std::string> url = args.text("url");
    if (!url.ok()) return fail(url.error());
    Result<std::string> id = streams.start(url.value());
    if (!id.ok()) return fail(id.error());
    return Json(std::move(id).value());
  });
  dispatcher.set_handler("stop_camera_stream", [&streams](const Args& args) -> Result<Json> {
    if (Result<std::string> id = args.text("streamId"); id.ok()) streams.stop(id.value());
    return Json(nullptr);
  });
  // Up to 4 s of network wait: off the main thread, so the window stays responsive.
  dispatcher.set_handler(
      "fetch_snapshot",
      [](const Args& args) -> Result<Json> {
        Result<std::string> url = args.text("url");
        if (!url.ok()) return fail(url.error());
        Result<std::string> picture = fetch_snapshot(url.value());
        if (!picture.ok()) return fail(picture.error());
        return Json(std::move(picture).value());
      },
      Dispatcher::Thread::Worker);
}

}  // namespace tavrin::camera
