#pragma once
// How the window composes the web view's pictures. Chromium without a GPU
// hands over frames that are already pixels in memory; passing each one
// through a software OpenGL (llvmpipe and the like) to put it on the screen
// costs more than the page's own drawing, so a machine without a real GPU
// paints them with the CPU directly instead.
#include <string_view>

namespace tavrin {

enum class SceneRenderer { Default, Software };

// Whether the command-line text `flags` (as in QTWEBENGINE_CHROMIUM_FLAGS)
// holds the switch `name`, alone or with a value ("--name" or "--name=...").
bool has_switch(std::string_view flags, std::string_view name);

// Whether an OpenGL renderer string names a rasteriser that runs on the CPU.
bool is_software_gl(std::string_view gl_renderer);

// The window's renderer. `quick_backend` is what the user set (QT_QUICK_BACKEND),
// which always wins; `gl_renderer` is empty when no OpenGL context could be
// made, and then Qt's own choice stands (it may well use another graphics API).
SceneRenderer choose_scene_renderer(std::string_view chromium_flags, std::string_view quick_backend,
                                    std::string_view gl_renderer);

}  // namespace tavrin
