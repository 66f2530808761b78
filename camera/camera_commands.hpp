#pragma once
// The page's commands of the camera relay: start_camera_stream,
// stop_camera_stream and fetch_snapshot.
#include "core/dispatch.hpp"
#include "streams.hpp"

namespace tavrin::camera {

// `streams` must outlive the dispatcher's use of the handlers.
void install_camera_commands(Dispatcher& dispatcher, CameraStreams& streams);

}  // namespace tavrin::camera
