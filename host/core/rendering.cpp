/*
 * Decides whether the window paints web frames with the CPU, weighing the user's backend setting
 * first, then the Chromium switches, then the OpenGL renderer name.
 */
#include "core/rendering.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tavrin {

bool has_switch(std::string_view flags, std::string_view name) {
  std::size_t i = 0;
  while (i < flags.size()) {
    while (i < flags.size() && std::isspace(static_cast<unsigned char>(flags[i]))) ++i;
    std::size_t end = i;
    while (end < flags.size() && !std::isspace(static_cast<unsigned char>(flags[end]))) ++end;
    std::string_view token = flags.substr(i, end - i);
    // A prefix alone does not match: for "--disable-gpu", the token "--disable-gpu-compositing"
    // fails because the next byte is '-', not '='.
    if (token == name || (token.size() > name.size() && token.substr(0, name.size()) == name && token[name.size()] == '=')) {
      return true;
    }
    i = end;
  }
  return false;
}

bool is_software_gl(std::string_view gl_renderer) {
  std::string lower(gl_renderer);
  // Lowercased so that "LLVMpipe" or "SwiftShader" match the patterns.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Mesa's CPU rasterisers, Google's, and Microsoft's for Direct3D and OpenGL.
  constexpr std::array<std::string_view, 6> kSoftware = {"llvmpipe", "softpipe", "swrast", "swiftshader", "basic render", "gdi generic"};
  return std::any_of(kSoftware.begin(), kSoftware.end(), [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

SceneRenderer choose_scene_renderer(std::string_view chromium_flags, std::string_view quick_backend,
                                    std::string_view gl_renderer) {
  // Any non-empty user setting wins, even one this code does not recognise.
  if (!quick_backend.empty()) return SceneRenderer::Default;
  if (has_switch(chromium_flags, "--disable-gpu")) return SceneRenderer::Software;
  return is_software_gl(gl_renderer) ? SceneRenderer::Software : SceneRenderer::Default;
}

}  // namespace tavrin
